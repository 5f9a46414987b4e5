// The Mobile bus: up to eight interfaces of product id 0x1020 that speak
// the classic protocol themselves. Requests go through unchanged; a
// broadcast firmware record goes to each box under its own address and
// the boxes' answers merge into one status byte.
#pragma once

#include "PassThroughVARIQ.h"

class TMobileVARIQs : public TPassThroughVARIQs {
public:
  static constexpr int MobilePID = 0x1020;
  TMobileVARIQs();
  int Write(const uint8_t *buffer, int count) override;
  int Read(uint8_t *buffer, int count) override;

  int AddressedBox() const { return FBox; }
  int BroadcastCount() const { return FBroadcastCount; }

private:
  int ReadBroadcast(uint8_t *buffer, int count);

  int FBox = -1;  // -1 closed box, 0 broadcast, 1..8
  int FBroadcastCount = 0;
  // Per box, for the last broadcast firmware record: 0 no answer yet,
  // 1 status 0, 2 another status, 3 status 1.
  int FBroadcastState[9] = {};
};
