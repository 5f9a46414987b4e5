// The device-tree change notification. Components that follow device
// arrival and removal install a hook; the main window runs the hooks for
// each notification it receives, on the GUI thread. The watcher lists the
// devices periodically and posts the notification when the list changed.
#pragma once

#include "SysUtils.h"
#include "Threads.h"

#include <cstdint>
#include <functional>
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

class TDeviceWatcher final : public TThread {
public:
  // Lists the devices every intervalMs and posts a notification for each
  // change. The first listing sets the baseline and posts nothing.
  explicit TDeviceWatcher(uint32_t intervalMs = 1000, bool start = true);
  ~TDeviceWatcher() override;

  // Lists the devices now; posts and returns True when they changed.
  bool Poll();
  uint32_t Interval() const { return FInterval; }

protected:
  void Execute() override;
  void TerminatedSet() override { FWake.SetEvent(); }

private:
  uint32_t FInterval;
  TAutoResetEvent FWake;
  std::mutex FMutex;
  bool FHaveBaseline = false;
  std::vector<AnsiString> FLast;
};
