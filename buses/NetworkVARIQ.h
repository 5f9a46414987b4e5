// The Network bus: up to eight measuring interfaces of product id 0x2020
// served as classic boxes of type code 14. It is built as the Pocket bus
// is, with the same threads, hand-over, device framing, sensor memory,
// averaging and recording; its boxes differ in their selector table, their
// connector byte, their command table (no counters and timers, relays, a
// four-input reading, a frequency generator) and in having only the line
// setup and beat detection of the sensor automations.
#pragma once

#include "PocketVARIQ.h"

namespace Network {

constexpr int PID = 0x2020;
constexpr uint8_t DevRegister = 0xD0;  // register and relay access

// The device's selector byte for a classic range code (only its low byte
// counts).
int InputSelector(int range);

}  // namespace Network

class TNetworkUSB : public TPocketUSB {
  RIZU_CLASS(TNetworkUSB)
public:
  explicit TNetworkUSB(TPocketVARIQ *thread);
};

class TNetworkVARIQ final : public TPocketVARIQ {
public:
  TNetworkVARIQ(TPocketVARIQs *bus, int box) : TPocketVARIQ(bus, box, true) {}
  ~TNetworkVARIQ() override { Stop(); }
};

class TNetworkVARIQs : public TPocketVARIQs {
public:
  TNetworkVARIQs() : TPocketVARIQs(true) {}
};
