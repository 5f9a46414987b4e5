// The software X-ray apparatus plugged in for one test, and a component
// open on it.
#pragma once

#include "Hid.h"
#include "RIzu2Serial.h"
#include "RIzuSerial.h"
#include "SimXRayUsb.h"
#include "Threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace xraytest {

template <class C> class SimulatedUsb : public ::testing::Test {
protected:
  SimulatedUsb(sim::TXRayModel model) : FModel(model) {}
  void SetUp() override {
    HidUseRealDevices(false);
    FThreadsBefore = RunningThreadCount();
    Dev = std::make_shared<sim::TSimXRayUsb>(FModel, 11);
    Dev->SetReportInterval(0);
    Dev->Apparatus().Clock().SetSpeed(500);
    FPath = HidSimPlug(Dev);
    X = std::make_unique<C>(nullptr);
    X->SetSmartTimeout(true);
    X->SetCommPort("USB");
    ASSERT_TRUE(X->IsOpen());
  }
  void TearDown() override {
    X.reset();
    HidSimRemove(FPath);
    EXPECT_TRUE(WaitForRunningThreads(FThreadsBefore, 3000));
  }

  // Polls until done() or the time is up.
  static bool Within(int ms, const std::function<bool()> &done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  std::shared_ptr<sim::TSimXRayUsb> Dev;
  std::unique_ptr<C> X;

private:
  sim::TXRayModel FModel;
  AnsiString FPath;
  int FThreadsBefore = 0;
};

class SimulatedFirstModel : public SimulatedUsb<TXRaySerial> {
protected:
  SimulatedFirstModel() : SimulatedUsb(sim::TXRayModel::First) {}
};

class SimulatedSecondModel : public SimulatedUsb<TXRay2Serial> {
protected:
  SimulatedSecondModel() : SimulatedUsb(sim::TXRayModel::Second) {}
};

}  // namespace xraytest
