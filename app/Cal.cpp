#include "Cal.h"

TCalForm *CalForm = nullptr;

RIZU_DEFINE_CLASS(TCalForm, TClassBuilder<TCalForm>("TCalForm", &TForm::StaticClassInfo()).Build())

TCalForm::TCalForm(TComponent *owner) : TForm(owner) {}

void TCalForm::CreateDesign() {
  SetName("CalForm");
  SetCaption("Kristall einmessen");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
}
