// The axis-range popup.
#pragma once

#include "Forms.h"

class TMinMaxForm : public TForm {
  RIZU_CLASS(TMinMaxForm)
public:
  explicit TMinMaxForm(TComponent *owner);

protected:
  void CreateDesign() override;
};

extern TMinMaxForm *MinMaxForm;
