#include "USBSerial.h"

#include "Clock.h"
#include "DeviceWatcher.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace {

std::mutex gLibMutex;
std::map<AnsiString, TInterfaceLibrary> gLibraries;  // by upper-case name

std::mutex gCursorMutex;
std::function<void(bool)> gBusyCursor;

void BusyCursor(bool on) {
  std::function<void(bool)> hook;
  {
    std::lock_guard<std::mutex> lock(gCursorMutex);
    hook = gBusyCursor;
  }
  if (hook) hook(on);
}

int ClampReportSize(int size) { return std::clamp(size, 2, MaxReportData); }

// Serial writes have no time-out of their own; a port that stops taking
// bytes is given up after twice the time the bytes need plus a second.
uint32_t SerialWriteLimit(int count, int baud) {
  const int64_t rate = baud > 0 ? baud : 9600;
  return static_cast<uint32_t>(std::min<int64_t>(1000 + 2 * int64_t(count) * 10 * 1000 / rate, 600000));
}

}  // namespace

void RegisterInterfaceLibrary(const AnsiString &name, const TInterfaceLibrary &library) {
  std::lock_guard<std::mutex> lock(gLibMutex);
  gLibraries[UpperCase(name)] = library;
}

void UnregisterInterfaceLibrary(const AnsiString &name) {
  std::lock_guard<std::mutex> lock(gLibMutex);
  gLibraries.erase(UpperCase(name));
}

bool HasTimedOut(uint32_t start, int32_t timeout) {
  const uint32_t elapsed = timeGetTime() - start;
  return static_cast<int64_t>(elapsed) > static_cast<int64_t>(timeout);
}

bool InitHIDLibraries() { return HidRealBackendAvailable(); }

void FreeHIDLibraries() { HidShutdown(); }

void SetBusyCursorHook(std::function<void(bool)> hook) {
  std::lock_guard<std::mutex> lock(gCursorMutex);
  gBusyCursor = std::move(hook);
}

int BcdToDecimal(uint16_t bcd) {
  return ((bcd >> 12) & 15) * 1000 + ((bcd >> 8) & 15) * 100 + ((bcd >> 4) & 15) * 10 + (bcd & 15);
}

// ---------------------------------------------------------------------------
// Framing
// ---------------------------------------------------------------------------

std::vector<THidReport> FrameReports(const uint8_t *data, int count, int size) {
  const int s = ClampReportSize(size);
  if (count < 0) count = 0;
  std::vector<THidReport> out;
  int pos = 0;
  do {
    THidReport r{};
    const int remaining = count - pos;
    if (remaining >= s && data[pos] >= s) {
      std::memcpy(&r[1], data + pos, static_cast<size_t>(s));
      pos += s;
    } else {
      const int n = std::min(remaining, s - 1);
      r[1] = static_cast<uint8_t>(n);
      if (n > 0) std::memcpy(&r[2], data + pos, static_cast<size_t>(n));
      pos += n;
    }
    out.push_back(r);
  } while (pos < count);
  return out;
}

int ReportData(const THidReport &report, int size, int &offset) {
  const int s = ClampReportSize(size);
  if (report[1] < s) {
    offset = 2;
    return report[1];
  }
  offset = 1;
  return s;
}

// ---------------------------------------------------------------------------
// TUSBReadThread
// ---------------------------------------------------------------------------

TUSBReadThread::TUSBReadThread(std::shared_ptr<THidDevice> device, std::shared_ptr<TAutoResetEvent> ownerReadEvent,
                               int inReportSize)
    : FDevice(std::move(device)), FOwnerEvent(std::move(ownerReadEvent)),
      FInReportSize(ClampReportSize(inReportSize)) {
  FOwnerEvent->ResetEvent();
  SetPriority(tpTimeCritical);
  Start();
}

TUSBReadThread::~TUSBReadThread() {
  Terminate();
  FCancel.Cancel();
  WaitFor(INFINITE);
}

void TUSBReadThread::Execute() {
  const int length = FInReportSize + 1;
  while (!Terminated()) {
    const int w = FWriteIndex.load(std::memory_order_relaxed);
    const int next = (w + 1) % RingSlots;
    if (next == FReadIndex.load(std::memory_order_acquire)) {
      // Ring full: look again in 10 ms (or at once when ending).
      FOverruns.fetch_add(1, std::memory_order_relaxed);
      FOwnEvent.WaitFor(10);
      continue;
    }
    int got = 0;
    const THidIo r = FDevice->Read(FRing[w].data(), length, got, INFINITE, &FCancel);
    if (Terminated()) break;
    if (r == THidIo::Ok) {
      // Only a whole report becomes a slot; a short or long one is dropped.
      if (got == length) {
        FWriteIndex.store(next, std::memory_order_release);
        FOwnerEvent->SetEvent();
      }
    } else if (r == THidIo::Failed) {
      // The device is gone: tell the owner, and wait until the transport
      // ends this thread.
      FFailed.store(true, std::memory_order_release);
      FOwnerEvent->SetEvent();
      FOwnEvent.WaitFor(INFINITE);
    }
  }
}

bool TUSBReadThread::IsEmpty() const {
  return FReadIndex.load(std::memory_order_relaxed) == FWriteIndex.load(std::memory_order_acquire);
}

bool TUSBReadThread::Take(THidReport &report) {
  const int r = FReadIndex.load(std::memory_order_relaxed);
  if (r == FWriteIndex.load(std::memory_order_acquire)) return false;
  report = FRing[r];
  FReadIndex.store((r + 1) % RingSlots, std::memory_order_release);
  return true;
}

void TUSBReadThread::Discard() {
  FReadIndex.store(FWriteIndex.load(std::memory_order_acquire), std::memory_order_release);
}

// ---------------------------------------------------------------------------
// TUSBWriteThread
// ---------------------------------------------------------------------------

TUSBWriteThread::TUSBWriteThread(std::shared_ptr<THidDevice> device, std::shared_ptr<TAutoResetEvent> ownerWriteEvent,
                                 int outReportSize)
    : FDevice(std::move(device)), FOwnerEvent(std::move(ownerWriteEvent)),
      FOutReportSize(ClampReportSize(outReportSize)) {
  FOwnerEvent->ResetEvent();
  Start();
}

TUSBWriteThread::~TUSBWriteThread() {
  Terminate();
  FPending.store(false, std::memory_order_release);
  FCancel.Cancel();
  WaitFor(INFINITE);
}

void TUSBWriteThread::Post(const THidReport &report) {
  FBuffer = report;
  FPending.store(true, std::memory_order_release);
  FOwnEvent.SetEvent();
}

void TUSBWriteThread::Abort() {
  Terminate();
  FCancel.Cancel();
}

void TUSBWriteThread::Execute() {
  while (!Terminated()) {
    FOwnEvent.WaitFor(INFINITE);
    if (Terminated()) break;
    if (!FPending.load(std::memory_order_acquire)) continue;
    const THidIo r = FDevice->Write(FBuffer.data(), FOutReportSize + 1, ReportWriteTimeout, &FCancel);
    // A write that did not complete ends the thread after this pass.
    if (r == THidIo::Failed) FFailed.store(true, std::memory_order_release);
    if (r != THidIo::Ok) Terminate();
    FPending.store(false, std::memory_order_release);
    FOwnerEvent->SetEvent();
  }
}

// ---------------------------------------------------------------------------
// TCustomUSBSerial
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TCustomUSBSerial,
                  TClassBuilder<TCustomUSBSerial>("TCustomUSBSerial", &TComponent::StaticClassInfo()).Build())

RIZU_DEFINE_CLASS(TUSBSerial,
                  TClassBuilder<TUSBSerial>("TUSBSerial", &TCustomUSBSerial::StaticClassInfo())
                      .Prop("AutoPort", TypeInfoBoolean(), &TUSBSerial::AutoPort, &TUSBSerial::SetAutoPort, 0)
                      .Prop("CommPort", TypeInfoAnsiString(), &TUSBSerial::CommPort, &TUSBSerial::SetCommPort)
                      .Prop("USB", TypeInfoBoolean(), &TUSBSerial::USB, &TUSBSerial::SetUSB, 0)
                      .Prop("FullDuplex", TypeInfoBoolean(), &TUSBSerial::FullDuplex, &TUSBSerial::SetFullDuplex, 0)
                      .Prop("UseThreads", TypeInfoBoolean(), &TUSBSerial::UseThreads, &TUSBSerial::SetUseThreads, 1)
                      .Prop("DLLName", TypeInfoAnsiString(), &TUSBSerial::DLLName, &TUSBSerial::SetDLLName)
                      .Prop("Baudrate", TypeInfoInteger(), &TUSBSerial::Baudrate, &TUSBSerial::SetBaudrate)
                      .Prop("PID", TypeInfoInteger(), &TUSBSerial::PID, &TUSBSerial::SetPID)
                      .Event("OnDevNodesChanged", static_cast<TNotifyEvent TUSBSerial::*>(&TUSBSerial::OnDevNodesChanged))
                      .Build())

TCustomUSBSerial::TCustomUSBSerial(TComponent *owner)
    : TComponent(owner), FReadEvent(std::make_shared<TAutoResetEvent>()),
      FWriteEvent(std::make_shared<TAutoResetEvent>()) {
  FHookId = InstallDeviceChangeHook([this](uint32_t message, uintptr_t wParam) { DeviceChangeHook(message, wParam); });
}

TCustomUSBSerial::~TCustomUSBSerial() {
  RemoveDeviceChangeHook(FHookId);
  TCustomUSBSerial::Close();
  FreeLibrary();
}

bool TCustomUSBSerial::IsOpen() const { return FPort != nullptr || FHid != nullptr || FLibConnected; }

bool TCustomUSBSerial::PathInUse(const AnsiString &) { return false; }

bool TCustomUSBSerial::IsPresent() { return IsOpen(); }

void TCustomUSBSerial::Open() {
  if (IsOpen() || Designing()) return;
  FLibConnected = false;
  FLibPID = 0;
  FDeviceVersion = 0;
  FInputCount = 0;
  FReadPending = false;
  if (FUSB)
    OpenUsb();
  else
    OpenCom();
  if (IsOpen()) FHungUp = false;
}

void TCustomUSBSerial::OpenCom() {
  FDevicePath = FCommPort.size() >= 5 ? "\\\\.\\" + FCommPort : FCommPort;
  std::unique_ptr<TSerialPort> port = TSerialPort::Open(ComPortDevice(FDevicePath));
  if (!port) return;
  if (!port->ReadSettings()) return;  // no serial port: closed again
  // 8N1, DTR on, RTS off, reads that return at once. The port stays open
  // even when the line settings fail.
  port->Configure(FBaudrate);
  FPort = std::move(port);
}

void TCustomUSBSerial::OpenUsb() {
  if (FLibLoaded) {
    FLibPID = FLib.Connect();
    FLibConnected = FLibPID != 0;
    if (FLibConnected) return;
  }
  const int vendor = HidConfiguredVendorId();
  for (const THidDeviceInfo &info : HidEnumerate()) {
    // Only devices of the configured vendor and product are opened at all.
    if (info.Attributes.VendorID != vendor || info.Attributes.ProductID != FPID) continue;
    FDevicePath = info.Path;
    if (PathInUse(FDevicePath)) FDevicePath.clear();
    if (FDevicePath.empty()) continue;
    std::shared_ptr<THidDevice> dev = HidOpen(FDevicePath);
    if (!dev) continue;
    const THidAttributes &attr = dev->Attributes();
    if (attr.VendorID != vendor || attr.ProductID != FPID) {
      dev->Close();
      continue;
    }
    FDeviceVersion = BcdToDecimal(attr.VersionNumber);
    if ((FPID == 0x1000 || FPID == 0x2000) && FDeviceVersion <= 103) {
      // Old devices want this string read once after opening.
      uint8_t buffer[20];
      dev->GetIndexedString(255, buffer, sizeof buffer);
    }
    dev->SetNumInputBuffers(128);
    FReadPending = false;
    FHid = std::move(dev);
    break;
  }
  if (!FHid) {
    FDevicePath.clear();
    return;
  }
  if (FUseThreads) {
    FReadThread = new TUSBReadThread(FHid, FReadEvent, FInReportSize);
    FWriteThread = new TUSBWriteThread(FHid, FWriteEvent, FOutReportSize);
  }
}

void TCustomUSBSerial::Close() {
  if (!IsOpen()) return;
  if (FLibConnected) {
    FLib.Disconnect();
    FLibConnected = false;
    FLibPID = 0;
  } else {
    // Reader first, then writer; their destructors cancel what is still
    // outstanding on the device before the memory it uses goes away.
    delete FReadThread;
    FReadThread = nullptr;
    delete FWriteThread;
    FWriteThread = nullptr;
    if (FHid) {
      FHid->Close();
      FHid.reset();
    }
    FPort.reset();
  }
  FDevicePath.clear();
  FInputCount = 0;
}

int TCustomUSBSerial::GetConnectedPID() const {
  if (!IsOpen() || !FUSB) return 0;
  return FLibConnected ? FLibPID : FPID;
}

bool TCustomUSBSerial::DeviceStillThere() const {
  if (!FHid || FLibConnected) return false;
  return HidPathPresent(FDevicePath);
}

bool TCustomUSBSerial::IsInputPending() const {
  return FHid && !FLibConnected && FReadThread && !FReadThread->IsEmpty();
}

bool TCustomUSBSerial::InputAvailable() const {
  if (!FHid || FLibConnected) return IsOpen();
  return FInputCount > 0 || IsInputPending();
}

int TCustomUSBSerial::InputOverruns() const {
  return FHid && !FLibConnected && FReadThread ? FReadThread->Overruns() : 0;
}

void TCustomUSBSerial::SetTxDDelay(int milliseconds) {
  FTxDDelay = milliseconds;
  if (FLibConnected) FLib.SetTxDDelay(milliseconds);
}

void TCustomUSBSerial::SetInReportSize(int size) { FInReportSize = ClampReportSize(size); }
void TCustomUSBSerial::SetOutReportSize(int size) { FOutReportSize = ClampReportSize(size); }

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

void TCustomUSBSerial::Write(const void *buffer, int count) {
  if (!IsOpen()) return;
  if (count < 0) count = 0;
  const auto *data = static_cast<const uint8_t *>(buffer);
  if (FLibConnected) {
    if (count > 0 && FLib.Write(data, count) == 0) Close();
    return;
  }
  // Stale input goes once per Write, also when the bytes go out one by one.
  FlushStaleInput();
  if (FTxDDelay > 0 && count >= 2) {
    for (int i = 0; i < count && IsOpen(); ++i) {
      if (i > 0) Sleep(static_cast<uint32_t>(FTxDDelay));
      SendBytes(data + i, 1);
    }
    return;
  }
  SendBytes(data, count);
}

void TCustomUSBSerial::FlushStaleInput() {
  if (FFullDuplex) return;
  if (FHid) {
    if (FInputCount > 0) {
      FInputCount = 0;
      if (FFlushSettleTime > 0) Sleep(static_cast<uint32_t>(FFlushSettleTime));
    }
    if (FReadThread) {
      // Until one pause passes without new input; a device that never
      // stops sending is given up on after the deadline.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FlushDeadline);
      while (IsInputPending()) {
        FReadThread->Discard();
        if (FFlushSettleTime > 0) Sleep(static_cast<uint32_t>(FFlushSettleTime));
        if (std::chrono::steady_clock::now() >= deadline) break;
      }
    } else {
      FHid->FlushQueue();
    }
  } else if (FPort) {
    FPort->PurgeInput();
  }
}

void TCustomUSBSerial::SendBytes(const uint8_t *data, int count) {
  if (FHid) {
    SendReports(data, count);
  } else if (FPort && count > 0) {
    FPort->Write(data, count, SerialWriteLimit(count, FBaudrate));
  }
}

void TCustomUSBSerial::SendReports(const uint8_t *data, int count) {
  const std::vector<THidReport> reports = FrameReports(data, count, FOutReportSize);
  for (const THidReport &report : reports) {
    if (!FHid) return;
    if (FWriteThread) {
      if (!SendThroughWriter(report)) return;
      continue;
    }
    const THidIo r = FHid->Write(report.data(), FOutReportSize + 1, ReportWriteTimeout);
    if (r != THidIo::Ok) {
      // The rest of this write is lost.
      if (r == THidIo::Failed)
        ReopenAfterFailure();
      else if (!DeviceStillThere())
        Close();
      return;
    }
  }
}

bool TCustomUSBSerial::SendThroughWriter(const THidReport &report) {
  FWriteThread->Post(report);
  const TWaitResult w = FWriteEvent->WaitFor(ReportWriteTimeout + WriterGrace);
  if (w == wrSignaled && !FWriteThread->Terminated()) return true;
  // The writer ended itself (its write did not complete in time, or the
  // handle died), or it hangs beyond its own limit: the rest of this write
  // is dropped.
  const bool dead = FWriteThread->Failed();
  GiveUpWriter(w != wrSignaled);
  if (dead)
    ReopenAfterFailure();
  else if (DeviceStillThere())
    FWriteThread = new TUSBWriteThread(FHid, FWriteEvent, FOutReportSize);
  else
    Close();
  return false;
}

void TCustomUSBSerial::GiveUpWriter(bool stalled) {
  TUSBWriteThread *writer = FWriteThread;
  FWriteThread = nullptr;
  writer->Abort();
  if (!stalled || writer->WaitFor(20)) {
    delete writer;
    return;
  }
  // Still inside the device: it frees itself once its write returns, and
  // signals an event that no longer is ours.
  writer->FreeWhenFinished();
  FWriteEvent = std::make_shared<TAutoResetEvent>();
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

void TCustomUSBSerial::TakeNewReport() {
  FInputCount = ReportData(FInputReport, FInReportSize, FInputPos);
}

int TCustomUSBSerial::Read(void *buffer, int count) {
  if (!IsOpen() || count <= 0) return 0;
  auto *out = static_cast<uint8_t *>(buffer);
  if (FLibConnected) {
    const int32_t n = FLib.Read(out, count);
    return std::clamp<int32_t>(n, 0, count);
  }
  if (FHid) {
    if (FInputCount == 0) {
      if (FReadThread) {
        if (FReadThread->IsEmpty()) FReadEvent->WaitFor(ReadWait);
        if (!FReadThread->Take(FInputReport)) {
          if (FReadThread->Failed()) ReopenAfterFailure();
          return 0;
        }
      } else {
        int got = 0;
        const int length = FInReportSize + 1;
        const THidIo r = FHid->Read(FInputReport.data(), length, got, ReadWait);
        if (r == THidIo::Failed) ReopenAfterFailure();
        if (r != THidIo::Ok || got != length) return 0;
      }
      TakeNewReport();
    }
    const int n = std::min(count, FInputCount);
    std::memcpy(out, FInputReport.data() + FInputPos, static_cast<size_t>(n));
    FInputPos += n;
    FInputCount -= n;
    return n;
  }
  if (FPort) {
    const int n = FPort->Read(out, count);
    if (FPort->HungUp()) HangUp();
    return n;
  }
  return 0;
}

// Once a second at most: a port that is not there costs an open per try.
constexpr int32_t kReopenInterval = 1000;

void TCustomUSBSerial::HangUp() {
  Close();
  FHungUp = true;
  FLastReopen = timeGetTime();
  PostDeviceChange();
}

bool TCustomUSBSerial::ReopenHungUpPort() {
  if (!FHungUp || IsOpen() || FUSB) return false;
  if (!HasTimedOut(FLastReopen, kReopenInterval)) return false;
  FLastReopen = timeGetTime();
  Open();
  if (!IsOpen()) return false;
  PostDeviceChange();
  return true;
}

void TCustomUSBSerial::ReopenAfterFailure() {
  if (!FHid || FLibConnected) return;
  Close();
  // Under its old path or another: whatever device of this product is
  // there now. Nothing there leaves the link closed, as an unplug does.
  if (FUSB) Open();
}

void TCustomUSBSerial::WaitForInput(uint32_t timeoutMs) {
  if (FPort)
    FPort->WaitForInput(timeoutMs);
  else if (FLibConnected)
    Sleep(1);  // a library has no way to wait; do not spin on it
}

// ---------------------------------------------------------------------------
// Property writers
// ---------------------------------------------------------------------------

void TCustomUSBSerial::SetCommPort(const AnsiString &name) {
  if (FAutoPort || name == FCommPort) return;
  Close();
  FCommPort = name;
  FUSB = SameText(name, "USB") || SameText(name, "COM0");
  Open();
}

void TCustomUSBSerial::SetUSB(bool value) {
  if (FAutoPort || value == FUSB) return;
  Close();
  FUSB = value;
  FCommPort = value ? "USB" : "";
  Open();
}

void TCustomUSBSerial::SetBaudrate(int value) {
  if (value == FBaudrate) return;
  if (FUSB) {
    FBaudrate = value;
    return;
  }
  Close();
  FBaudrate = value;
  Open();
}

void TCustomUSBSerial::SetUseThreads(bool value) {
  if (value == FUseThreads) return;
  if (!FUSB) {
    FUseThreads = value;
    return;
  }
  Close();
  FUseThreads = value;
  Open();
}

void TCustomUSBSerial::SetPID(int value) {
  if (value == FPID) return;
  if (!FUSB) {
    FPID = value;
    return;
  }
  Close();
  FPID = value;
  Open();
}

void TCustomUSBSerial::SetDLLName(const AnsiString &name) {
  if (name == FDLLName) return;
  if (FUSB) Close();
  FDLLName = name;
  FreeLibrary();
  BindLibrary();
  if (FUSB) Open();
}

void TCustomUSBSerial::ReapplyDLLName() {
  const AnsiString name = FDLLName;
  FDLLName.clear();
  SetDLLName(name);
}

void TCustomUSBSerial::FreeLibrary() {
  if (FLibConnected) Close();
  FLibLoaded = false;
  FLib = TInterfaceLibrary{};
}

void TCustomUSBSerial::BindLibrary() {
  if (FDLLName.empty()) return;
  TInterfaceLibrary lib;
  {
    std::lock_guard<std::mutex> lock(gLibMutex);
    auto it = gLibraries.find(UpperCase(FDLLName));
    if (it == gLibraries.end()) return;
    lib = it->second;
  }
  if (!lib.Connect || !lib.Disconnect || !lib.Write || !lib.Read || !lib.SetTxDDelay) return;
  FLib = lib;
  FLibLoaded = true;
}

void TCustomUSBSerial::SetAutoPort(bool value) {
  if (value && !FAutoPort)
    PortSearch();
  else
    FAutoPort = value;
}

void TCustomUSBSerial::PortSearch() {
  BusyCursor(true);
  const AnsiString remembered = FCommPort;
  SetCommPort("USB");
  if (!FLibConnected && !IsPresent()) {
    for (int i = 1; i <= 9; ++i) {
      SetCommPort("COM" + IntToStr(i));
      if (IsPresent()) break;
    }
  }
  // Nothing answered: the name comes back, the link stays closed.
  if (!IsOpen()) FCommPort = remembered;
  BusyCursor(false);
  FAutoPort = true;
}

// ---------------------------------------------------------------------------
// Device-tree changes
// ---------------------------------------------------------------------------

void TCustomUSBSerial::DeviceChangeHook(uint32_t message, uintptr_t wParam) {
  if (message != WM_DEVICECHANGE || wParam != DBT_DEVNODES_CHANGED) return;
  if (FUSB && IsOpen() && !FLibConnected && !DeviceStillThere()) Close();
  if (FUSB && !IsOpen()) Open();
  if (FLibConnected) FLibPID = FLib.Connect();
  if (OnDevNodesChanged) OnDevNodesChanged(this);
}
