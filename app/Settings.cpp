#include "Settings.h"

TSettingsForm *SettingsForm = nullptr;

RIZU_DEFINE_CLASS(TSettingsForm,
                  TClassBuilder<TSettingsForm>("TSettingsForm", &TForm::StaticClassInfo()).Build())

TSettingsForm::TSettingsForm(TComponent *owner) : TForm(owner) {}

void TSettingsForm::CreateDesign() {
  SetName("SettingsForm");
  SetCaption("Einstellungen");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  Font()->SetName("MS Sans Serif");
}
