#include "MobileVARIQ.h"

#include <algorithm>
#include <vector>

TMobileVARIQs::TMobileVARIQs() : TPassThroughVARIQs(8, MobilePID) {}

int TMobileVARIQs::Write(const uint8_t *buffer, int count) {
  if (!BusActive()) return 0;
  TDebugVARIQs::Write(buffer, count);
  if (count < 2 || buffer[0] != BusEsc) return count;
  const int box = BoxOfAddress(buffer[1]);
  if (box < 0) return count;
  if (box >= 1) {
    if (DeviceOpen(box)) {
      FBox = box;
      Device(box)->Write(buffer, count);
      return count;
    }
    FBox = -1;
    return box == 1 ? 0 : count;
  }
  // Broadcast: to every box of the unbroken run of open devices.
  FBox = 0;
  FBroadcastCount = 0;
  const bool record = count >= 3 && buffer[2] == 3;
  std::vector<uint8_t> frame(buffer, buffer + count);
  for (int b = 1; b <= 8; ++b) {
    if (!DeviceOpen(b)) return b == 1 ? 0 : count;
    if (record) {
      frame[1] = AddressOfBox(b);
      FBroadcastCount = b;
      FBroadcastState[b] = 0;
    }
    Device(b)->Write(frame.data(), count);
  }
  return count;
}

int TMobileVARIQs::Read(uint8_t *buffer, int count) {
  if (!BusActive() || count < 1) return 0;
  if (FBox == -1) return ReadFailure(buffer);
  if (FBox == 0) return ReadBroadcast(buffer, count);
  const int n = Device(FBox)->Read(buffer, count);
  TDebugVARIQs::Read(buffer, n);
  return n;
}

int TMobileVARIQs::ReadBroadcast(uint8_t *buffer, int count) {
  if (FBroadcastCount < 1) return 0;
  int answered = 0;
  for (int b = 1; b <= FBroadcastCount; ++b) {
    if (FBroadcastState[b] == 0) {
      const int n = Device(b)->Read(buffer, count);
      TDebugVARIQs::Read(buffer, n);
      if (n > 0) FBroadcastState[b] = buffer[0] == 0 ? 1 : buffer[0] == 1 ? 3 : 2;
    }
    if (FBroadcastState[b] != 0) ++answered;
  }
  if (answered < FBroadcastCount) return 0;
  const auto *begin = FBroadcastState + 1, *end = FBroadcastState + 1 + FBroadcastCount;
  buffer[0] = std::find(begin, end, 2) != end ? 0xFF : std::find(begin, end, 1) != end ? 0x00 : 0x01;
  return TDebugVARIQs::Read(buffer, 1);
}
