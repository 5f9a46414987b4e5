// The status window: the goniometer as the apparatus reports it.
#pragma once

#include "Forms.h"

class TStatusForm : public TForm {
  RIZU_CLASS(TStatusForm)
public:
  explicit TStatusForm(TComponent *owner);

protected:
  void CreateDesign() override;
};

extern TStatusForm *StatusForm;
