#include "Diagrams.h"

TEditTextForm *EditTextForm = nullptr;

RIZU_DEFINE_CLASS(TEditTextForm,
                  TClassBuilder<TEditTextForm>("TEditTextForm", &TForm::StaticClassInfo())
                      .Prop("EditTextString", TypeInfoAnsiString(), &TEditTextForm::EditTextString,
                            &TEditTextForm::SetEditTextString)
                      .Build())

TEditTextForm::TEditTextForm(TComponent *owner) : TForm(owner) {}

void TEditTextForm::CreateDesign() {
  SetName("EditTextForm");
  SetCaption("Textmarke eingeben");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(325);
  SetClientHeight(181);
}
