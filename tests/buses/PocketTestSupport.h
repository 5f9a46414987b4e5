// A Pocket bus over software Pocket interfaces, driven through the entry
// points as the box protocol drives them.
#pragma once

#include "BusTestSupport.h"

#include "PocketVARIQ.h"
#include "SimPocketInterface.h"

using sim::TSimPocketInterface;

class PocketTest : public BusTest {
protected:
  void SetUp() override {
    BusTest::SetUp();
    Device = Plug(std::make_shared<TSimPocketInterface>());
  }
  void TearDown() override {
    BusDisconnect();
    Device.reset();
    BusTest::TearDown();
  }
  // Connects and checks that the Pocket bus answered.
  TPocketVARIQs *ConnectBus() {
    EXPECT_EQ(BusConnect(), 0x1010);
    return dynamic_cast<TPocketVARIQs *>(ActiveBus());
  }
  // The frame of a request: ESC, address, then command and payload with
  // every ESC doubled.
  static Bytes Frame(int box, const Bytes &request) {
    Bytes f = {0x1B, AddressOfBox(box)};
    for (uint8_t b : request) {
      f.push_back(b);
      if (b == 0x1B) f.push_back(0x1B);
    }
    return f;
  }
  // Sends the request and reads the reply as the protocol does: until the
  // status and replyLength data bytes came, a status 0 came, or timeoutMs
  // passed without a byte.
  static Bytes Request(int box, const Bytes &request, int replyLength, uint32_t timeoutMs = 500) {
    Send(Frame(box, request));
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (static_cast<int>(got.size()) < replyLength + 1 && std::chrono::steady_clock::now() < deadline) {
      uint8_t b[256];
      const int n = BusRead(b, replyLength + 1 - static_cast<int>(got.size()));
      if (n > 0) {
        got.insert(got.end(), b, b + n);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      }
      if (!got.empty() && got[0] == 0) break;
    }
    return got;
  }
  static Bytes Long(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
  }
  static Bytes Word(int v) { return {uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF)}; }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  std::shared_ptr<TSimPocketInterface> Device;
};
