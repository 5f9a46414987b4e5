// What the two pass-through buses share: devices that speak the classic
// protocol themselves, one transport per box, each taking its own HID
// interface of the bus's product id in enumeration order.
#pragma once

#include "DebugVARIQ.h"

#include <array>
#include <memory>

class TPassThroughVARIQs;

// One box's device: a transport of the bus's product id with 8-byte
// reports in both directions, opened at once.
class TPassThroughVARIQ : public TUSBSerial {
  RIZU_CLASS(TPassThroughVARIQ)
public:
  TPassThroughVARIQ(TPassThroughVARIQs *bus, int box, int pid);
  bool PathInUse(const AnsiString &path) override;
  int Box() const { return FBox; }

private:
  TPassThroughVARIQs *FBus;
  int FBox;
};

class TPassThroughVARIQs : public TDebugVARIQs {
public:
  ~TPassThroughVARIQs() override;
  void Reconnect() override;
  int GetPID() override;
  void SetTxDDelay(int milliseconds) override;

  // The device of box 1..BoxCount, nullptr while it is not built.
  TPassThroughVARIQ *Device(int box) const;
  bool DeviceOpen(int box) const;
  int BoxCount() const { return FBoxCount; }
  // A path held by a lower box is in use; a higher box holding it lets
  // it go (it finds another one on a later Reconnect).
  bool PathInUse(int box, const AnsiString &path);

protected:
  // Builds the devices for boxes 1..boxCount in order; then the bus is
  // active.
  TPassThroughVARIQs(int boxCount, int pid);
  // The reply of a box whose device is not open: the failure status.
  int ReadFailure(uint8_t *buffer);

private:
  int FBoxCount;
  std::array<std::unique_ptr<TPassThroughVARIQ>, 9> FDevices;
};
