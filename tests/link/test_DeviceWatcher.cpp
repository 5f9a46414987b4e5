// The device-tree change notification: the hooks, the posting onto the
// GUI thread and the watcher that notices devices coming and going.
#include "DeviceWatcher.h"

#include "LinkTestSupport.h"
#include "USBSerial.h"

namespace {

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
  auto box = std::make_shared<sim::TSimInterfaceBox>();
  {
    sim::TSimPlug plug(box);
    EXPECT_TRUE(watcher.Poll());
    EXPECT_FALSE(watcher.Poll());
    box->Unplug();
    EXPECT_TRUE(watcher.Poll());
    box->Replug();
    EXPECT_TRUE(watcher.Poll());
  }
  EXPECT_TRUE(watcher.Poll());
  CheckSynchronize(0);  // the posted notifications, merged
}

TEST(DeviceWatcher, ItsThreadBringsALinkToANewDevice) {
  HidUseRealDevices(false);
  TUSBSerial t(nullptr);
  t.SetPID(0x1000);
  t.SetCommPort("USB");
  ASSERT_FALSE(t.IsOpen());
  int fired = 0;
  t.OnDevNodesChanged = TNotifyEvent([&](TObject *) { ++fired; });
  const int before = RunningThreadCount();
  auto watcher = std::make_unique<TDeviceWatcher>(10, false);
  watcher->Poll();  // the baseline, before the device comes
  watcher->Start();
  EXPECT_EQ(RunningThreadCount(), before + 1);
  auto box = std::make_shared<sim::TSimInterfaceBox>();
  box->SetReportInterval(0);
  sim::TSimPlug plug(box);
  for (int i = 0; i < 100 && !t.IsOpen(); ++i) CheckSynchronize(50);
  EXPECT_TRUE(t.IsOpen());
  EXPECT_GE(fired, 1);
  watcher.reset();
  EXPECT_EQ(RunningThreadCount(), before + 2) << "only the link's threads remain";
}

}  // namespace
