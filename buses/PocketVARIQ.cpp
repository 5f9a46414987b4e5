// The Pocket bus and its box threads: hand-over, the threads' life and
// main loop, the device's command framing and its read-out at start.
#include "PocketVARIQ.h"

#include "Clock.h"
#include "NetworkVARIQ.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Wire helpers
// ---------------------------------------------------------------------------

namespace Pocket {

std::vector<uint8_t> Unstuff(const uint8_t *frame, int count) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    out.push_back(frame[i]);
    if (frame[i] == BusEsc && i + 1 < count && frame[i + 1] == BusEsc) ++i;
  }
  return out;
}

std::vector<uint8_t> RequestOfFrame(const std::vector<uint8_t> &frame) {
  if (frame.size() <= 2) return {};
  const size_t n = std::min<size_t>(frame.size() - 2, RequestSize);
  return {frame.begin() + 2, frame.begin() + 2 + static_cast<long>(n)};
}

int GetByteAt(const uint8_t *b, int length, int pos) { return pos >= 0 && pos < length ? b[pos] : 0; }

int GetWordAt(const uint8_t *b, int length, int pos) {
  return (GetByteAt(b, length, pos) << 8) | GetByteAt(b, length, pos + 1);
}

int GetInt16At(const uint8_t *b, int length, int pos) {
  return static_cast<int16_t>(static_cast<uint16_t>(GetWordAt(b, length, pos)));
}

int32_t GetLongAt(const uint8_t *b, int length, int pos) {
  const uint32_t v = (uint32_t(GetWordAt(b, length, pos)) << 16) | uint32_t(GetWordAt(b, length, pos + 2));
  return static_cast<int32_t>(v);
}

int InputSelector(int range) {
  int base;
  switch (range & ~0x87) {
    case 0x00: base = 0x10; break;
    case 0x10: case 0x410: base = 0x38; break;
    case 0x20: base = 0x18; break;
    case 0x28: case 0x428: base = 0x08; break;
    case 0x40: case 0x440: base = 0x20; break;
    case 0x48: case 0x448: base = 0x10; break;
    case 0x60: case 0x460: base = 0x28; break;
    case 0x68: case 0x468: base = 0x18; break;
    default: base = 0x00; break;  // 0x08, 0x408 and any other
  }
  return ((base + (range & 7)) ^ 7) & 0xFF;
}

namespace {
constexpr int RatioX[9] = {0, 1292, 3776, 5800, 7674, 8542, 9314, 9706, 10000};
constexpr int RatioY[9] = {0, 1131, 3307, 5438, 7547, 8511, 9300, 9700, 10000};
constexpr int ScaleX[29] = {0,    144,  324,  556,  837,  1184, 1586, 2054, 2572, 3144,
                            3744, 4368, 4989, 5595, 6172, 6714, 7208, 7654, 8050, 8399,
                            8702, 8964, 9190, 9384, 9549, 9690, 9810, 9913, 10000};

// The first table point above x, or 0 when x is below the first point or
// at or above the last.
int SegmentOf(const int *xs, int n, int x) {
  if (x < xs[0]) return 0;
  for (int k = 1; k < n; ++k)
    if (x < xs[k]) return k;
  return 0;
}
}  // namespace

int MapRatio(int x) {
  const int k = SegmentOf(RatioX, 9, x);
  if (k == 0) return -10000;
  return RatioY[k - 1] + static_cast<int>(int64_t(RatioY[k] - RatioY[k - 1]) * (x - RatioX[k - 1]) /
                                          (RatioX[k] - RatioX[k - 1]));
}

int MapScale(int x) {
  const int k = SegmentOf(ScaleX, 29, x);
  if (k == 0) return -10000;
  return 500 * (k - 1) - 4000 + static_cast<int>(int64_t(500) * (x - ScaleX[k - 1]) / (ScaleX[k] - ScaleX[k - 1]));
}

}  // namespace Pocket

using namespace Pocket;

// ---------------------------------------------------------------------------
// TPocketUSB
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TPocketUSB, TClassBuilder<TPocketUSB>("TPocketUSB", &TUSBSerial::StaticClassInfo()).Build())

TPocketUSB::TPocketUSB(TPocketVARIQ *thread) : TUSBSerial(nullptr), FThread(thread) {
  SetPID(Pocket::PID);
  SetOutReportSize(8);
  SetInReportSize(DeviceReport);
  // Stream reports are data, never stale answers (answers pair with their
  // command by its sequence number): a write must not throw them away.
  SetFullDuplex(true);
}

bool TPocketUSB::PathInUse(const AnsiString &path) {
  if (FThread->FBus->PathInUse(FThread->FBox, path)) return true;
  // A device taken afresh is read out again before its next request.
  FThread->FInitialised = false;
  return false;
}

void TPocketUSB::Write(const void *buffer, int count) {
  FThread->FBus->Trace("OXX:", static_cast<const uint8_t *>(buffer), count);
  TUSBSerial::Write(buffer, count);
}

int TPocketUSB::Read(void *buffer, int count) {
  const int n = TUSBSerial::Read(buffer, count);
  if (n > 0) FThread->FBus->Trace("IXX:", static_cast<const uint8_t *>(buffer), n);
  return n;
}

void TPocketUSB::DeviceChangeHook(uint32_t, uintptr_t) {}

// ---------------------------------------------------------------------------
// TPocketVARIQ: life and hand-over
// ---------------------------------------------------------------------------

TPocketVARIQ::TPocketVARIQ(TPocketVARIQs *bus, int box) : TPocketVARIQ(bus, box, false) {}

TPocketVARIQ::TPocketVARIQ(TPocketVARIQs *bus, int box, bool network)
    : FNetwork(network), FBus(bus), FBox(box),
      FDevice(network ? std::make_unique<TNetworkUSB>(this) : std::make_unique<TPocketUSB>(this)),
      FWake(FDevice->GetReadEvent()) {
  SetPriority(tpHigher);
  SeedRandom();
}

void TPocketVARIQ::SeedRandom() {
  const std::optional<uint32_t> seed = RandomSeed();
  FRandom.seed(seed ? *seed + static_cast<uint32_t>(FBox) : static_cast<uint32_t>(timeGetTime()) * 2654435761u + FBox);
}

TPocketVARIQ::~TPocketVARIQ() {
  Stop();
  FDevice.reset();
}

void TPocketVARIQ::Stop() {
  if (!Started()) return;
  Terminate();
  WaitFor(INFINITE);
}

void TPocketVARIQ::Wake() { FWake->SetEvent(); }

bool TPocketVARIQ::WaitOpened(uint32_t timeoutMs) { return FOpenedEvent.WaitFor(timeoutMs) == wrSignaled; }

bool TPocketVARIQ::Post(uint32_t tag, const uint8_t *request, int length, bool wantReply) {
  {
    std::lock_guard<std::mutex> lock(FSlotMutex);
    if (FSlotClosed) return false;
    FSlotLength = std::clamp(length, 0, RequestSize);
    if (FSlotLength > 0) std::memcpy(FSlot, request, static_cast<size_t>(FSlotLength));
    FSlotTag = tag;
    FSlotWantReply = wantReply;
    FSlotPending = true;
  }
  Wake();
  return true;
}

bool TPocketVARIQ::RequestPending() const {
  std::lock_guard<std::mutex> lock(FSlotMutex);
  return FSlotPending;
}

bool TPocketVARIQ::TakeRequest() {
  std::lock_guard<std::mutex> lock(FSlotMutex);
  if (!FSlotPending) return false;
  FSlotPending = false;
  FRequestLength = FSlotLength;
  std::memcpy(FRequest, FSlot, sizeof FRequest);
  FTag = FSlotTag;
  FWantReply = FSlotWantReply;
  FReplyDataLength = 0;
  FAnswered = false;
  return true;
}

void TPocketVARIQ::SyncHeldPath() {
  const AnsiString path = FDevice->IsOpen() ? FDevice->DevicePath() : AnsiString();
  if (path == FHeldPath) return;
  FHeldPath = path;
  FBus->SetHeldPath(FBox, path);
}

void TPocketVARIQ::EndSession() {
  // What was given to this box and not answered fails now, cleanly.
  {
    std::lock_guard<std::mutex> lock(FSlotMutex);
    FSlotClosed = true;
    if (FSlotPending) {
      FSlotPending = false;
      if (FSlotWantReply) FBus->PostReply(FSlotTag, 0, nullptr, 0);
    }
  }
  FOpen.store(false, std::memory_order_release);
  FConnectedPID.store(0, std::memory_order_release);
  FDevice->Close();
  SyncHeldPath();
  FBus->SetBoxSyncLines(FBox, 15);
}

void TPocketVARIQ::Execute() {
  FDevice->SetUSB(true);  // opens the device
  SyncHeldPath();
  const bool open = FDevice->IsOpen();
  FConnectedPID.store(open ? FDevice->GetConnectedPID() : 0, std::memory_order_release);
  FOpen.store(open, std::memory_order_release);
  FOpenedEvent.SetEvent();
  FBus->SetBoxSyncLines(FBox, 15);

  FReadyEvent.SetEvent();
  while (!Terminated() && FDevice->IsOpen()) {
    // The slot is looked at before every wait: a request whose wake-up a
    // device read took meanwhile is not left lying.
    if (!RequestPending() && !FDevice->InputAvailable()) {
      FWake->WaitFor(INFINITE);
      if (Terminated()) break;
      if (!RequestPending() && !FDevice->InputAvailable()) {
        // Woken without work: the device's reader may have failed. A read
        // finds out (and reopens the device when it is back already).
        uint8_t report[DeviceReport];
        const int n = FDevice->Read(report, DeviceReport);
        if (n > 0) HandleReport(report, n);
        SyncHeldPath();
        continue;
      }
    }
    if (!FInitialised) InitialiseDevice();
    PollDevice();
    if (TakeRequest()) {
      Dispatch();
      // A request whose device went away meanwhile fails at once.
      if (!FDevice->IsOpen()) Answer(0);
      FAnswered = true;
      PollDevice();
      FReadyEvent.SetEvent();
    }
    SyncHeldPath();
  }
  EndSession();
}

// ---------------------------------------------------------------------------
// Replies
// ---------------------------------------------------------------------------

void TPocketVARIQ::Answer(int status) {
  if (FAnswered) return;
  FAnswered = true;
  FReplyStatus = status;
  if (FWantReply) FBus->PostReply(FTag, status, FReplyData, FReplyDataLength);
}

void TPocketVARIQ::AddReplyBytes(int64_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    // The emulations never need more than the buffer holds; more is cut.
    if (FReplyDataLength >= ReplySize - 1) return;
    FReplyData[FReplyDataLength++] = static_cast<uint8_t>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
  }
}

// ---------------------------------------------------------------------------
// Device exchange
// ---------------------------------------------------------------------------

namespace {
constexpr uint32_t DeviceReplyWait = 50;
}  // namespace

void TPocketVARIQ::SendDeviceCommand(uint8_t code, const std::vector<uint8_t> &data) {
  FRecordingFlag = false;
  FSequence = (FSequence + 1) % 16;
  FLastCommand = code + FSequence;
  FLastTime = timeGetTime();
  std::vector<uint8_t> message;
  message.reserve(data.size() + 1);
  message.push_back(static_cast<uint8_t>(FLastCommand));
  message.insert(message.end(), data.begin(), data.end());
  FDevice->Write(message.data(), static_cast<int>(message.size()));
}

int TPocketVARIQ::ReceiveDeviceReply(uint8_t *buffer) {
  const uint32_t start = timeGetTime();
  while (FDevice->IsOpen() && !Terminated() && !HasTimedOut(start, DeviceReplyWait)) {
    const int n = FDevice->Read(buffer, DeviceReport);
    if (n > 0 && buffer[0] == FLastCommand) return n;
  }
  return 0;
}

void TPocketVARIQ::SetOutputLines(int lines) {
  const uint8_t message[3] = {DevLines, 0x00, static_cast<uint8_t>(~lines & 7)};
  FDevice->Write(message, 3);
}

int TPocketVARIQ::ReadInfo(int address, uint8_t *buffer) {
  SendDeviceCommand(DevInfo, {static_cast<uint8_t>(address & 0xFF)});
  return ReceiveDeviceReply(buffer);
}

bool TPocketVARIQ::WriteInfo(int address, int32_t value, int count) {
  std::vector<uint8_t> data = {static_cast<uint8_t>(address & 0xFF)};
  for (int i = count - 1; i >= 0; --i) data.push_back(static_cast<uint8_t>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
  SendDeviceCommand(DevInfo, data);
  uint8_t reply[DeviceReport];
  return ReceiveDeviceReply(reply) > 0;
}

// ---------------------------------------------------------------------------
// Read-out at start and polling
// ---------------------------------------------------------------------------

void TPocketVARIQ::InitialiseDevice() {
  uint8_t reply[DeviceReport];
  // Counter, serial and the eight offsets (21 bytes after the command
  // byte), on the Network model four offsets and no block at 0x20.
  if (FNetwork) {
    if (ReadInfo(0, reply) < 14) return;
  } else if (ReadInfo(0, reply) < 22) {
    return;
  }
  SeedRandom();
  FInfoByte = ~reply[1] & 0xFF;
  FSensorSerial = GetLongAt(reply, 22, 2);
  for (int i = 0; i < (FNetwork ? 4 : 8); ++i) FOffsetTable[i] = GetInt16At(reply, 22, 6 + 2 * i);
  if (!FNetwork) {
    const int n = ReadInfo(0x20, reply);
    if (n >= 17)
      for (int i = 0; i < 4; ++i) FSensorConstants[i] = GetLongAt(reply, n, 1 + 4 * i);
  }
  FDoneFlag = false;
  ResetMeasuringState();
  TakeSample({1, static_cast<uint8_t>(Selector(FRangeA))});
  FInitialised = true;
  // The sensor automations run once here.
  RunAutomations();
}

void TPocketVARIQ::ResetMeasuringState() {
  for (int32_t &k : FEepromConstants) k = -1;
  FRangeA = FRangeB = 0x408;
  FAverageTime = 100;
  FElapsed = 0;
  const int offset = OffsetOf(0x408);
  for (int i = 0; i < 8; ++i) {
    FOffset[i] = offset;
    FValue[i] = FPrevValue[i] = FState[i] = 0;
    FHasValue[i] = false;
  }
  ResetWindow(1);
  FSensorCode = -1;
  FConnector = FPrevConnector = 0;
  FSensorMemoryWord = 0;
  FBus->SetBoxSyncLines(FBox, 15);
  for (int32_t &a : FAux) a = 0;
  FLineRegA = FLineRegB = 0;
  FShiftOutDone = false;
  FH1 = FH2 = FT1 = FT2 = 0;
  FTimesValid = false;
}

// ---------------------------------------------------------------------------
// TPocketVARIQs
// ---------------------------------------------------------------------------

TPocketVARIQs::TPocketVARIQs(bool network) : FNetwork(network) {
  for (auto &lines : FSyncLines) lines.store(15);
  for (int box = 1; box <= 8; ++box) StartBox(box);
  SetBusActive(true);
}

TPocketVARIQs::~TPocketVARIQs() {
  SetBusActive(false);
  for (int box = 8; box >= 1; --box) FBoxes[box].reset();
}

void TPocketVARIQs::StartBox(int box) {
  FBoxes[box].reset();
  if (FNetwork)
    FBoxes[box] = std::make_unique<TNetworkVARIQ>(this, box);
  else
    FBoxes[box] = std::make_unique<TPocketVARIQ>(this, box);
  FBoxes[box]->Start();
  // In box order, so that box 1 takes the first free interface.
  FBoxes[box]->WaitOpened(OpenWait);
}

bool TPocketVARIQs::BoxOpen(int box) const {
  const TPocketVARIQ *b = BoxThread(box);
  return b && b->DeviceOpen();
}

void TPocketVARIQs::Reconnect() {
  if (!BusActive()) return;
  for (int box = 1; box <= 8; ++box)
    if (!BoxOpen(box)) StartBox(box);
}

int TPocketVARIQs::GetPID() {
  if (!BusActive() || !FBoxes[1]) return 0;
  return FBoxes[1]->ConnectedPID();
}

int TPocketVARIQs::SyncLines() const {
  if (!BusActive()) return 15;
  int lines = 15;
  for (int box = 1; box <= 8; ++box) lines &= FSyncLines[box].load(std::memory_order_relaxed);
  return lines;
}

bool TPocketVARIQs::PathInUse(int box, const AnsiString &path) {
  std::lock_guard<std::mutex> lock(FPathMutex);
  for (int other = 1; other <= 8; ++other)
    if (other != box && FHeldPaths[other] == path) return true;
  return false;
}

void TPocketVARIQs::SetHeldPath(int box, const AnsiString &path) {
  std::lock_guard<std::mutex> lock(FPathMutex);
  FHeldPaths[box] = path;
}

void TPocketVARIQs::PostReply(uint32_t tag, int status, const uint8_t *data, int count) {
  {
    std::lock_guard<std::mutex> lock(FReplyMutex);
    // Only the request in progress takes a reply, and only its first.
    if (tag != FTag || FRepliedTag == tag) return;
    FRepliedTag = tag;
    count = std::clamp(count, 0, ReplySize - 1);
    FReply[0] = static_cast<uint8_t>(status);
    if (count > 0) std::memcpy(FReply + 1, data, static_cast<size_t>(count));
    FReplyLength = count + 1;
    FReplyReady = true;
  }
  FReplyEvent.SetEvent();
}

int TPocketVARIQs::Write(const uint8_t *buffer, int count) {
  if (!BusActive()) return 0;
  TDebugVARIQs::Write(buffer, count);
  uint32_t tag;
  {
    std::lock_guard<std::mutex> lock(FReplyMutex);
    tag = ++FTag;
    FReplyReady = false;
  }
  FReplyEvent.ResetEvent();
  FReplyRemaining = 0;
  const std::vector<uint8_t> frame = Unstuff(buffer, count);
  if (frame.size() < 2 || frame[0] != BusEsc) return count;
  const int box = BoxOfAddress(frame[1]);
  if (box < 0) return count;
  if (box >= 1) {
    HandOver(box, frame, true, tag);
    return box == 1 && !BoxOpen(1) ? 0 : count;
  }
  if (!BoxOpen(1)) return 0;
  for (int b = 1; b <= 8; ++b)
    if (BoxOpen(b)) HandOver(b, frame, false, tag);
  return count;
}

void TPocketVARIQs::HandOver(int box, const std::vector<uint8_t> &frame, bool wantReply, uint32_t tag) {
  TPocketVARIQ *thread = FBoxes[box].get();
  const std::vector<uint8_t> request = RequestOfFrame(frame);
  if (!thread || !thread->DeviceOpen()) {
    // A closed box fails every request.
    if (wantReply) PostReply(tag, 0, nullptr, 0);
    return;
  }
  // A box still busy after ReadyWait loses the request without a word.
  if (!thread->TakeReady(ReadyWait)) return;
  if (!thread->Post(tag, request.data(), static_cast<int>(request.size()), wantReply) && wantReply)
    PostReply(tag, 0, nullptr, 0);
}

int TPocketVARIQs::Read(uint8_t *buffer, int count) {
  if (!BusActive() || count <= 0) return 0;
  if (FReplyRemaining == 0) {
    std::unique_lock<std::mutex> lock(FReplyMutex);
    if (!FReplyReady) {
      lock.unlock();
      FReplyEvent.WaitFor(ReplyWait);
      lock.lock();
    }
    if (FReplyReady) {
      FReplyReady = false;  // each reply is delivered once
      std::memcpy(FDeliver, FReply, static_cast<size_t>(FReplyLength));
      FReplyRemaining = FReplyLength;
      FReplyOffset = 0;
    }
  }
  const int n = std::min(count, FReplyRemaining);
  if (n <= 0) return 0;
  std::memcpy(buffer, FDeliver + FReplyOffset, static_cast<size_t>(n));
  FReplyOffset += n;
  FReplyRemaining -= n;
  TDebugVARIQs::Read(buffer, n);
  return n;
}
