// Shared pieces of the bus tests: only simulated HID devices visible, the
// module started, and every bus and worker thread gone afterwards.
#pragma once

#include "Clock.h"
#include "DebugVARIQ.h"
#include "Hid.h"
#include "Threads.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Bytes = std::vector<uint8_t>;

class BusTest : public ::testing::Test {
protected:
  void SetUp() override {
    HidUseRealDevices(false);
    FThreadsBefore = RunningThreadCount();
    InitBus();
  }
  void TearDown() override {
    BusDisconnect();
    SetBusProbeObserver(nullptr);
    FPlugs.clear();
    EXPECT_TRUE(WaitForRunningThreads(FThreadsBefore, 3000));
  }
  // Plugs a device in for the rest of the test.
  template <class T> std::shared_ptr<T> Plug(std::shared_ptr<T> device) {
    device->SetReportInterval(0);
    FPlugs.push_back(std::make_unique<THidSimPlug>(device));
    return device;
  }
  // Writes a frame through the entry point; returns its result.
  static int Send(const Bytes &frame) { return BusWrite(frame.data(), static_cast<int32_t>(frame.size())); }
  // Reads until want bytes came or timeoutMs passed.
  static Bytes Receive(int want, uint32_t timeoutMs = 500);

  std::vector<std::unique_ptr<THidSimPlug>> FPlugs;
  int FThreadsBefore = 0;
};

inline Bytes BusTest::Receive(int want, uint32_t timeoutMs) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (static_cast<int>(got.size()) < want && std::chrono::steady_clock::now() < deadline) {
    uint8_t buffer[64];
    const int n = BusRead(buffer, want - static_cast<int>(got.size()));
    if (n > 0)
      got.insert(got.end(), buffer, buffer + n);
    else
      Sleep(1);
  }
  return got;
}
