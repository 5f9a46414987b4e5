// The properties dialog of a rate series.
#pragma once

#include "Forms.h"

class TBraggProperties : public TForm {
  RIZU_CLASS(TBraggProperties)
public:
  explicit TBraggProperties(TComponent *owner);

protected:
  void CreateDesign() override;
};

extern TBraggProperties *BraggProperties;
