#include "Hid.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

using SteadyClock = std::chrono::steady_clock;

namespace {

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

// Vendor id of the maker's devices unless the setting names another.
constexpr int DefaultVendorId = 0x1209;

std::atomic<int> gVendorId{-1};
std::atomic<bool> gUseReal{true};

SteadyClock::time_point DeadlineAfter(uint32_t timeoutMs) {
  return SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
}

// ---------------------------------------------------------------------------
// Exclusive opening of real device paths (simulated devices keep their
// own record of the open handle).
// ---------------------------------------------------------------------------

std::mutex gClaimMutex;
std::set<AnsiString> gClaimed;

bool ClaimPath(const AnsiString &path) {
  std::lock_guard<std::mutex> lock(gClaimMutex);
  return gClaimed.insert(path).second;
}

void ReleasePath(const AnsiString &path) {
  std::lock_guard<std::mutex> lock(gClaimMutex);
  gClaimed.erase(path);
}

// ---------------------------------------------------------------------------
// hidapi
// ---------------------------------------------------------------------------

// hidapi keeps global state (its initialisation and error texts): every
// call outside one device's I/O goes through this lock.
std::mutex gHidapiMutex;
bool gHidapiTried = false;
bool gHidapiOk = false;

bool EnsureHidapiLocked() {
  if (!gHidapiTried) {
    gHidapiTried = true;
    gHidapiOk = hid_init() == 0;
  }
  return gHidapiOk;
}

std::vector<THidDeviceInfo> EnumerateReal() {
  std::vector<THidDeviceInfo> out;
  std::lock_guard<std::mutex> lock(gHidapiMutex);
  if (!EnsureHidapiLocked()) return out;
  hid_device_info *list = hid_enumerate(0, 0);
  for (hid_device_info *p = list; p; p = p->next) {
    if (!p->path) continue;
    THidDeviceInfo info;
    info.Path = p->path;
    info.Attributes.VendorID = p->vendor_id;
    info.Attributes.ProductID = p->product_id;
    info.Attributes.VersionNumber = p->release_number;
    out.push_back(std::move(info));
  }
  hid_free_enumeration(list);
  return out;
}

// Reads the report descriptor of a hidraw node through sysfs.
bool ReadSysfsDescriptor(const AnsiString &path, std::vector<uint8_t> &out) {
  const auto slash = path.rfind('/');
  const AnsiString node = slash == AnsiString::npos ? path : path.substr(slash + 1);
  if (node.rfind("hidraw", 0) != 0) return false;
  std::ifstream f("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !out.empty();
}

// Longest report hidraw hands out.
constexpr int MaxHidrawReport = 4096;
// A wait for hidapi returns at least this often to look for a cancel:
// hidapi has no way to interrupt a blocking read.
constexpr uint32_t HidapiSliceMs = 20;

class THidapiDevice final : public THidDevice {
public:
  THidapiDevice(hid_device *dev, const AnsiString &path, const THidAttributes &attr, bool restoreId)
      : FDev(dev), FRestoreId(restoreId) {
    FPath = path;
    FAttributes = attr;
  }
  ~THidapiDevice() override {
    Close();
    std::lock_guard<std::mutex> lock(gHidapiMutex);
    hid_close(FDev);
  }

  THidIo Read(uint8_t *report, int length, int &got, uint32_t timeoutMs, THidCancel *cancel) override {
    got = 0;
    const bool limited = timeoutMs != INFINITE;
    const auto deadline = DeadlineAfter(limited ? timeoutMs : 0);
    for (;;) {
      if (FClosed.load() || FFailed.load()) return THidIo::Failed;
      if (cancel && cancel->IsCancelled()) return THidIo::Cancelled;
      uint32_t slice = HidapiSliceMs;
      if (limited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        slice = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, HidapiSliceMs));
      }
      std::unique_lock<std::timed_mutex> io(FIo, std::defer_lock);
      if (io.try_lock_for(std::chrono::milliseconds(std::max<uint32_t>(slice, 1)))) {
        int n = hid_read_timeout(FDev, FBuffer + 1, MaxHidrawReport, static_cast<int>(slice));
        if (n < 0) {
          FFailed.store(true);
          return THidIo::Failed;
        }
        if (n > 0) {
          const uint8_t *src = FBuffer + 1;
          int total = n;
          if (FRestoreId) {
            FBuffer[0] = 0;
            src = FBuffer;
            total = n + 1;
          }
          got = total;
          std::copy(src, src + std::min(total, std::max(length, 0)), report);
          return THidIo::Ok;
        }
      }
      if (limited && SteadyClock::now() >= deadline) return THidIo::Timeout;
    }
  }

  THidIo Write(const uint8_t *report, int length, uint32_t timeoutMs, THidCancel *cancel) override {
    if (length <= 0) return THidIo::Failed;
    const bool limited = timeoutMs != INFINITE;
    const auto deadline = DeadlineAfter(limited ? timeoutMs : 0);
    std::unique_lock<std::timed_mutex> io(FIo, std::defer_lock);
    for (;;) {
      if (FClosed.load() || FFailed.load()) return THidIo::Failed;
      if (cancel && cancel->IsCancelled()) return THidIo::Cancelled;
      if (io.try_lock_for(std::chrono::milliseconds(HidapiSliceMs))) break;
      if (limited && SteadyClock::now() >= deadline) return THidIo::Timeout;
    }
    // hidraw takes the report id in front, also the id 0 of a device
    // without numbered reports.
    int n = hid_write(FDev, report, static_cast<size_t>(length));
    return n == length ? THidIo::Ok : THidIo::Failed;
  }

  void FlushQueue() override {
    std::lock_guard<std::timed_mutex> io(FIo);
    for (int i = 0; i < 1024; ++i)
      if (hid_read_timeout(FDev, FBuffer, MaxHidrawReport, 0) <= 0) break;
  }

  // The kernel keeps its own fixed queue per hidraw handle.
  bool SetNumInputBuffers(int count) override { return count >= 2 && count <= 512; }

  bool GetIndexedString(int index, uint8_t *buffer, int length) override {
    if (length < 2) return false;
    std::vector<wchar_t> text(static_cast<size_t>(length / 2) + 1, 0);
    int r;
    {
      std::lock_guard<std::timed_mutex> io(FIo);
      r = hid_get_indexed_string(FDev, index, text.data(), text.size());
    }
    if (r != 0) return false;
    int o = 0;
    for (size_t i = 0; i < text.size() && text[i] && o + 1 < length; ++i) {
      const uint32_t c = static_cast<uint32_t>(text[i]) <= 0xFFFF ? static_cast<uint32_t>(text[i]) : 0xFFFD;
      buffer[o++] = static_cast<uint8_t>(c & 0xFF);
      buffer[o++] = static_cast<uint8_t>(c >> 8);
    }
    return true;
  }

  void Close() override {
    if (!FClosed.exchange(true)) ReleasePath(FPath);
  }


private:
  hid_device *FDev;
  bool FRestoreId;
  std::atomic<bool> FClosed{false};
  std::atomic<bool> FFailed{false};
  // One call into hidapi per device at a time: hidapi keeps the device's
  // last error in the device and is not safe for concurrent calls.
  std::timed_mutex FIo;
  uint8_t FBuffer[MaxHidrawReport + 1] = {};
};

std::shared_ptr<THidDevice> OpenReal(const AnsiString &path) {
  if (!gUseReal.load()) return nullptr;
  THidAttributes attr;
  bool found = false;
  for (const auto &info : EnumerateReal())
    if (info.Path == path) {
      attr = info.Attributes;
      found = true;
      break;
    }
  if (!found) return nullptr;
  if (!ClaimPath(path)) return nullptr;
  hid_device *dev;
  {
    std::lock_guard<std::mutex> lock(gHidapiMutex);
    dev = EnsureHidapiLocked() ? hid_open_path(path.c_str()) : nullptr;
  }
  if (!dev) {
    ReleasePath(path);
    return nullptr;
  }
  std::vector<uint8_t> desc;
  const bool restoreId = !(ReadSysfsDescriptor(path, desc) && HidDescriptorUsesReportIds(desc.data(), desc.size()));
  return std::make_shared<THidapiDevice>(dev, path, attr, restoreId);
}

// ---------------------------------------------------------------------------
// Simulated devices: the registry of plugged devices
// ---------------------------------------------------------------------------

struct SimEntry {
  AnsiString Path;
  std::shared_ptr<THidSimDevice> Device;
};
std::mutex gSimMutex;
std::vector<SimEntry> gSim;
int gSimCounter = 0;

std::shared_ptr<THidSimDevice> FindSimLocked(const AnsiString &path) {
  for (auto &e : gSim)
    if (e.Path == path) return e.Device;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Simulated devices: the host's handle
// ---------------------------------------------------------------------------

class TSimHidHandle final : public THidDevice {
public:
  TSimHidHandle(std::shared_ptr<THidSimDevice> dev, uint64_t generation)
      : FDev(std::move(dev)), FGeneration(generation) {
    FPath = FDev->FPath;
    FAttributes = FDev->FAttributes;
  }
  ~TSimHidHandle() override { Close(); }

  THidIo Read(uint8_t *report, int length, int &got, uint32_t timeoutMs, THidCancel *cancel) override {
    got = 0;
    THidSimDevice &d = *FDev;
    const bool limited = timeoutMs != INFINITE;
    const auto deadline = DeadlineAfter(limited ? timeoutMs : 0);
    CancelScope scope(cancel, FDev);
    std::unique_lock<std::mutex> lock(d.FMutex);
    for (;;) {
      if (!AliveLocked()) return THidIo::Failed;
      if (cancel && cancel->IsCancelled()) return THidIo::Cancelled;
      const auto now = SteadyClock::now();
      if (!d.FQueue.empty() && d.FQueue.front().Due <= now) {
        const std::vector<uint8_t> bytes = std::move(d.FQueue.front().Bytes);
        d.FQueue.pop_front();
        d.FCond.notify_all();
        got = static_cast<int>(bytes.size());
        std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), std::max(length, 0)), report);
        return THidIo::Ok;
      }
      if (limited && now >= deadline) return THidIo::Timeout;
      bool timed = limited;
      auto wake = deadline;
      if (!d.FQueue.empty() && (!timed || d.FQueue.front().Due < wake)) {
        wake = d.FQueue.front().Due;
        timed = true;
      }
      if (timed)
        d.FCond.wait_until(lock, wake);
      else
        d.FCond.wait(lock);
    }
  }

  THidIo Write(const uint8_t *report, int length, uint32_t timeoutMs, THidCancel *cancel) override {
    if (length <= 0) return THidIo::Failed;
    THidSimDevice &d = *FDev;
    const bool limited = timeoutMs != INFINITE;
    const auto deadline = DeadlineAfter(limited ? timeoutMs : 0);
    CancelScope scope(cancel, FDev);
    std::unique_lock<std::mutex> lock(d.FMutex);
    if (!AliveLocked()) return THidIo::Failed;
    ++d.FWritesInProgress;
    const auto arrival = SteadyClock::now();
    THidIo result;
    for (;;) {
      if (d.FStall == THidWriteStall::Hang) {
        d.FCond.wait(lock);
        continue;
      }
      if (!AliveLocked()) {
        result = THidIo::Failed;
        break;
      }
      if (cancel && cancel->IsCancelled()) {
        result = THidIo::Cancelled;
        break;
      }
      const auto now = SteadyClock::now();
      if (d.FStall == THidWriteStall::None && now >= d.FNextOutputSlot) {
        // A report that was waiting for its slot goes in that slot, however
        // late this thread wakes up to see it; the next slot follows one
        // interval after it, so the schedule does not drift. A report that
        // came after its slot starts the schedule anew.
        const auto taken = std::max(d.FNextOutputSlot, arrival);
        d.FNextOutputSlot = taken + std::chrono::milliseconds(d.FInterval);
        result = THidIo::Ok;
        break;
      }
      if (limited && now >= deadline) {
        result = THidIo::Timeout;
        break;
      }
      if (d.FStall == THidWriteStall::None) {
        auto wake = d.FNextOutputSlot;
        if (limited && deadline < wake) wake = deadline;
        d.FCond.wait_until(lock, wake);
      } else if (limited) {
        d.FCond.wait_until(lock, deadline);
      } else {
        d.FCond.wait(lock);
      }
    }
    if (result == THidIo::Ok) {
      lock.unlock();
      d.OutputReport(report, static_cast<size_t>(length));
      lock.lock();
    }
    --d.FWritesInProgress;
    d.FCond.notify_all();
    return result;
  }

  void FlushQueue() override {
    THidSimDevice &d = *FDev;
    std::lock_guard<std::mutex> lock(d.FMutex);
    const auto now = SteadyClock::now();
    while (!d.FQueue.empty() && d.FQueue.front().Due <= now) d.FQueue.pop_front();
    d.FCond.notify_all();
  }

  bool SetNumInputBuffers(int count) override {
    if (count < 2 || count > 512) return false;
    THidSimDevice &d = *FDev;
    std::lock_guard<std::mutex> lock(d.FMutex);
    if (!AliveLocked()) return false;
    d.FInputBuffers = static_cast<size_t>(count);
    return true;
  }

  bool GetIndexedString(int index, uint8_t *buffer, int length) override {
    {
      std::lock_guard<std::mutex> lock(FDev->FMutex);
      if (!AliveLocked()) return false;
    }
    std::vector<uint8_t> text;
    if (!FDev->IndexedString(index, text)) return false;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(std::max(length, 0)));
    std::copy(text.begin(), text.begin() + n, buffer);
    return true;
  }

  void Close() override {
    THidSimDevice &d = *FDev;
    std::lock_guard<std::mutex> lock(d.FMutex);
    FClosed = true;
    if (d.FOpenGeneration == FGeneration) d.FOpenGeneration = 0;
    d.FCond.notify_all();
  }

private:
  // Lets a cancel wake this handle's waits; detached before returning.
  struct CancelScope {
    CancelScope(THidCancel *c, const std::shared_ptr<THidSimDevice> &dev) : Cancel(c) {
      if (!Cancel) return;
      std::weak_ptr<THidSimDevice> weak = dev;
      Cancel->Attach([weak] {
        if (auto d = weak.lock()) {
          std::lock_guard<std::mutex> lock(d->FMutex);
          d->FCond.notify_all();
        }
      });
    }
    ~CancelScope() {
      if (Cancel) Cancel->Detach();
    }
    THidCancel *Cancel;
  };

  bool AliveLocked() const {
    return !FClosed && FDev->FPlugged && FDev->FOpenGeneration == FGeneration;
  }

  std::shared_ptr<THidSimDevice> FDev;
  uint64_t FGeneration;
  bool FClosed = false;  // guarded by the device's lock
};

// ---------------------------------------------------------------------------
// THidCancel
// ---------------------------------------------------------------------------

void THidCancel::Cancel() {
  FCancelled.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(FMutex);
  if (FWaker) FWaker();
}

void THidCancel::Attach(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(FMutex);
  FWaker = std::move(waker);
}

void THidCancel::Detach() {
  std::lock_guard<std::mutex> lock(FMutex);
  FWaker = nullptr;
}

// ---------------------------------------------------------------------------
// THidSimDevice
// ---------------------------------------------------------------------------

THidSimDevice::THidSimDevice(uint16_t vendorId, uint16_t productId, uint16_t releaseBcd) {
  FAttributes.VendorID = vendorId;
  FAttributes.ProductID = productId;
  FAttributes.VersionNumber = releaseBcd;
}

THidSimDevice::~THidSimDevice() = default;

AnsiString THidSimDevice::Path() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPath;
}

void THidSimDevice::InputReport(const uint8_t *report, size_t length, uint32_t delayMs) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FPlugged || FOpenGeneration == 0) return;
  auto due = SteadyClock::now() + std::chrono::milliseconds(delayMs);
  if (FInterval > 0 || !FQueue.empty()) {
    const auto paced = FLastInputDue + std::chrono::milliseconds(FInterval);
    if (paced > due) due = paced;
  }
  FLastInputDue = due;
  FQueue.push_back({due, std::vector<uint8_t>(report, report + length)});
  // The driver keeps a fixed number of reports; the oldest go first.
  while (FQueue.size() > FInputBuffers) FQueue.pop_front();
  FCond.notify_all();
}

void THidSimDevice::SetReportInterval(uint32_t ms) {
  std::lock_guard<std::mutex> lock(FMutex);
  FInterval = ms;
  FCond.notify_all();
}

uint32_t THidSimDevice::ReportInterval() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FInterval;
}

void THidSimDevice::SetWriteStall(THidWriteStall stall) {
  std::lock_guard<std::mutex> lock(FMutex);
  FStall = stall;
  FCond.notify_all();
}

int THidSimDevice::WritesInProgress() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FWritesInProgress;
}

bool THidSimDevice::WaitWritesIdle(uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(FMutex);
  return FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FWritesInProgress == 0; });
}

int THidSimDevice::PendingInputReports() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<int>(FQueue.size());
}

bool THidSimDevice::WaitInputDrained(uint32_t timeoutMs, int atMost) const {
  std::unique_lock<std::mutex> lock(FMutex);
  return FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this, atMost] { return static_cast<int>(FQueue.size()) <= atMost; });
}

bool THidSimDevice::IsOpenByHost() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FOpenGeneration != 0;
}

bool THidSimDevice::IsPlugged() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPlugged;
}

namespace {
std::mutex gSimChangeMutex;
std::function<void()> gSimChangeHook;

// Tells the device watcher that the simulated devices changed, as the
// system tells it of real ones.
void SimDevicesChanged() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(gSimChangeMutex);
    hook = gSimChangeHook;
  }
  if (hook) hook();
}
}  // namespace

void SetHidSimChangeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(gSimChangeMutex);
  gSimChangeHook = std::move(hook);
}

void THidSimDevice::Unplug() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FPlugged = false;
    FOpenGeneration = 0;
    FQueue.clear();
    FCond.notify_all();
  }
  SimDevicesChanged();
}

void THidSimDevice::Replug() {
  AnsiString path = Path();
  HidSimPlug(shared_from_this(), path);
}

AnsiString HidSimPlug(const std::shared_ptr<THidSimDevice> &device, const AnsiString &path) {
  if (!device) return "";
  // Declared before the locks: the watcher hears of it once they are free.
  struct NotifyAfter {
    ~NotifyAfter() { SimDevicesChanged(); }
  } notify;
  std::lock_guard<std::mutex> lock(gSimMutex);
  AnsiString p = path;
  if (p.empty()) {
    std::lock_guard<std::mutex> dl(device->FMutex);
    p = device->FPath;
  }
  if (p.empty()) p = "sim-hid:" + IntToStr(++gSimCounter);
  // A path names one device: another one listed there leaves.
  for (auto it = gSim.begin(); it != gSim.end();) {
    if (it->Device == device || it->Path == p) {
      if (it->Device != device) {
        std::lock_guard<std::mutex> dl(it->Device->FMutex);
        it->Device->FPlugged = false;
        it->Device->FOpenGeneration = 0;
        it->Device->FCond.notify_all();
      }
      it = gSim.erase(it);
    } else {
      ++it;
    }
  }
  gSim.push_back({p, device});
  std::lock_guard<std::mutex> dl(device->FMutex);
  device->FPath = p;
  device->FPlugged = true;
  device->FCond.notify_all();
  return p;
}

void HidSimRemove(const AnsiString &path) {
  struct NotifyAfter {
    ~NotifyAfter() { SimDevicesChanged(); }
  } notify;
  std::lock_guard<std::mutex> lock(gSimMutex);
  for (auto it = gSim.begin(); it != gSim.end(); ++it)
    if (it->Path == path) {
      {
        std::lock_guard<std::mutex> dl(it->Device->FMutex);
        it->Device->FPlugged = false;
        it->Device->FOpenGeneration = 0;
        it->Device->FQueue.clear();
        it->Device->FCond.notify_all();
      }
      gSim.erase(it);
      return;
    }
}

// ---------------------------------------------------------------------------
// The common entry points
// ---------------------------------------------------------------------------

int HidConfiguredVendorId() {
  int v = gVendorId.load();
  if (v >= 0) return v;
  v = DefaultVendorId;
  if (const char *env = std::getenv("RIZU_USB_VENDOR_ID")) {
    char *end = nullptr;
    const long parsed = std::strtol(env, &end, 0);
    if (end && *end == 0 && parsed >= 0 && parsed <= 0xFFFF) v = static_cast<int>(parsed);
  }
  gVendorId.store(v);
  return v;
}

void SetHidConfiguredVendorId(int vendorId) { gVendorId.store(vendorId & 0xFFFF); }

std::vector<THidDeviceInfo> HidEnumerate() {
  std::vector<THidDeviceInfo> out;
  if (gUseReal.load()) out = EnumerateReal();
  std::lock_guard<std::mutex> lock(gSimMutex);
  for (const auto &e : gSim) {
    std::lock_guard<std::mutex> dl(e.Device->FMutex);
    if (!e.Device->FPlugged) continue;
    THidDeviceInfo info;
    info.Path = e.Path;
    info.Attributes = e.Device->FAttributes;
    info.Simulated = true;
    out.push_back(std::move(info));
  }
  return out;
}

std::shared_ptr<THidDevice> HidOpen(const AnsiString &path) {
  if (path.empty()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(gSimMutex);
    if (auto dev = FindSimLocked(path)) {
      std::lock_guard<std::mutex> dl(dev->FMutex);
      if (!dev->FPlugged || dev->FOpenGeneration != 0) return nullptr;
      const uint64_t gen = ++dev->FGenerations;
      dev->FOpenGeneration = gen;
      dev->FQueue.clear();
      dev->FInputBuffers = 32;
      dev->FLastInputDue = SteadyClock::time_point{};
      return std::make_shared<TSimHidHandle>(dev, gen);
    }
  }
  return OpenReal(path);
}

bool HidPathPresent(const AnsiString &path) {
  if (path.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(gSimMutex);
    if (auto dev = FindSimLocked(path)) {
      std::lock_guard<std::mutex> dl(dev->FMutex);
      return dev->FPlugged;
    }
  }
  if (!gUseReal.load()) return false;
  return ::access(path.c_str(), F_OK) == 0;
}

bool HidRealBackendAvailable() {
  std::lock_guard<std::mutex> lock(gHidapiMutex);
  return EnsureHidapiLocked();
}

void HidShutdown() {
  std::lock_guard<std::mutex> claims(gClaimMutex);
  if (!gClaimed.empty()) return;
  std::lock_guard<std::mutex> lock(gHidapiMutex);
  if (gHidapiTried && gHidapiOk) hid_exit();
  gHidapiTried = false;
  gHidapiOk = false;
}

void HidUseRealDevices(bool on) { gUseReal.store(on); }
bool HidUsingRealDevices() { return gUseReal.load(); }

bool HidDescriptorUsesReportIds(const uint8_t *d, size_t length) {
  size_t i = 0;
  while (i < length) {
    const uint8_t prefix = d[i];
    if (prefix == 0xFE) {  // long item: size, tag, data
      if (i + 1 >= length) break;
      i += 3 + d[i + 1];
      continue;
    }
    static const size_t sizes[4] = {0, 1, 2, 4};
    const size_t size = sizes[prefix & 3];
    if ((prefix & 0xFC) == 0x84) return true;  // global item Report ID
    i += 1 + size;
  }
  return false;
}
