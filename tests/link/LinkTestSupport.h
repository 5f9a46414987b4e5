// Shared pieces of the link tests: a software interface box plugged in for
// one test, with only simulated HID devices visible.
#pragma once

#include "DeviceWatcher.h"
#include "Hid.h"
#include "SimInterfaceBox.h"
#include "Stopwatch.h"
#include "Threads.h"

#include <gtest/gtest.h>

#include <memory>

// A box chain behind a simulated HID device, plugged for one test.
class SimBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    HidUseRealDevices(false);
    FThreadsBefore = RunningThreadCount();
    Box = std::make_shared<sim::TSimInterfaceBox>(0x1000, 0x0104);
    Box->SetReportInterval(0);
    Plug = std::make_unique<sim::TSimPlug>(Box);
  }
  void TearDown() override {
    Box->SetWriteStall(THidWriteStall::None);
    Box->StopStream();
    Plug.reset();
    // Every worker thread of the test has ended (a writer given up on
    // ends once its device lets it go).
    EXPECT_TRUE(WaitForRunningThreads(FThreadsBefore, 3000));
  }

  std::shared_ptr<sim::TSimInterfaceBox> Box;
  std::unique_ptr<sim::TSimPlug> Plug;
  int FThreadsBefore = 0;
};

// Echoes every data byte it receives as a counted input report of its own.
class EchoDevice : public THidSimDevice {
public:
  EchoDevice() : THidSimDevice(static_cast<uint16_t>(HidConfiguredVendorId()), 0x1234, 0x0100) {}

protected:
  void OutputReport(const uint8_t *report, size_t length) override {
    if (length < 2 || report[1] >= 8) return;
    for (int i = 0; i < report[1] && 2 + i < static_cast<int>(length); ++i) {
      std::vector<uint8_t> r(9, 0);
      r[1] = 1;
      r[2] = report[2 + i];
      InputReport(r);
    }
  }
};
