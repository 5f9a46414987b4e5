// The byte pipe to the hardware: a serial COM port or a USB HID device
// (read and written by two worker threads), or an interface library bound
// by name. The protocols above see only Open, Close, Write, Read and the
// properties. Everything here runs on the GUI thread except the two
// worker threads.
#pragma once

#include "Classes.h"
#include "Hid.h"
#include "SerialPort.h"
#include "Threads.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Interface libraries
// ---------------------------------------------------------------------------

// The five entry points of an interface library. This system loads no
// library files: a name binds only to a library registered in-process
// under that name (case-insensitive), and only when all five are there.
struct TInterfaceLibrary {
  int32_t (*Connect)() = nullptr;  // product id, 0 for none
  void (*Disconnect)() = nullptr;
  int32_t (*Write)(const uint8_t *buffer, int32_t count) = nullptr;  // 0 = failure
  int32_t (*Read)(uint8_t *buffer, int32_t count) = nullptr;         // bytes copied
  void (*SetTxDDelay)(int32_t milliseconds) = nullptr;
};

void RegisterInterfaceLibrary(const AnsiString &name, const TInterfaceLibrary &library);
void UnregisterInterfaceLibrary(const AnsiString &name);

// The millisecond clock minus start is greater than timeout (wraps with
// the clock).
bool HasTimedOut(uint32_t start, int32_t timeout);

// Module start and end: make real HID devices usable (False when they
// cannot be: then only simulated devices open; COM ports are unaffected)
// and release them again.
bool InitHIDLibraries();
void FreeHIDLibraries();

// The port search shows the hourglass through this hook (the GUI installs
// it; True on, False off).
void SetBusyCursorHook(std::function<void(bool)> hook);

// ---------------------------------------------------------------------------
// HID report framing
// ---------------------------------------------------------------------------

constexpr int MaxReportData = 32;
constexpr int ReportBytes = MaxReportData + 1;
using THidReport = std::array<uint8_t, ReportBytes>;

// Cuts count bytes into reports of size data bytes: a raw report when at
// least size bytes remain and the next one is size or more, else a counted
// one (byte 1 the count, below size). A write of no bytes is one counted
// report with count 0.
std::vector<THidReport> FrameReports(const uint8_t *data, int count, int size);
// The data of a received report: returns their count and sets offset to
// the index of the first one.
int ReportData(const THidReport &report, int size, int &offset);

// Time limits of the HID link (milliseconds).
constexpr uint32_t ReportWriteTimeout = 500;  // one report write
constexpr uint32_t WriterGrace = 100;         // beyond it the writer is given up
constexpr uint32_t ReadWait = 10;             // Read waits this long for a report
constexpr uint32_t FlushDeadline = 1000;      // stale input is thrown away at most this long

// ---------------------------------------------------------------------------
// Worker threads
// ---------------------------------------------------------------------------

constexpr int RingSlots = 256;

// Keeps a read outstanding on the device and stores every complete input
// report in a ring of 256 slots (255 usable). The owner takes reports
// from the ring; each index is written by one side only.
class TUSBReadThread final : public TThread {
public:
  TUSBReadThread(std::shared_ptr<THidDevice> device, std::shared_ptr<TAutoResetEvent> ownerReadEvent,
                 int inReportSize);
  ~TUSBReadThread() override;

  // Owner side.
  bool IsEmpty() const;
  bool Take(THidReport &report);
  void Discard();
  int ReadIndex() const { return FReadIndex.load(std::memory_order_acquire); }
  int WriteIndex() const { return FWriteIndex.load(std::memory_order_acquire); }
  // The handle failed (the device went away, perhaps to come back under
  // the same path): nothing more arrives through it.
  bool Failed() const { return FFailed.load(std::memory_order_acquire); }
  // Times the ring was found full: the owner did not take reports as fast
  // as they came, and the device's own queue may have dropped some since.
  int Overruns() const { return FOverruns.load(std::memory_order_relaxed); }

protected:
  void Execute() override;
  void TerminatedSet() override { FOwnEvent.SetEvent(); }

private:
  std::shared_ptr<THidDevice> FDevice;
  THidCancel FCancel;
  TAutoResetEvent FOwnEvent;
  std::shared_ptr<TAutoResetEvent> FOwnerEvent;
  int FInReportSize;
  std::atomic<int32_t> FReadIndex{0};
  std::atomic<int32_t> FWriteIndex{0};
  std::atomic<bool> FFailed{false};
  std::atomic<int> FOverruns{0};
  THidReport FRing[RingSlots] = {};
};

// Writes one report at a time with a 500 ms limit. A write that does not
// complete ends the thread after it signalled its owner. The thread keeps
// what it uses (device, events, buffer) itself, so that a writer given up
// by its owner never touches the transport again.
class TUSBWriteThread final : public TThread {
public:
  TUSBWriteThread(std::shared_ptr<THidDevice> device, std::shared_ptr<TAutoResetEvent> ownerWriteEvent,
                  int outReportSize);
  ~TUSBWriteThread() override;

  // Owner side, only while the writer waits: hands over one report.
  void Post(const THidReport &report);
  // Ends the thread and cancels a write still running.
  void Abort();
  // The last write failed because the handle is dead (not a time-out).
  bool Failed() const { return FFailed.load(std::memory_order_acquire); }

protected:
  void Execute() override;
  void TerminatedSet() override { FOwnEvent.SetEvent(); }

private:
  std::shared_ptr<THidDevice> FDevice;
  THidCancel FCancel;
  TAutoResetEvent FOwnEvent;
  std::shared_ptr<TAutoResetEvent> FOwnerEvent;
  int FOutReportSize;
  std::atomic<bool> FPending{false};
  std::atomic<bool> FFailed{false};
  THidReport FBuffer = {};
};

// ---------------------------------------------------------------------------
// The transport
// ---------------------------------------------------------------------------

class TCustomUSBSerial : public TComponent {
  RIZU_CLASS(TCustomUSBSerial)
public:
  explicit TCustomUSBSerial(TComponent *owner);
  ~TCustomUSBSerial() override;

  // Opens the link; never raises. Success shows in IsOpen.
  virtual void Open();
  virtual void Close();
  // Open skips a HID interface for which this answers True.
  virtual bool PathInUse(const AnsiString &path);
  virtual void SetDLLName(const AnsiString &name);
  virtual void Write(const void *buffer, int count);
  // Copies at most count received bytes, at most one report's worth.
  virtual int Read(void *buffer, int count);
  virtual bool IsPresent();

  bool IsOpen() const;
  int GetConnectedPID() const;
  bool DeviceStillThere() const;
  bool IsInputPending() const;
  // Received bytes that a Read would return without waiting: the rest of
  // the current report or a report in the ring (a HID link); True on a
  // link whose Read returns at once anyway.
  bool InputAvailable() const;
  // Overruns of the input ring since the link was opened (a HID link).
  int InputOverruns() const;
  TAutoResetEvent *GetReadEvent() const { return FReadEvent.get(); }
  void SetTxDDelay(int milliseconds);
  int TxDDelay() const { return FTxDDelay; }

  // Throws away what was received and not read yet.
  void PurgeInput() { FlushStaleInput(); }

  // Waits up to timeoutMs for input on a link whose Read returns at once
  // (COM port, interface library); a HID Read waits by itself.
  void WaitForInput(uint32_t timeoutMs);
  bool ReadWaits() const { return FHid != nullptr && !FLibConnected; }

  // Runs for every device message that reaches the main window. A device
  // that a thread of its own opens and closes overrides it.
  virtual void DeviceChangeHook(uint32_t message, uintptr_t wParam);

  // A COM port that hung up (the far end closed, the adapter went away) is
  // closed, and a device-tree change is posted as for an unplugged USB
  // device. Until a port of the link opens again, this tries the link's
  // COM port, at most once a second; True when it opened, which posts a
  // device-tree change too.
  bool ReopenHungUpPort();
  bool HungUp() const { return FHungUp; }

  // Properties
  bool AutoPort() const { return FAutoPort; }
  void SetAutoPort(bool value);
  AnsiString CommPort() const { return FCommPort; }
  void SetCommPort(const AnsiString &name);
  bool USB() const { return FUSB; }
  void SetUSB(bool value);
  bool FullDuplex() const { return FFullDuplex; }
  void SetFullDuplex(bool value) { FFullDuplex = value; }
  bool UseThreads() const { return FUseThreads; }
  void SetUseThreads(bool value);
  AnsiString DLLName() const { return FDLLName; }
  int Baudrate() const { return FBaudrate; }
  void SetBaudrate(int value);
  int PID() const { return FPID; }
  void SetPID(int value);
  AnsiString DevicePath() const { return FDevicePath; }
  int DeviceVersion() const { return FDeviceVersion; }
  int InReportSize() const { return FInReportSize; }
  void SetInReportSize(int size);
  int OutReportSize() const { return FOutReportSize; }
  void SetOutReportSize(int size);
  int FlushSettleTime() const { return FFlushSettleTime; }
  void SetFlushSettleTime(int ms) { FFlushSettleTime = ms; }
  bool LibraryBound() const { return FLibLoaded; }
  bool LibraryConnected() const { return FLibConnected; }
  bool HasReadThread() const { return FReadThread != nullptr; }
  bool HasWriteThread() const { return FWriteThread != nullptr; }

  TNotifyEvent OnDevNodesChanged;

protected:
  // A constructor cannot reach a descendant's SetDLLName; a descendant
  // whose SetDLLName does more calls this in its constructor, so that the
  // name set by an ancestor's constructor takes its effect.
  void ReapplyDLLName();
  bool Designing() const { return (ComponentState() & csDesigning) != 0; }

private:
  void OpenCom();
  void OpenUsb();
  void FreeLibrary();
  void BindLibrary();
  void FlushStaleInput();
  void SendBytes(const uint8_t *data, int count);
  void SendReports(const uint8_t *data, int count);
  bool SendThroughWriter(const THidReport &report);
  void GiveUpWriter(bool stalled);
  void TakeNewReport();
  void PortSearch();
  // A handle that fails for good is dropped and the link opened afresh: a
  // device unplugged and plugged in again under the same path between two
  // looks of the device watcher comes back under a new handle.
  void ReopenAfterFailure();
  void HangUp();

  std::unique_ptr<TSerialPort> FPort;
  std::shared_ptr<THidDevice> FHid;
  bool FAutoPort = false;
  AnsiString FDevicePath;
  AnsiString FCommPort = "COMx";
  bool FUSB = false;
  int FOutReportSize = 8;
  int FInReportSize = 8;
  int FDeviceVersion = 0;
  bool FReadPending = false;
  bool FFullDuplex = false;
  bool FUseThreads = true;
  bool FLibConnected = false;
  int FLibPID = 0;
  int FFlushSettleTime = 0;
  int FTxDDelay = 0;
  int FBaudrate = 38400;
  int FPID = -1;
  int FInputCount = 0;
  int FInputPos = 0;
  THidReport FInputReport = {};
  std::shared_ptr<TAutoResetEvent> FReadEvent;
  std::shared_ptr<TAutoResetEvent> FWriteEvent;
  TUSBReadThread *FReadThread = nullptr;
  TUSBWriteThread *FWriteThread = nullptr;
  AnsiString FDLLName;
  bool FLibLoaded = false;
  TInterfaceLibrary FLib;
  int FHookId = 0;
  bool FHungUp = false;
  uint32_t FLastReopen = 0;
};

class TUSBSerial : public TCustomUSBSerial {
  RIZU_CLASS(TUSBSerial)
public:
  using TCustomUSBSerial::TCustomUSBSerial;
};

// The release number's four BCD digits read as a decimal number.
int BcdToDecimal(uint16_t bcd);
