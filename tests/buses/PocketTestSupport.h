// A Pocket bus over software Pocket interfaces, driven through the entry
// points as the box protocol drives them.
#pragma once

#include "BusTestSupport.h"

#include "PocketVARIQ.h"
#include "SimPocketInterface.h"

#include <algorithm>

using sim::TSimPocketInterface;

// The classic box protocol's side of a Pocket or Network bus.
class BoxWireTest : public BusTest {
protected:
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
  // Sets the sensor, takes its code with command 16 and lets the next poll
  // run; True when the box then wrote the output lines (the line setup).
  template <class Device> static bool LineSetupAfterAttaching(Device &device, uint8_t code, int connector) {
    device.SetSensorCode(code);
    device.SetConnector(connector);
    device.ClearMessages();
    if (Request(1, {16}, 1, 1000).size() != 2) return false;
    Request(1, {4}, 0, 1000);
    const auto messages = device.Messages();
    return std::any_of(messages.begin(), messages.end(), [](const Bytes &m) { return m.size() == 3 && m[0] == 0; });
  }

};

class PocketTest : public BoxWireTest {
protected:
  void SetUp() override {
    BoxWireTest::SetUp();
    Device = Plug(std::make_shared<TSimPocketInterface>());
  }
  void TearDown() override {
    BusDisconnect();
    Device.reset();
    BoxWireTest::TearDown();
  }
  // Connects and checks that the Pocket bus answered.
  TPocketVARIQs *ConnectBus() {
    EXPECT_EQ(BusConnect(), 0x1010);
    return dynamic_cast<TPocketVARIQs *>(ActiveBus());
  }

  std::shared_ptr<TSimPocketInterface> Device;
};

// A Pocket box without a device: its thread has ended, and the test drives
// its dispatcher and stream processors directly with scripted reports.
class OfflinePocketBox : public ::testing::Test {
protected:
  void SetUp() override {
    HidUseRealDevices(false);
    Pocket::SetRandomSeed(7);
    FBus = std::make_unique<TPocketVARIQs>();
    Box = FBus->BoxThread(1);
    ASSERT_NE(Box, nullptr);
    ASSERT_TRUE(Box->WaitFor(3000));
  }
  void TearDown() override {
    FBus.reset();
    Pocket::SetRandomSeed(std::nullopt);
  }
  Bytes Req(const Bytes &request) { return Box->OfflineRequest(request); }
  // One report of the running stream: its command byte, then the records.
  void Report(std::initializer_list<Bytes> records) {
    Bytes r = {static_cast<uint8_t>(Box->LastCommand())};
    for (const auto &rec : records) r.insert(r.end(), rec.begin(), rec.end());
    Box->OfflineReport(r.data(), static_cast<int>(r.size()));
  }
  static Bytes W(int v) { return {uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF)}; }
  static Bytes L(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
  }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  static int32_t LongAt(const Bytes &b, size_t at) {
    if (b.size() < at + 4) return INT32_MIN;
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3]);
  }
  static int WordAt(const Bytes &b, size_t at) { return b.size() < at + 2 ? -1 : (b[at] << 8) | b[at + 1]; }

  std::unique_ptr<TPocketVARIQs> FBus;
  TPocketVARIQ *Box = nullptr;
};
