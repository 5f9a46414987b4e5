// The large display of the status line.
#pragma once

#include "Forms.h"

class TLargeDisplayForm : public TForm {
  RIZU_CLASS(TLargeDisplayForm)
public:
  explicit TLargeDisplayForm(TComponent *owner);

protected:
  void CreateDesign() override;
};

extern TLargeDisplayForm *LargeDisplayForm;
