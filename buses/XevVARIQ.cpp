#include "XevVARIQ.h"

#include <algorithm>

TXevVARIQs::TXevVARIQs(int pid) : TPassThroughVARIQs(1, pid) {}

int TXevVARIQs::Write(const uint8_t *buffer, int count) {
  if (!BusActive()) return 0;
  TDebugVARIQs::Write(buffer, count);
  if (count < 2 || buffer[0] != BusEsc) return count;
  const bool open = DeviceOpen(1);
  const int box = BoxOfAddress(buffer[1]);
  if (box < 0) {
    // Address 0x01: the rest of the frame goes to the device raw.
    if (buffer[1] == 0x01 && open) {
      FBox = 1;
      Device(1)->Write(buffer + 2, count - 2);
    }
    return count;
  }
  if (box == 0) {
    FBox = 0;
    if (!open) return 0;
    Device(1)->Write(buffer, count);
    return count;
  }
  FBox = -1;
  if (box > 1) return count;
  if (!open) return 0;
  FBox = 1;
  Device(1)->Write(buffer, count);
  FLocalIdentify = false;
  return count;
}

int TXevVARIQs::Read(uint8_t *buffer, int count) {
  if (!BusActive() || count < 1) return 0;
  if (FBox == -1) return ReadFailure(buffer);
  if (FBox == 0) return 0;
  int n;
  if (FLocalIdentify) {
    const uint8_t local[3] = {0x01, 0x20, static_cast<uint8_t>(Device(1)->DeviceVersion() >= 100 ? 1 : 0)};
    n = std::min(count, 3);
    std::copy(local, local + n, buffer);
  } else {
    n = Device(1)->Read(buffer, count);
  }
  return TDebugVARIQs::Read(buffer, n);
}
