#include "MinMax.h"

TMinMaxForm *MinMaxForm = nullptr;

RIZU_DEFINE_CLASS(TMinMaxForm, TClassBuilder<TMinMaxForm>("TMinMaxForm", &TForm::StaticClassInfo()).Build())

TMinMaxForm::TMinMaxForm(TComponent *owner) : TForm(owner) {}

void TMinMaxForm::CreateDesign() {
  SetName("MinMaxForm");
  SetCaption("MinMaxForm");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
}
