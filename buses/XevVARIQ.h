// The Xev bus: one interface (product ids 0x1080, 0x1081, 0x1090, 0x10A0,
// 0x10B0) that speaks the classic protocol itself as box 1. Frames
// addressed 0x01 carry raw bytes for its loader; boxes 2..8 do not exist
// and answer with the failure status.
#pragma once

#include "PassThroughVARIQ.h"

class TXevVARIQs : public TPassThroughVARIQs {
public:
  explicit TXevVARIQs(int pid);
  int Write(const uint8_t *buffer, int count) override;
  int Read(uint8_t *buffer, int count) override;

  int AddressedBox() const { return FBox; }
  // When set, the next read of box 1 answers the identification locally.
  void SetLocalIdentify(bool on) { FLocalIdentify = on; }

private:
  int FBox = -1;
  bool FLocalIdentify = false;
};
