#include "SimPocketInterface.h"

#include "SimInterfaceBox.h"

#include <algorithm>
#include <chrono>

namespace sim {

namespace {
constexpr int OutSize = 8;
constexpr int InSize = 32;
constexpr size_t MaxRecordsPerReport = 7;
}  // namespace

// ---------------------------------------------------------------------------
// The sensor's memory on the two lines
// ---------------------------------------------------------------------------

// A 2 KiB serial EEPROM as a state machine of the clock and data levels.
// The host pulls a line low or lets it float high; the memory may pull the
// data line low. Bits are taken on the rising clock edge, the memory
// changes its output after the falling one.
struct TSimPocketInterface::I2C {
  std::array<uint8_t, 2048> Memory{};
  bool Scl = true, Sda = true;  // line levels
  bool Pull = false;            // the memory pulls the data line low
  enum class Mode { Idle, Receive, Transmit, Ignore } State = Mode::Idle;
  enum class Step { Device, Word, Data } Next = Step::Device;
  int Bit = 0;  // rising edges in the current byte, 1..9
  int Shift = 0;
  int Block = 0;
  int Address = 0;
  bool HostAcked = false;
  bool StartTransmit = false;  // a read begins after this acknowledge
  int Refuse = 0;
  int Writes = 0;

  bool SdaLevel(bool hostData) const { return hostData && !Pull; }

  void Lines(bool hostScl, bool hostSda) {
    const bool prevScl = Scl, prevSda = Sda;
    Scl = hostScl;
    Sda = SdaLevel(hostSda);
    if (prevScl && Scl && prevSda != Sda) {
      if (!Sda) {  // start
        State = Mode::Receive;
        Next = Step::Device;
        StartTransmit = false;
        Bit = 0;
        Shift = 0;
        Pull = false;
      } else {  // stop
        State = Mode::Idle;
        Pull = false;
      }
      Sda = SdaLevel(hostSda);
      return;
    }
    if (!prevScl && Scl) Rising();
    if (prevScl && !Scl) Falling();
    Sda = SdaLevel(hostSda);
  }

  void Rising() {
    if (State == Mode::Idle || State == Mode::Ignore) return;
    ++Bit;
    if (State == Mode::Receive) {
      if (Bit <= 8) Shift = (Shift << 1) | (Sda ? 1 : 0);
    } else if (Bit == 9) {
      HostAcked = !Sda;
    }
  }

  void Falling() {
    if (State == Mode::Idle || State == Mode::Ignore) return;
    if (State == Mode::Receive) {
      if (Bit == 8) {
        Pull = TakeByte(Shift & 0xFF);  // acknowledge
      } else if (Bit == 9) {
        Pull = false;
        Bit = 0;
        Shift = 0;
        if (StartTransmit) {
          StartTransmit = false;
          State = Mode::Transmit;
          Pull = !(Memory[Address] & 0x80);
        }
      }
      return;
    }
    // Transmitting.
    if (Bit >= 1 && Bit <= 7) {
      Pull = !((Memory[Address] >> (7 - Bit)) & 1);
    } else if (Bit == 8) {
      Pull = false;  // the host acknowledges
    } else if (Bit == 9) {
      Bit = 0;
      Address = (Address + 1) & 0x7FF;
      if (HostAcked)
        Pull = !(Memory[Address] & 0x80);
      else
        State = Mode::Ignore;
    }
  }

  // A whole byte arrived; True to acknowledge it.
  bool TakeByte(int b) {
    switch (Next) {
      case Step::Device:
        if ((b & 0xF0) != 0xA0 || Refuse > 0) {
          if ((b & 0xF0) == 0xA0) --Refuse;
          State = Mode::Ignore;
          return false;
        }
        Block = (b >> 1) & 7;
        if (b & 1) {
          // Reads go on from the address set last; the first bit goes out
          // after the acknowledge.
          StartTransmit = true;
          return true;
        }
        Next = Step::Word;
        return true;
      case Step::Word:
        Address = (Block << 8) | b;
        Next = Step::Data;
        return true;
      case Step::Data:
        Memory[Address] = static_cast<uint8_t>(b);
        ++Writes;
        // Within a page of 16 bytes.
        Address = (Address & ~0x0F) | ((Address + 1) & 0x0F);
        return true;
    }
    return false;
  }
};

// ---------------------------------------------------------------------------
// The stream sender
// ---------------------------------------------------------------------------

class TSimPocketInterface::Streamer : public TThread {
public:
  explicit Streamer(TSimPocketInterface &device) : FDevice(device) { Start(); }
  ~Streamer() override {
    Terminate();
    WaitFor(INFINITE);
  }
  void Wake() { FWake.SetEvent(); }

protected:
  void Execute() override {
    while (!Terminated()) {
      FDevice.EmitStream();
      FWake.WaitFor(FDevice.Streaming() ? 2 : INFINITE);
    }
  }
  void TerminatedSet() override { FWake.SetEvent(); }

private:
  TSimPocketInterface &FDevice;
  TAutoResetEvent FWake;
};

// ---------------------------------------------------------------------------
// TSimPocketInterface
// ---------------------------------------------------------------------------

TSimPocketInterface::TSimPocketInterface(uint16_t releaseBcd) : TSimPocketInterface(0x1010, releaseBcd, false) {}

std::shared_ptr<TSimPocketInterface> TSimPocketInterface::Network(uint16_t releaseBcd) {
  return std::shared_ptr<TSimPocketInterface>(new TSimPocketInterface(0x2020, releaseBcd, true));
}

int TSimPocketInterface::Relay() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRelay;
}

std::vector<uint32_t> TSimPocketInterface::Registers() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRegisters;
}

TSimPocketInterface::TSimPocketInterface(uint16_t productId, uint16_t releaseBcd, bool network)
    : THidSimDevice(static_cast<uint16_t>(HidConfiguredVendorId()), productId, releaseBcd), FNetwork(network),
      FBus(std::make_unique<I2C>()) {
  // An unset serial reads as -1; counter, offsets and constants 0.
  FInfo[0] = 0xFF;
  for (int i = 1; i <= 4; ++i) FInfo[static_cast<size_t>(i)] = 0xFF;
  FBus->Memory.fill(0xFF);
  FStreamer = std::make_unique<Streamer>(*this);
}

TSimPocketInterface::~TSimPocketInterface() { FStreamer.reset(); }

void TSimPocketInterface::SetSensorCode(uint8_t code) {
  std::lock_guard<std::mutex> lock(FLock);
  FSensorCode = code & 0x3F;
}

void TSimPocketInterface::SetConnector(int state) {
  std::lock_guard<std::mutex> lock(FLock);
  FConnector = state & 3;
}

void TSimPocketInterface::SetHasMemory(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  FHasMemory = on;
}

void TSimPocketInterface::SetInput(int index, int16_t raw) {
  std::lock_guard<std::mutex> lock(FLock);
  FInputs[static_cast<size_t>(index & 7)] = raw;
}

void TSimPocketInterface::SetInputFunction(std::function<int16_t(int, uint64_t)> f) {
  std::lock_guard<std::mutex> lock(FLock);
  FInputFunction = std::move(f);
}

void TSimPocketInterface::SetStreamScript(uint8_t code, std::vector<std::vector<uint8_t>> records) {
  std::lock_guard<std::mutex> lock(FLock);
  const int k = (code >> 4) - 4;
  if (k >= 0 && k < 5) FScripts[k] = std::move(records);
}

void TSimPocketInterface::Burst(int count) {
  std::vector<std::vector<uint8_t>> reports;
  {
    std::lock_guard<std::mutex> lock(FLock);
    for (int i = 0; i < count && FStreamCommand != 0; ++i) reports.push_back(NextReportLocked());
  }
  for (auto &r : reports) {
    // The driver's queue is given a moment to make room.
    WaitInputDrained(2, 100);
    if (!r.empty()) SendAnswer(std::move(r));
  }
}

void TSimPocketInterface::SetStreamHeld(bool on) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStreamHeld = on;
  }
  FStreamer->Wake();
}

std::vector<uint8_t> TSimPocketInterface::Eeprom() const {
  std::lock_guard<std::mutex> lock(FLock);
  return {FBus->Memory.begin(), FBus->Memory.end()};
}

void TSimPocketInterface::SetEeprom(int location, const std::vector<uint8_t> &bytes) {
  std::lock_guard<std::mutex> lock(FLock);
  for (size_t i = 0; i < bytes.size(); ++i) FBus->Memory[(static_cast<size_t>(location) + i) & 0x7FF] = bytes[i];
}

void TSimPocketInterface::RefuseAddresses(int count) {
  std::lock_guard<std::mutex> lock(FLock);
  FBus->Refuse = count;
}

int TSimPocketInterface::EepromWrites() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FBus->Writes;
}

std::vector<uint8_t> TSimPocketInterface::InfoBlock() const {
  std::lock_guard<std::mutex> lock(FLock);
  return {FInfo.begin(), FInfo.end()};
}

void TSimPocketInterface::SetInfoBlock(int address, const std::vector<uint8_t> &bytes) {
  std::lock_guard<std::mutex> lock(FLock);
  for (size_t i = 0; i < bytes.size(); ++i) FInfo[(static_cast<size_t>(address) + i) & 0xFF] = bytes[i];
}

void TSimPocketInterface::SetSilent(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  FSilent = on;
}

void TSimPocketInterface::SetAnswerLimit(int bytes) {
  std::lock_guard<std::mutex> lock(FLock);
  FAnswerLimit = bytes;
}

std::vector<std::vector<uint8_t>> TSimPocketInterface::Messages() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FMessages;
}

void TSimPocketInterface::ClearMessages() {
  std::lock_guard<std::mutex> lock(FLock);
  FMessages.clear();
}

bool TSimPocketInterface::WaitForMessages(size_t count, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(FLock);
  return FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FMessages.size() >= count; });
}

int TSimPocketInterface::OutputLines() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLines;
}

bool TSimPocketInterface::Streaming() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FStreamCommand != 0;
}

uint8_t TSimPocketInterface::Selector() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FSelector;
}

std::array<uint8_t, 4> TSimPocketInterface::SampleLocked(uint8_t selector) {
  FSelector = selector;
  // Selector bits 1 and 2 pull the data and the clock line low.
  FBus->Lines(!(selector & 4), !(selector & 2));
  int input = ~selector & 7;
  const uint8_t echo = FNetwork ? static_cast<uint8_t>(selector ^ 0xE0) : selector;
  if (FNetwork) {
    switch (echo & 0xF8) {
      case 0x00: input = 0; break;
      case 0x20: input = 1; break;
      case 0x80: input = 2; break;
      case 0xA0: input = 3; break;
      default: input = echo & 7; break;
    }
  }
  const int16_t raw = FInputFunction ? FInputFunction(input, FSamples) : FInputs[static_cast<size_t>(input)];
  ++FSamples;
  uint8_t connector = ConnectorByteLocked();
  if (FHasMemory) connector = static_cast<uint8_t>((connector & ~1) | (FBus->Sda ? 1 : 0));
  const auto word = static_cast<uint16_t>(raw);
  return {echo, connector, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
}

void TSimPocketInterface::SendAnswer(std::vector<uint8_t> answer) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FSilent) return;
    if (FAnswerLimit >= 0 && answer.size() > static_cast<size_t>(FAnswerLimit))
      answer.resize(static_cast<size_t>(FAnswerLimit));
  }
  if (answer.empty()) return;
  for (const auto &r : InputReportsOf(answer, InSize)) InputReport(r);
}

void TSimPocketInterface::OutputReport(const uint8_t *report, size_t length) {
  const std::vector<uint8_t> message = DataOfOutputReport(report, length, OutSize);
  if (message.empty()) return;
  const uint8_t head = message[0];
  std::vector<std::vector<uint8_t>> answers;
  {
    std::lock_guard<std::mutex> lock(FLock);
    std::vector<uint8_t> logged = message;
    logged[0] &= 0xF0;
    FMessages.push_back(std::move(logged));
    FCond.notify_all();
    const size_t n = message.size();
    switch (head & 0xF0) {
      case 0x00:
        if (head == 0x00 && n >= 3) FLines = ~message[2] & 7;
        break;
      case 0x10: {
        const int mode = n >= 2 ? message[1] : 1;
        std::vector<uint8_t> selectors(message.begin() + std::min<size_t>(2, n), message.end());
        if (mode == 3 && selectors.size() > 1) selectors.resize(1);
        if (selectors.empty()) selectors.push_back(FSelector);
        // Records in reports of up to seven.
        std::vector<uint8_t> answer = {head};
        for (uint8_t s : selectors) {
          if (answer.size() + 4 > 1 + 4 * MaxRecordsPerReport) {
            answers.push_back(answer);
            answer = {head};
          }
          const auto rec = SampleLocked(s);
          answer.insert(answer.end(), rec.begin(), rec.end());
        }
        answers.push_back(answer);
        break;
      }
      case 0x20:
      case 0x30:
      case 0x40:
      case 0x50:
      case 0x60:
      case 0x70:
      case 0x80:
        FStreamCommand = head;
        FStreamInterval = std::max<int>(n >= 2 ? message[1] : 1, 1);
        FStreamSelectors.assign(message.begin() + std::min<size_t>(2, n), message.end());
        if (FStreamSelectors.empty()) FStreamSelectors.push_back(FSelector);
        FStreamNext = 0;
        break;
      case 0xE0: {
        if (n < 2) break;
        const size_t address = message[1];
        if (n == 2) {
          std::vector<uint8_t> answer = {head};
          for (size_t i = address; i < FInfo.size() && answer.size() < InSize - 1; ++i) answer.push_back(FInfo[i]);
          answers.push_back(answer);
        } else if (n == 3 || n == 4 || n == 6) {
          for (size_t i = 2; i < n; ++i) FInfo[(address + i - 2) & 0xFF] = message[i];
          answers.push_back({head});
        }
        break;
      }
      case 0xD0:
        if (!FNetwork) break;
        if (n == 3 && message[1] == 1) {
          FRelay = message[2];
          answers.push_back({head, 0, ConnectorByteLocked(), 0, 0});
        } else if (n == 7 && message[1] == 1 && message[2] == 255) {
          FRegisters.push_back((uint32_t(message[4]) << 16) | (uint32_t(message[5]) << 8) | message[6]);
          const uint8_t done = FRegisters.size() % 3 == 0 ? 4 : 0;
          answers.push_back({head, done, ConnectorByteLocked(), 0, 0});
        }
        break;
      case 0xF0: {
        const uint8_t stopped = FStreamCommand;
        FStreamCommand = 0;
        answers.push_back({0xF0, stopped});
        break;
      }
      default:
        break;
    }
  }
  if ((head & 0xF0) >= 0x20 && (head & 0xF0) <= 0x80) FStreamer->Wake();
  for (auto &a : answers) SendAnswer(std::move(a));
}

uint8_t TSimPocketInterface::ConnectorByteLocked() const {
  // The Pocket model inverts the connector lines, the Network model not.
  const int lines = FNetwork ? FConnector : FConnector ^ 3;
  return static_cast<uint8_t>((lines << 6) | FSensorCode);
}

std::vector<uint8_t> TSimPocketInterface::NextReportLocked() {
  std::vector<uint8_t> answer = {FStreamCommand};
  const int kind = FStreamCommand & 0xF0;
  const int period = FStreamInterval * 128;  // µs per record
  if (kind == 0x20) {
    // One report of up to seven records per wake; the host sees the
    // samples at the device's rate on average.
    const size_t records = std::clamp<size_t>(static_cast<size_t>(2000 / period), 1, MaxRecordsPerReport);
    for (size_t i = 0; i < records; ++i) {
      const uint8_t s = FStreamSelectors[FStreamNext++ % FStreamSelectors.size()];
      const auto rec = SampleLocked(s);
      answer.insert(answer.end(), rec.begin(), rec.end());
    }
  } else if (kind == 0x30) {
    // Ten records of two 12-bit samples.
    for (int i = 0; i < 10; ++i) {
      int v[2];
      for (int k = 0; k < 2; ++k) {
        const uint8_t s = FStreamSelectors[FStreamNext++ % FStreamSelectors.size()];
        const auto rec = SampleLocked(s);
        v[k] = static_cast<int16_t>((rec[2] << 8) | rec[3]) & 0xFFF;
      }
      answer.push_back(static_cast<uint8_t>(v[0] >> 4));
      answer.push_back(static_cast<uint8_t>(((v[0] & 0xF) << 4) | (v[1] >> 8)));
      answer.push_back(static_cast<uint8_t>(v[1] & 0xFF));
    }
  } else {
    const auto &script = FScripts[(kind >> 4) - 4];
    const size_t size = kind == 0x80 ? 6 : 4;
    const size_t perReport = kind == 0x80 ? 5 : MaxRecordsPerReport;
    for (size_t i = 0; i < perReport && FStreamNext < script.size(); ++i) {
      std::vector<uint8_t> rec = script[FStreamNext++];
      rec.resize(size);
      answer.insert(answer.end(), rec.begin(), rec.end());
    }
    if (answer.size() == 1) {
      // The script is over: the stream falls silent.
      FStreamCommand = 0;
      return {};
    }
  }
  return answer;
}

void TSimPocketInterface::EmitStream() {
  std::vector<uint8_t> report;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FStreamCommand == 0 || FStreamHeld) return;
    report = NextReportLocked();
  }
  if (!report.empty()) SendAnswer(std::move(report));
}

}  // namespace sim
