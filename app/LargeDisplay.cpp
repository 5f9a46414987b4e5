#include "LargeDisplay.h"

TLargeDisplayForm *LargeDisplayForm = nullptr;

RIZU_DEFINE_CLASS(TLargeDisplayForm, TClassBuilder<TLargeDisplayForm>("TLargeDisplayForm", &TForm::StaticClassInfo()).Build())

TLargeDisplayForm::TLargeDisplayForm(TComponent *owner) : TForm(owner) {}

void TLargeDisplayForm::CreateDesign() {
  SetName("LargeDisplayForm");
  SetCaption("");
  SetBorderStyle(bsSizeToolWin);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poDefaultPosOnly);
  SetBounds(0, 0, 423, 111);
}
