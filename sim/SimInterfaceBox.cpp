#include "SimInterfaceBox.h"

#include <algorithm>
#include <chrono>

namespace sim {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kLogLimit = 10000;

template <class T> void Log(std::vector<T> &log, T item) {
  if (log.size() >= kLogLimit) log.erase(log.begin(), log.begin() + static_cast<long>(kLogLimit / 2));
  log.push_back(std::move(item));
}

uint16_t Word(const std::vector<uint8_t> &p, size_t at) {
  return static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
}

int32_t Long(const std::vector<uint8_t> &p, size_t at) {
  return static_cast<int32_t>((uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) |
                              uint32_t(p[at + 3]));
}

void PutWord(std::vector<uint8_t> &r, int v) {
  r.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  r.push_back(static_cast<uint8_t>(v & 0xFF));
}

}  // namespace

// ---------------------------------------------------------------------------
// Report framing, device side
// ---------------------------------------------------------------------------

std::vector<std::vector<uint8_t>> InputReportsOf(const std::vector<uint8_t> &bytes, int size, bool oneByte) {
  std::vector<std::vector<uint8_t>> reports;
  size_t at = 0;
  while (at < bytes.size()) {
    std::vector<uint8_t> report(static_cast<size_t>(size) + 1, 0);
    const size_t left = bytes.size() - at;
    if (!oneByte && left >= static_cast<size_t>(size) && bytes[at] >= size) {
      // Raw: all data bytes, the first one large enough not to be a count.
      std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + size, report.begin() + 1);
      at += static_cast<size_t>(size);
    } else {
      const size_t n = oneByte ? 1 : std::min(left, static_cast<size_t>(size - 1));
      report[1] = static_cast<uint8_t>(n);
      std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n), report.begin() + 2);
      // The filler is anything; make it visible.
      for (size_t i = 2 + n; i < report.size(); ++i) report[i] = 0xEE;
      at += n;
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

std::vector<uint8_t> DataOfOutputReport(const uint8_t *report, size_t length, int size) {
  std::vector<uint8_t> data;
  if (length < 2) return data;
  const size_t count = report[1];
  if (count < static_cast<size_t>(size)) {
    const size_t n = std::min(count, length - 2);
    data.assign(report + 2, report + 2 + n);
  } else {
    const size_t n = std::min(static_cast<size_t>(size), length - 1);
    data.assign(report + 1, report + 1 + n);
  }
  return data;
}

// ---------------------------------------------------------------------------
// The endless sender
// ---------------------------------------------------------------------------

class TSimInterfaceBox::Stream : public TThread {
public:
  Stream(TSimInterfaceBox &box, uint32_t everyMs) : FBox(box), FEvery(everyMs ? everyMs : 1) { Start(); }
  ~Stream() override {
    Terminate();
    WaitFor(INFINITE);
  }

protected:
  void Execute() override {
    uint8_t n = 0;
    while (!Terminated()) {
      std::vector<uint8_t> report(static_cast<size_t>(FBox.ReportSize()) + 1, 0);
      report[1] = 1;
      report[2] = n++;
      FBox.InputReport(report);
      FWake.WaitFor(FEvery);
    }
  }
  void TerminatedSet() override { FWake.SetEvent(); }

private:
  TSimInterfaceBox &FBox;
  uint32_t FEvery;
  TAutoResetEvent FWake;
};

// ---------------------------------------------------------------------------
// TSimInterfaceBox
// ---------------------------------------------------------------------------

TSimInterfaceBox::TSimInterfaceBox(uint16_t productId, uint16_t releaseBcd, int reportSize)
    : THidSimDevice(static_cast<uint16_t>(HidConfiguredVendorId()), productId, releaseBcd),
      FSize(std::clamp(reportSize, 2, 32)) {
  FBoxes[1].Present = true;
}

TSimInterfaceBox::~TSimInterfaceBox() { FStream.reset(); }

void TSimInterfaceBox::SetBox(int number, uint8_t idCode, uint8_t hardwareRevision, int16_t firmware) {
  if (number < 1 || number > 8) return;
  std::lock_guard<std::mutex> lock(FLock);
  TSimBoxState &b = FBoxes[number];
  b.Present = true;
  b.IdCode = idCode;
  b.HardwareRevision = hardwareRevision;
  b.Firmware = firmware;
}

void TSimInterfaceBox::RemoveBox(int number) {
  if (number < 1 || number > 8) return;
  std::lock_guard<std::mutex> lock(FLock);
  FBoxes[number].Present = false;
}

TSimBoxState TSimInterfaceBox::Box(int number) const {
  std::lock_guard<std::mutex> lock(FLock);
  return number >= 1 && number <= 8 ? FBoxes[number] : TSimBoxState{};
}

void TSimInterfaceBox::SetPositionA(int number, int16_t x, int16_t y) {
  if (number < 1 || number > 8) return;
  std::lock_guard<std::mutex> lock(FLock);
  FBoxes[number].PositionAX = x;
  FBoxes[number].PositionAY = y;
}

void TSimInterfaceBox::SetPositionB(int number, int16_t x, int16_t y) {
  if (number < 1 || number > 8) return;
  std::lock_guard<std::mutex> lock(FLock);
  FBoxes[number].PositionBX = x;
  FBoxes[number].PositionBY = y;
}

int TSimInterfaceBox::TimeBase() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTimeBase;
}

void TSimInterfaceBox::InjectFault(TReplyFault fault, int count, uint32_t delayMs) {
  std::lock_guard<std::mutex> lock(FLock);
  FFaults.push_back({fault, count, delayMs});
}

void TSimInterfaceBox::ClearFaults() {
  std::lock_guard<std::mutex> lock(FLock);
  FFaults.clear();
}

void TSimInterfaceBox::SetSplitReplies(bool oneBytePerReport) {
  std::lock_guard<std::mutex> lock(FLock);
  FSplit = oneBytePerReport;
}

void TSimInterfaceBox::SendUnsolicited(const std::vector<uint8_t> &bytes) {
  for (const auto &r : InputReportsOf(bytes, FSize)) InputReport(r);
}

void TSimInterfaceBox::StartStream(uint32_t everyMs) {
  StopStream();
  FStream = std::make_unique<Stream>(*this, everyMs);
}

void TSimInterfaceBox::StopStream() { FStream.reset(); }

std::vector<TBoxRequest> TSimInterfaceBox::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

size_t TSimInterfaceBox::RequestCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequestTotal;
}

void TSimInterfaceBox::ClearRequests() {
  std::lock_guard<std::mutex> lock(FLock);
  FRequests.clear();
  FRequestTotal = 0;
}

bool TSimInterfaceBox::WaitForRequests(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(FLock);
  return FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FRequestTotal >= count; });
}

std::vector<std::vector<uint8_t>> TSimInterfaceBox::OutputReports() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FOutputReports;
}

std::vector<uint8_t> TSimInterfaceBox::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FReceived;
}

void TSimInterfaceBox::ClearLog() {
  std::lock_guard<std::mutex> lock(FLock);
  FOutputReports.clear();
  FReceived.clear();
  FRequests.clear();
  FRequestTotal = 0;
}

int TSimInterfaceBox::RepliesSent() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FReplies;
}

void TSimInterfaceBox::OutputReport(const uint8_t *report, size_t length) {
  std::vector<std::vector<uint8_t>> replies;
  std::vector<uint32_t> delays;
  {
    std::lock_guard<std::mutex> lock(FLock);
    Log(FOutputReports, std::vector<uint8_t>(report, report + length));
    for (uint8_t b : DataOfOutputReport(report, length, FSize)) {
      if (FReceived.size() >= kLogLimit * 8) FReceived.clear();
      FReceived.push_back(b);
      FeedLocked(b, replies, delays);
    }
  }
  // Replies leave outside the box lock; the device paces them.
  for (size_t i = 0; i < replies.size(); ++i) {
    bool first = true;
    bool split;
    {
      std::lock_guard<std::mutex> lock(FLock);
      split = FSplit;
    }
    for (const auto &r : InputReportsOf(replies[i], FSize, split)) {
      InputReport(r, first ? delays[i] : 0);
      first = false;
    }
  }
}

int TSimInterfaceBox::BoxOfAddress(uint8_t address) {
  if (address == 0x00) return 0;
  for (int n = 1; n <= 8; ++n)
    if (static_cast<uint8_t>(0xFFu << (n - 1)) == address) return n;
  return -1;
}

// The byte stream after the report framing: ESC, address, command and
// payload, with every ESC from the command on doubled. An ESC followed by
// anything but ESC starts a new frame.
void TSimInterfaceBox::FeedLocked(uint8_t b, std::vector<std::vector<uint8_t>> &replies,
                                  std::vector<uint32_t> &delays) {
  switch (FState) {
    case Parse::Idle:
      if (b == kEsc) FState = Parse::Address;
      break;
    case Parse::Address:
      FCurrent = TBoxRequest{};
      FCurrent.Address = b;
      FCurrent.Box = BoxOfAddress(b);
      FState = Parse::Command;
      break;
    case Parse::Command:
      if (b == kEsc) {
        FState = Parse::CommandEsc;
      } else {
        FCurrent.Command = b;
        StartPayloadLocked(replies, delays);
      }
      break;
    case Parse::CommandEsc:
      if (b == kEsc) {
        FCurrent.Command = kEsc;
        StartPayloadLocked(replies, delays);
      } else {
        FState = Parse::Address;
        FeedLocked(b, replies, delays);
      }
      break;
    case Parse::Payload:
      if (b == kEsc) {
        FState = Parse::PayloadEsc;
        break;
      }
      FCurrent.Payload.push_back(b);
      if (static_cast<int>(FCurrent.Payload.size()) >= FNeed) DispatchLocked(replies, delays);
      break;
    case Parse::PayloadEsc:
      if (b == kEsc) {
        FState = Parse::Payload;
        FCurrent.Payload.push_back(kEsc);
        if (static_cast<int>(FCurrent.Payload.size()) >= FNeed) DispatchLocked(replies, delays);
      } else {
        // A lone ESC: the frame broke off and a new one begins.
        FState = Parse::Address;
        FeedLocked(b, replies, delays);
      }
      break;
  }
}

void TSimInterfaceBox::StartPayloadLocked(std::vector<std::vector<uint8_t>> &replies, std::vector<uint32_t> &delays) {
  FNeed = PayloadLength(FCurrent.Command);
  if (FNeed <= 0)
    DispatchLocked(replies, delays);
  else
    FState = Parse::Payload;
}

void TSimInterfaceBox::DispatchLocked(std::vector<std::vector<uint8_t>> &replies, std::vector<uint32_t> &delays) {
  FState = Parse::Idle;
  const TBoxRequest req = std::move(FCurrent);
  FCurrent = TBoxRequest{};
  Log(FRequests, req);
  ++FRequestTotal;
  FCond.notify_all();

  std::vector<uint8_t> reply;
  bool answered = false;
  if (req.Box == 0) {
    // Every box takes a broadcast; none answers, but command 3 is answered
    // by the first box.
    for (int n = 1; n <= 8; ++n) {
      if (!FBoxes[n].Present) continue;
      std::vector<uint8_t> r;
      const bool a = Answer(FBoxes[n], req, r);
      if (req.Command == 3 && a && !answered) {
        reply = std::move(r);
        answered = true;
      }
    }
  } else if (req.Box >= 1 && FBoxes[req.Box].Present) {
    answered = Answer(FBoxes[req.Box], req, reply) && (req.Command >= 1 && req.Command != 13);
  }
  if (!answered || reply.empty()) return;

  uint32_t delay = 0;
  if (!FFaults.empty()) {
    Fault &f = FFaults.front();
    switch (f.Kind) {
      case TReplyFault::Drop:
        reply.clear();
        break;
      case TReplyFault::Delay:
        delay = f.DelayMs;
        break;
      case TReplyFault::Corrupt:
        for (size_t i = 1; i < reply.size(); ++i) reply[i] ^= 0x5A;
        break;
      case TReplyFault::StatusZero:
        reply[0] = 0;
        break;
    }
    if (f.Count > 0 && --f.Count == 0) FFaults.erase(FFaults.begin());
  }
  if (reply.empty()) return;
  ++FReplies;
  replies.push_back(std::move(reply));
  delays.push_back(delay);
}

int TSimInterfaceBox::PayloadLength(int command) const {
  switch (command) {
    case 13: case 43: case 44: return 1;
    case 47: case 83: case 84: case 85: return 2;
    case 89: return 3;
    case 49: case 65: case 55: case 92: return 4;
    case 34: case 35: return 5;
    case 50: return 10;
    default: return 0;
  }
}

bool TSimInterfaceBox::Answer(TSimBoxState &b, const TBoxRequest &q, std::vector<uint8_t> &reply) {
  const auto &p = q.Payload;
  reply = {1};
  switch (q.Command) {
    case 0:
      ++b.Resets;
      return false;
    case 1:
      reply.push_back(b.IdCode);
      reply.push_back(b.HardwareRevision);
      return true;
    case 2:
      PutWord(reply, b.Firmware);
      return true;
    case 13:
      b.Enabled = p[0] != 0;
      return false;
    case 28:
      ++b.OscilloscopeSelects;
      return true;
    case 34:
    case 35: {
      TSimTimer &t = b.Timers[q.Command - 34];
      t.Mode = p[0];
      std::copy(p.begin() + 1, p.begin() + 5, t.Bytes.begin());
      return true;
    }
    case 43:
      b.Relay = p[0];
      return true;
    case 44:
      b.SourcePercent = p[0];
      return true;
    case 47:
      FTimeBase = Word(p, 0);
      return false;
    case 49:
      b.OutputXA = Word(p, 0);
      b.OutputXB = Word(p, 2);
      ++b.OutputWrites;
      return true;
    case 65:
      b.OutputYA = Word(p, 0);
      b.OutputYB = Word(p, 2);
      ++b.OutputWrites;
      return true;
    case 50:
      b.FunctionGenerator = {p[0], Long(p, 1), Word(p, 5), Word(p, 7), p[9]};
      return true;
    case 55:
      b.Frequency = Long(p, 0);
      return true;
    case 83:
      b.DigitalOutput = Word(p, 0);
      return true;
    case 84:
      if (p[0] < 8) b.CounterSettings[p[0]] = p[1];
      return true;
    case 85:
      b.Counter = Word(p, 0);
      return true;
    case 89:
      b.StepperDelay = Word(p, 0);
      b.StepperFlag = p[2];
      return true;
    case 90:
      PutWord(reply, b.PositionAX);
      PutWord(reply, b.PositionAY);
      return true;
    case 91:
      PutWord(reply, b.PositionBX);
      PutWord(reply, b.PositionBY);
      return true;
    case 92:
      b.PositionAX = static_cast<int16_t>(Word(p, 0));
      b.PositionAY = static_cast<int16_t>(Word(p, 2));
      return true;
    default:
      // A command this box does not know.
      reply = {0};
      return true;
  }
}

}  // namespace sim
