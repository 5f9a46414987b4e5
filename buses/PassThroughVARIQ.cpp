#include "PassThroughVARIQ.h"

RIZU_DEFINE_CLASS(TPassThroughVARIQ,
                  TClassBuilder<TPassThroughVARIQ>("TPassThroughVARIQ", &TUSBSerial::StaticClassInfo()).Build())

TPassThroughVARIQ::TPassThroughVARIQ(TPassThroughVARIQs *bus, int box, int pid)
    : TUSBSerial(nullptr), FBus(bus), FBox(box) {
  SetPID(pid);
  SetOutReportSize(8);
  SetInReportSize(8);
  SetUSB(true);
}

bool TPassThroughVARIQ::PathInUse(const AnsiString &path) { return FBus->PathInUse(FBox, path); }

TPassThroughVARIQs::~TPassThroughVARIQs() {
  SetBusActive(false);
  for (int box = FBoxCount; box >= 1; --box) FDevices[box].reset();
}

TPassThroughVARIQs::TPassThroughVARIQs(int boxCount, int pid) : FBoxCount(boxCount) {
  for (int box = 1; box <= FBoxCount; ++box) FDevices[box] = std::make_unique<TPassThroughVARIQ>(this, box, pid);
  SetBusActive(true);
}

int TPassThroughVARIQs::ReadFailure(uint8_t *buffer) {
  buffer[0] = 0x00;
  return TDebugVARIQs::Read(buffer, 1);
}

TPassThroughVARIQ *TPassThroughVARIQs::Device(int box) const {
  return box >= 1 && box <= FBoxCount ? FDevices[box].get() : nullptr;
}

bool TPassThroughVARIQs::DeviceOpen(int box) const {
  const TPassThroughVARIQ *d = Device(box);
  return d && d->IsOpen();
}

bool TPassThroughVARIQs::PathInUse(int box, const AnsiString &path) {
  for (int other = 1; other <= FBoxCount; ++other) {
    TPassThroughVARIQ *d = FDevices[other].get();
    if (other == box || !d || d->DevicePath() != path) continue;
    if (other < box) return true;
    d->Close();
  }
  return false;
}

void TPassThroughVARIQs::Reconnect() {
  if (!BusActive()) return;
  for (int box = 1; box <= FBoxCount; ++box)
    if (FDevices[box] && !FDevices[box]->IsOpen()) FDevices[box]->Open();
}

int TPassThroughVARIQs::GetPID() {
  if (!BusActive() || !FDevices[1]) return 0;
  return FDevices[1]->GetConnectedPID();
}

void TPassThroughVARIQs::SetTxDDelay(int milliseconds) {
  for (int box = 1; box <= FBoxCount; ++box)
    if (FDevices[box]) FDevices[box]->SetTxDDelay(milliseconds);
}
