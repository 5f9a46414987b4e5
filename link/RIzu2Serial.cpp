#include "RIzu2Serial.h"

RIZU_DEFINE_CLASS(TXRay2Serial, TClassBuilder<TXRay2Serial>("TXRay2Serial", &TXRaySerial::StaticClassInfo()).Build())

TXRay2Serial::TXRay2Serial(TComponent *owner) : TXRaySerial(owner) {
  SetPID(0x1101);
  SetAngleResolution(100);
}

AnsiString TXRay2Serial::GetIdentification() {
  if (!IsOpen()) return "ERROR";
  return IdentifyUsb(12, 0x1101, &RIzu::FormatRIzu2Version);
}
