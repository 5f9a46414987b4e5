// HID devices: real ones through hidapi (hidraw), and simulated ones that
// the software apparatus plugs in. Both are listed and opened the same way.
//
// Reports are moved whole, report id byte first. On hidraw a device whose
// reports carry no id delivers its input reports without the id byte; the
// layer puts the id 0 back in front, so that every report read here starts
// with its report id.
#pragma once

#include "SysUtils.h"
#include "Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <mutex>
#include <vector>

// The USB vendor id under which the maker's devices appear. A setting:
// RIZU_USB_VENDOR_ID (decimal or 0x-hex) overrides the built-in value.
int HidConfiguredVendorId();
void SetHidConfiguredVendorId(int vendorId);

struct THidAttributes {
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  uint16_t VersionNumber = 0;  // release number, BCD
};

struct THidDeviceInfo {
  AnsiString Path;
  THidAttributes Attributes;
  bool Simulated = false;
};

enum class THidIo { Ok, Timeout, Cancelled, Failed };

// Cancels the waits of one thread's reads and writes. Once cancelled it
// stays cancelled; a thread that wants to go on takes a new one.
class THidCancel {
public:
  void Cancel();
  bool IsCancelled() const { return FCancelled.load(std::memory_order_acquire); }

  // For the backends: a waker runs when Cancel is called while it is set.
  void Attach(std::function<void()> waker);
  void Detach();

private:
  std::atomic<bool> FCancelled{false};
  std::mutex FMutex;
  std::function<void()> FWaker;
};

// An open HID device. Opening is exclusive: a path that is open already
// cannot be opened a second time (as with a sharing violation).
class THidDevice {
public:
  virtual ~THidDevice() = default;
  const AnsiString &Path() const { return FPath; }
  const THidAttributes &Attributes() const { return FAttributes; }

  // Waits up to timeoutMs (INFINITE: without limit) for the next input
  // report. At most length bytes are copied, report id first; got is the
  // report's full length, which may differ from length (a short or long
  // report is the caller's to reject). Failed: the device is gone or was
  // closed; a later call fails as well.
  virtual THidIo Read(uint8_t *report, int length, int &got, uint32_t timeoutMs,
                      THidCancel *cancel = nullptr) = 0;
  // Writes one output report (report id first) and waits up to timeoutMs
  // for it to complete. Ok only when the whole report went out.
  virtual THidIo Write(const uint8_t *report, int length, uint32_t timeoutMs,
                       THidCancel *cancel = nullptr) = 0;
  // Throws away the input reports queued for this handle.
  virtual void FlushQueue() = 0;
  virtual bool SetNumInputBuffers(int count) = 0;
  // Reads string descriptor index into buffer (UTF-16LE bytes, at most
  // length bytes); False when the device has none.
  virtual bool GetIndexedString(int index, uint8_t *buffer, int length) = 0;
  // Ends the handle: the path can be opened again at once, every later
  // call fails. I/O still running on other threads ends as soon as the
  // backend lets it; the object itself lives until its last owner drops it.
  virtual void Close() = 0;

protected:
  AnsiString FPath;
  THidAttributes FAttributes;
};

// HID devices present now: the real ones (unless switched off) followed by
// the plugged simulated ones.
std::vector<THidDeviceInfo> HidEnumerate();
// Opens a listed path; nullptr when it is not there, is open already or
// the system refuses it.
std::shared_ptr<THidDevice> HidOpen(const AnsiString &path);
// The device under path is still there (open or not).
bool HidPathPresent(const AnsiString &path);
// hidapi could be initialised (real devices can be used).
bool HidRealBackendAvailable();
// Releases hidapi at program end (only while no real device is open).
void HidShutdown();
// Tests switch the real devices off so that only simulated ones are seen.
void HidUseRealDevices(bool on);
bool HidUsingRealDevices();

// Does a HID report descriptor declare report ids? (Then hidraw delivers
// the id itself and none is restored.)
bool HidDescriptorUsesReportIds(const uint8_t *descriptor, size_t length);

// ---------------------------------------------------------------------------
// Simulated devices
// ---------------------------------------------------------------------------

// How a simulated device treats the host's writes.
enum class THidWriteStall {
  None,
  Timeout,  // each write waits until its time-out (or a cancel) and fails
  Hang      // each write hangs, deaf to time-outs and cancels, until lifted
};

class TSimHidHandle;

// The device side of a simulated HID device. The software apparatus
// derives from it, receives the host's output reports in OutputReport and
// answers with InputReport. Reports are paced like an interrupt endpoint:
// in each direction one report per ReportInterval.
class THidSimDevice : public std::enable_shared_from_this<THidSimDevice> {
public:
  THidSimDevice(uint16_t vendorId, uint16_t productId, uint16_t releaseBcd);
  virtual ~THidSimDevice();
  THidSimDevice(const THidSimDevice &) = delete;
  THidSimDevice &operator=(const THidSimDevice &) = delete;

  const THidAttributes &Attributes() const { return FAttributes; }
  // Path while plugged (or last plugged), empty before.
  AnsiString Path() const;

  // Queues one input report (report id first) for the open handle; with
  // no handle open it is lost. delayMs holds it back at least that long.
  void InputReport(const uint8_t *report, size_t length, uint32_t delayMs = 0);
  void InputReport(const std::vector<uint8_t> &report, uint32_t delayMs = 0) {
    InputReport(report.data(), report.size(), delayMs);
  }
  // Milliseconds between two reports of one direction; 0 for no pacing.
  void SetReportInterval(uint32_t ms);
  uint32_t ReportInterval() const;
  void SetWriteStall(THidWriteStall stall);
  // Host writes now waiting inside the device.
  int WritesInProgress() const;
  bool WaitWritesIdle(uint32_t timeoutMs) const;
  // Input reports queued and not yet read by the host.
  int PendingInputReports() const;
  // Waits until at most atMost input reports are queued.
  bool WaitInputDrained(uint32_t timeoutMs, int atMost = 0) const;
  bool IsOpenByHost() const;
  bool IsPlugged() const;

  // Takes the device off the bus: open handles fail from now on.
  void Unplug();
  // Puts it back under the same path.
  void Replug();

protected:
  // One output report written by the host (report id first). Runs on the
  // writing thread, outside the device's locks; it may call InputReport.
  virtual void OutputReport(const uint8_t *report, size_t length) = 0;
  // String descriptors for GetIndexedString; none by default.
  virtual bool IndexedString(int index, std::vector<uint8_t> &utf16le) { return false; }

private:
  friend class TSimHidHandle;
  friend AnsiString HidSimPlug(const std::shared_ptr<THidSimDevice> &device, const AnsiString &path);
  friend void HidSimRemove(const AnsiString &path);
  friend std::vector<THidDeviceInfo> HidEnumerate();
  friend std::shared_ptr<THidDevice> HidOpen(const AnsiString &path);
  friend bool HidPathPresent(const AnsiString &path);
  struct Pending {
    std::chrono::steady_clock::time_point Due;
    std::vector<uint8_t> Bytes;
  };
  THidAttributes FAttributes;
  mutable std::mutex FMutex;
  mutable std::condition_variable FCond;
  AnsiString FPath;
  bool FPlugged = false;
  uint64_t FOpenGeneration = 0;  // generation of the open handle, 0: none
  uint64_t FGenerations = 0;
  std::deque<Pending> FQueue;
  size_t FInputBuffers = 32;
  uint32_t FInterval = 0;
  std::chrono::steady_clock::time_point FLastInputDue{};
  std::chrono::steady_clock::time_point FNextOutputSlot{};
  THidWriteStall FStall = THidWriteStall::None;
  int FWritesInProgress = 0;
};

// Lists the device under path (a new "sim-hid:N" path when empty) and
// returns the path. A device is plugged under one path at a time.
AnsiString HidSimPlug(const std::shared_ptr<THidSimDevice> &device, const AnsiString &path = "");
// Unlists it for good (tests tidy up with it).
void HidSimRemove(const AnsiString &path);
// Runs after every plug, replug, unplug and removal of a simulated device,
// on the thread that did it, outside the devices' locks: the device
// watcher hears of simulated devices as it hears of real ones.
void SetHidSimChangeHook(std::function<void()> hook);

// Plugs a device in for the life of the object and takes it out again.
class THidSimPlug {
public:
  explicit THidSimPlug(std::shared_ptr<THidSimDevice> device, const AnsiString &path = "")
      : FDevice(std::move(device)), FPath(HidSimPlug(FDevice, path)) {}
  ~THidSimPlug() { HidSimRemove(FDevice->Path()); }
  THidSimPlug(const THidSimPlug &) = delete;
  THidSimPlug &operator=(const THidSimPlug &) = delete;
  const AnsiString &Path() const { return FPath; }

private:
  std::shared_ptr<THidSimDevice> FDevice;
  AnsiString FPath;
};
