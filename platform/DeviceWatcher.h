// The device-tree change notification. Components that follow device
// arrival and removal install a hook; the main window runs the hooks for
// each notification it receives, on the GUI thread. The watcher listens to
// udev's monitor for HID and serial devices (and to the software
// apparatus's plugging), so that a device coming or going is heard at once
// and an idle program lists nothing; where no udev events arrive (no udev
// daemon, as in containers, or a build without libudev) it lists the
// devices periodically and posts the notification when the list changed.
#pragma once

#include "SysUtils.h"
#include "Threads.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uintptr_t DBT_DEVNODES_CHANGED = 7;

// A hook sees every device message and lets it pass on.
using TDeviceChangeHook = std::function<void(uint32_t message, uintptr_t wParam)>;

// Returns an id for RemoveDeviceChangeHook. Hooks run in the order installed.
int InstallDeviceChangeHook(TDeviceChangeHook hook);
void RemoveDeviceChangeHook(int id);
int DeviceChangeHookCount();

// Runs every hook with the message, on the calling thread (the GUI
// thread). A hook may install or remove hooks, itself included; a hook
// removed meanwhile is not run any more.
void DispatchDeviceChange(uint32_t message = WM_DEVICECHANGE, uintptr_t wParam = DBT_DEVNODES_CHANGED);

// From any thread: hands one device-tree change notification to the GUI
// thread (through TThread::Queue). Notifications not yet dispatched merge
// into one, as the system's do.
void PostDeviceChange();

// What the watcher compares: HID device paths and serial adapters.
std::vector<AnsiString> DeviceSnapshot();

// How the watcher learns of changes.
enum class TDeviceWatchSource {
  Auto,      // udev's monitor where a udev daemon runs, else periodic listing
  Periodic,  // lists the devices every interval
  Udev       // udev's monitor even without a daemon (tests); periodic without libudev
};

// Whether this build can listen to udev, and whether a udev daemon runs
// here (only then do its events arrive).
bool UdevMonitorBuiltIn();
bool UdevDaemonRunning();

class TDeviceWatcher final : public TThread {
public:
  // Listens for device changes (or lists the devices every intervalMs) and
  // posts a notification for each change. The first listing sets the
  // baseline and posts nothing.
  explicit TDeviceWatcher(uint32_t intervalMs = 1000, bool start = true,
                          TDeviceWatchSource source = TDeviceWatchSource::Auto);
  ~TDeviceWatcher() override;

  // Lists the devices now; posts and returns True when they changed.
  bool Poll();
  uint32_t Interval() const { return FInterval; }
  // True when the watcher listens to udev (decided when it starts).
  bool ListensToUdev() const { return FUdev; }
  // How often the devices were listed so far.
  int Listings() const { return FListings.load(); }

protected:
  void Execute() override;
  void TerminatedSet() override;

private:
  void ExecutePeriodic();
  // Returns False when the monitor could not be set up (then the caller
  // lists periodically).
  bool ExecuteUdev();
  void Wake();

  uint32_t FInterval;
  TDeviceWatchSource FSource;
  bool FUdev = false;
  // An eventfd that termination and simulated plugging write to; shared
  // with the plugging hook, so that a late call never writes to a closed
  // descriptor.
  struct TWakeFd;
  std::shared_ptr<TWakeFd> FWakeFd;
  struct TUdevMonitor;
  std::unique_ptr<TUdevMonitor> FMonitor;
  TAutoResetEvent FWake;
  std::mutex FMutex;
  bool FHaveBaseline = false;
  std::vector<AnsiString> FLast;
  std::atomic<int> FListings{0};
};
