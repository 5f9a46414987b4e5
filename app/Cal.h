// Crystal calibration.
#pragma once

#include "Forms.h"

class TCalForm : public TForm {
  RIZU_CLASS(TCalForm)
public:
  explicit TCalForm(TComponent *owner);

protected:
  void CreateDesign() override;
};

extern TCalForm *CalForm;
