// The settings dialog. It also keeps state that the rest of the program reads
// while it is hidden: the chosen port and the apparatus identification.
#pragma once

#include "Forms.h"

class TSettingsForm : public TForm {
  RIZU_CLASS(TSettingsForm)
public:
  explicit TSettingsForm(TComponent *owner);

  // Identification of the apparatus as last obtained; empty when none.
  AnsiString IDString() const { return FIDString; }
  void SetIDString(const AnsiString &id) { FIDString = id; }
  // Port of the current apparatus link: "USB" or "COM1" .. "COM9".
  AnsiString PortName() const { return FPortName; }

protected:
  void CreateDesign() override;

private:
  double FTwoD = 0;
  AnsiString FPortName;
  AnsiString FIDString;
};

extern TSettingsForm *SettingsForm;
