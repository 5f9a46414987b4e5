#include "Status.h"

TStatusForm *StatusForm = nullptr;

RIZU_DEFINE_CLASS(TStatusForm, TClassBuilder<TStatusForm>("TStatusForm", &TForm::StaticClassInfo()).Build())

TStatusForm::TStatusForm(TComponent *owner) : TForm(owner) {}

void TStatusForm::CreateDesign() {
  SetName("StatusForm");
  SetCaption("");
  SetBorderStyle(bsSizeToolWin);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMaximize});
  SetPosition(poDefaultPosOnly);
  SetBounds(0, 0, 336, 286);
}
