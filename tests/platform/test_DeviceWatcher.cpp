// The device-tree change notification: the hooks, the posting onto the
// GUI thread and the watcher that notices devices coming and going.
#include "DeviceWatcher.h"

#include "Hid.h"
#include "Threads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A simulated device that ignores what the host writes.
class QuietDevice : public THidSimDevice {
public:
  QuietDevice() : THidSimDevice(0x1111, 0x4242, 0x0100) {}

protected:
  void OutputReport(const uint8_t *, size_t) override {}
};

TEST(DeviceChangeHooks, RunInOrderAndMayRemoveThemselvesAndOthers) {
  std::vector<std::string> log;
  int second = 0;
  const int first = InstallDeviceChangeHook([&](uint32_t m, uintptr_t w) {
    log.push_back("first " + std::to_string(m) + "/" + std::to_string(w));
    RemoveDeviceChangeHook(second);  // the later one does not run any more
  });
  second = InstallDeviceChangeHook([&](uint32_t, uintptr_t) { log.push_back("second"); });
  int third = 0;
  third = InstallDeviceChangeHook([&](uint32_t, uintptr_t) {
    log.push_back("third");
    RemoveDeviceChangeHook(third);
  });
  DispatchDeviceChange();
  DispatchDeviceChange(WM_DEVICECHANGE, 0x8004);
  RemoveDeviceChangeHook(first);
  EXPECT_EQ(log, (std::vector<std::string>{"first 537/7", "third", "first 537/32772"}));
  EXPECT_EQ(DeviceChangeHookCount(), 0);
}

TEST(DeviceChangeHooks, PostedNotificationsReachTheGuiThreadMergedIntoOne) {
  int runs = 0;
  std::thread::id ranOn;
  const int id = InstallDeviceChangeHook([&](uint32_t, uintptr_t w) {
    EXPECT_EQ(w, DBT_DEVNODES_CHANGED);
    ++runs;
    ranOn = std::this_thread::get_id();
  });
  std::thread poster([] {
    PostDeviceChange();
    PostDeviceChange();
  });
  poster.join();
  PostDeviceChange();
  EXPECT_EQ(runs, 0) << "nothing runs before the GUI thread looks";
  EXPECT_TRUE(CheckSynchronize(1000));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  PostDeviceChange();
  CheckSynchronize(1000);
  EXPECT_EQ(runs, 2);
  RemoveDeviceChangeHook(id);
}

TEST(DeviceWatcher, NoticesSimulatedDevicesArrivingAndLeaving) {
  HidUseRealDevices(false);
  TDeviceWatcher watcher(1000, false);
  EXPECT_FALSE(watcher.Poll()) << "the first listing is the baseline";
  EXPECT_FALSE(watcher.Poll());
  auto device = std::make_shared<QuietDevice>();
  {
    THidSimPlug plug(device);
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FALSE(watcher.Poll());
    device->Unplug();
    EXPECT_TRUE(watcher.Poll());
    device->Replug();
    EXPECT_TRUE(watcher.Poll());
  }
  EXPECT_TRUE(watcher.Poll());
  CheckSynchronize(0);  // the posted notifications, merged
}

// Where no udev daemon runs (containers, test machines) no udev events
// arrive: the watcher lists the devices periodically instead.
TEST(DeviceWatcher, ListensToUdevOnlyWhereItsEventsArrive) {
  TDeviceWatcher automatic(1000, false);
  EXPECT_EQ(automatic.ListensToUdev(), UdevMonitorBuiltIn() && UdevDaemonRunning());
  TDeviceWatcher periodic(1000, false, TDeviceWatchSource::Periodic);
  EXPECT_FALSE(periodic.ListensToUdev());
}

// Listening, the watcher lists the devices only when told of a change: the
// software apparatus's plugging reaches the GUI thread at once, a device
// back under its old path (the same list) included, and between the events
// nothing is listed, however short the interval.
TEST(DeviceWatcher, ListeningHearsPluggingAtOnceAndListsNothingInBetween) {
  if (!UdevMonitorBuiltIn()) GTEST_SKIP() << "built without libudev";
  HidUseRealDevices(false);
  int runs = 0;
  const int id = InstallDeviceChangeHook([&](uint32_t, uintptr_t) { ++runs; });
  {
    TDeviceWatcher watcher(1, true, TDeviceWatchSource::Udev);
    if (!watcher.ListensToUdev()) {
      RemoveDeviceChangeHook(id);
      GTEST_SKIP() << "udev's monitor cannot be opened here";
    }
    auto waitFor = [&](int wanted) {
      for (int i = 0; i < 1000 && runs < wanted; ++i) CheckSynchronize(10);
      return runs >= wanted;
    };
    // The baseline listing comes first; plugging before it would be part
    // of the baseline.
    for (int i = 0; i < 1000 && watcher.Listings() < 1; ++i) CheckSynchronize(10);
    ASSERT_EQ(watcher.Listings(), 1);
    auto device = std::make_shared<QuietDevice>();
    THidSimPlug plug(device);
    ASSERT_TRUE(waitFor(1));
    const int afterPlug = watcher.Listings();
    EXPECT_LE(afterPlug, 2);
    device->Unplug();
    device->Replug();
    ASSERT_TRUE(waitFor(2)) << "a device back under the same path was not told";
    EXPECT_LE(watcher.Listings(), afterPlug + 2);
  }
  RemoveDeviceChangeHook(id);
}

}  // namespace
