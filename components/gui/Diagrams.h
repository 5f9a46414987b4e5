// The diagram and its text-mark dialog.
#pragma once

#include "Forms.h"

// The dialog in which the user types a text mark for the diagram.
class TEditTextForm : public TForm {
  RIZU_CLASS(TEditTextForm)
public:
  explicit TEditTextForm(TComponent *owner);
  AnsiString EditTextString() const { return FEditTextString; }
  void SetEditTextString(const AnsiString &s) { FEditTextString = s; }

protected:
  void CreateDesign() override;

private:
  AnsiString FEditTextString;
};

extern TEditTextForm *EditTextForm;
