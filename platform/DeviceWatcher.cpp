#include "DeviceWatcher.h"

#include "Hid.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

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

TDeviceWatcher::TDeviceWatcher(uint32_t intervalMs, bool start) : FInterval(intervalMs) {
  if (start) Start();
}

TDeviceWatcher::~TDeviceWatcher() {
  Terminate();
  WaitFor(INFINITE);
}

bool TDeviceWatcher::Poll() {
  std::vector<AnsiString> now = DeviceSnapshot();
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
  while (!Terminated()) {
    Poll();
    FWake.WaitFor(FInterval);
  }
}
