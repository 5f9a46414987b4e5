#include "DeviceWatcher.h"

#include "Hid.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#ifdef RIZU_HAVE_LIBUDEV
#include <libudev.h>
#endif

namespace {

struct HookEntry {
  int Id;
  TDeviceChangeHook Hook;
};

std::mutex gHookMutex;
std::vector<HookEntry> gHooks;
int gNextHookId = 0;
std::atomic<bool> gChangePosted{false};

bool HookInstalled(int id) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  for (const auto &h : gHooks)
    if (h.Id == id) return true;
  return false;
}

}  // namespace

int InstallDeviceChangeHook(TDeviceChangeHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  const int id = ++gNextHookId;
  gHooks.push_back({id, std::move(hook)});
  return id;
}

void RemoveDeviceChangeHook(int id) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gHooks.erase(std::remove_if(gHooks.begin(), gHooks.end(), [id](const HookEntry &h) { return h.Id == id; }),
               gHooks.end());
}

int DeviceChangeHookCount() {
  std::lock_guard<std::mutex> lock(gHookMutex);
  return static_cast<int>(gHooks.size());
}

void DispatchDeviceChange(uint32_t message, uintptr_t wParam) {
  std::vector<HookEntry> hooks;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    hooks = gHooks;
  }
  for (const auto &h : hooks)
    if (HookInstalled(h.Id)) h.Hook(message, wParam);
}

void PostDeviceChange() {
  if (gChangePosted.exchange(true)) return;
  TThread::Queue([] {
    gChangePosted.store(false);
    DispatchDeviceChange(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED);
  });
}

std::vector<AnsiString> DeviceSnapshot() {
  std::vector<AnsiString> out;
  for (const auto &info : HidEnumerate()) out.push_back("hid " + info.Path);
  // Serial adapters come and go; the built-in ports stay.
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) out.push_back("tty " + name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool UdevMonitorBuiltIn() {
#ifdef RIZU_HAVE_LIBUDEV
  return true;
#else
  return false;
#endif
}

bool UdevDaemonRunning() {
  // The daemon's control socket: without a daemon the kernel's events are
  // never passed on to monitors.
  std::error_code ec;
  return std::filesystem::exists("/run/udev/control", ec);
}

// udev's monitor of the HID raw devices and the serial ports, as processed
// by the udev daemon (so that a device node announced is ready to open).
struct TDeviceWatcher::TUdevMonitor {
#ifdef RIZU_HAVE_LIBUDEV
  udev *Udev = nullptr;
  udev_monitor *Monitor = nullptr;

  bool Open() {
    Udev = udev_new();
    if (!Udev) return false;
    Monitor = udev_monitor_new_from_netlink(Udev, "udev");
    if (!Monitor) return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(Monitor, "hidraw", nullptr) < 0) return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(Monitor, "tty", nullptr) < 0) return false;
    return udev_monitor_enable_receiving(Monitor) >= 0;
  }
  int Fd() const { return udev_monitor_get_fd(Monitor); }
  // Takes every event that has arrived; True when one of them is a device
  // that came or went.
  bool Drain() {
    bool cameOrWent = false;
    while (udev_device *dev = udev_monitor_receive_device(Monitor)) {
      const char *action = udev_device_get_action(dev);
      if (action && (std::string(action) == "add" || std::string(action) == "remove")) cameOrWent = true;
      udev_device_unref(dev);
    }
    return cameOrWent;
  }
  ~TUdevMonitor() {
    if (Monitor) udev_monitor_unref(Monitor);
    if (Udev) udev_unref(Udev);
  }
#else
  bool Open() { return false; }
  int Fd() const { return -1; }
  bool Drain() { return false; }
#endif
};

struct TDeviceWatcher::TWakeFd {
  int Fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ~TWakeFd() {
    if (Fd >= 0) close(Fd);
  }
  void Wake() const {
    if (Fd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(Fd, &one, sizeof one);
  }
};

TDeviceWatcher::TDeviceWatcher(uint32_t intervalMs, bool start, TDeviceWatchSource source)
    : FInterval(intervalMs), FSource(source) {
  const bool wanted = source == TDeviceWatchSource::Udev ||
                      (source == TDeviceWatchSource::Auto && UdevDaemonRunning());
  if (wanted && UdevMonitorBuiltIn()) {
    auto monitor = std::make_unique<TUdevMonitor>();
    auto wake = std::make_shared<TWakeFd>();
    if (wake->Fd >= 0 && monitor->Open()) {
      FMonitor = std::move(monitor);
      FWakeFd = wake;
      FUdev = true;
      // The software apparatus's plugging wakes the watcher as udev's
      // events do.
      SetHidSimChangeHook([wake] { wake->Wake(); });
    }
  }
  if (start) Start();
}

TDeviceWatcher::~TDeviceWatcher() {
  if (FUdev) SetHidSimChangeHook(nullptr);
  Terminate();
  WaitFor(INFINITE);
  FMonitor.reset();
}

void TDeviceWatcher::Wake() {
  if (FWakeFd) FWakeFd->Wake();
}

void TDeviceWatcher::TerminatedSet() {
  FWake.SetEvent();
  Wake();
}

bool TDeviceWatcher::Poll() {
  std::vector<AnsiString> now = DeviceSnapshot();
  ++FListings;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    changed = FHaveBaseline && now != FLast;
    FHaveBaseline = true;
    FLast = std::move(now);
  }
  if (changed) PostDeviceChange();
  return changed;
}

void TDeviceWatcher::Execute() {
  if (FUdev && ExecuteUdev()) return;
  ExecutePeriodic();
}

void TDeviceWatcher::ExecutePeriodic() {
  while (!Terminated()) {
    Poll();
    FWake.WaitFor(FInterval);
  }
}

bool TDeviceWatcher::ExecuteUdev() {
  Poll();  // the baseline
  while (!Terminated()) {
    pollfd fds[2] = {{FMonitor->Fd(), POLLIN, 0}, {FWakeFd->Fd, POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (Terminated()) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;  // the monitor broke: list periodically from now on
    }
    bool cameOrWent = false;
    if (fds[0].revents & POLLIN) cameOrWent = FMonitor->Drain();
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(FWakeFd->Fd, &count, sizeof count);
      cameOrWent = true;
    }
    // A device that left and came back under the same path leaves the
    // list as it was: the notification goes out all the same.
    if (cameOrWent && !Poll()) PostDeviceChange();
  }
  return true;
}
