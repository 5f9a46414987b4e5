// The second USB model of the X-ray apparatus (product id 0x1101): angles
// in 0.01°, and a version word that packs the main controller's version
// with those of its two auxiliary controllers.
#pragma once

#include "RIzuSerial.h"

class TXRay2Serial : public TXRaySerial {
  RIZU_CLASS(TXRay2Serial)
public:
  // PID 0x1101, 0.01° angle words.
  explicit TXRay2Serial(TComponent *owner);
  // "RIzu 1.04.A-2.2"; no COM branch: an open COM link ends "UNKNOWN".
  AnsiString GetIdentification() override;
};
