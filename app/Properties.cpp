#include "Properties.h"

TBraggProperties *BraggProperties = nullptr;

RIZU_DEFINE_CLASS(TBraggProperties, TClassBuilder<TBraggProperties>("TBraggProperties", &TForm::StaticClassInfo()).Build())

TBraggProperties::TBraggProperties(TComponent *owner) : TForm(owner) {}

void TBraggProperties::CreateDesign() {
  SetName("BraggProperties");
  SetCaption("Eigenschaften");
  SetBorderStyle(bsDialog);
  SetPosition(poDefaultPosOnly);
}
