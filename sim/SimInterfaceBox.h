// The software interface box: a chain of up to eight boxes behind one
// simulated HID device. It takes the host's output reports apart, reads
// the escaped request frames from the byte stream, answers identification
// and the box commands, and can misbehave on request.
//
// Everything here is written from the wire formats (report framing, box
// frame, reply) and shares no code with the link's encoder and decoder.
#pragma once

#include "Hid.h"
#include "Threads.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// Device side of the report framing: bytes to input reports of size data
// bytes (report id 0 first); oneByte sends every byte in a report of its own.
std::vector<std::vector<uint8_t>> InputReportsOf(const std::vector<uint8_t> &bytes, int size, bool oneByte = false);
// The data bytes of one output report.
std::vector<uint8_t> DataOfOutputReport(const uint8_t *report, size_t length, int size);

// One request as the box chain read it off the wire.
struct TBoxRequest {
  uint8_t Address = 0;
  int Box = -1;  // 0 all boxes, 1..8, -1 an address no box has
  uint8_t Command = 0;
  std::vector<uint8_t> Payload;
};

struct TSimTimer {
  uint8_t Mode = 0;  // with the flag in bit 7
  std::array<uint8_t, 4> Bytes{};
};

struct TSimFunctionGenerator {
  uint8_t Kind = 0;
  int32_t FrequencyMilliHz = 0;
  uint16_t Value1 = 0, Value2 = 0;
  uint8_t Flag = 0;
};

// What one box is and what it has been told.
struct TSimBoxState {
  bool Present = false;
  uint8_t IdCode = 1;  // identification reply byte 1
  uint8_t HardwareRevision = 1;
  int16_t Firmware = 100;
  bool Enabled = true;
  int Resets = 0;
  int OscilloscopeSelects = 0;
  uint8_t Relay = 0;
  uint8_t SourcePercent = 100;
  uint16_t OutputXA = 0, OutputXB = 0, OutputYA = 0, OutputYB = 0;
  int OutputWrites = 0;
  TSimFunctionGenerator FunctionGenerator;
  TSimTimer Timers[2];
  uint16_t DigitalOutput = 0;
  uint8_t CounterSettings[8] = {};
  uint16_t Counter = 0;
  uint16_t StepperDelay = 0;
  uint8_t StepperFlag = 0;
  int16_t PositionAX = 0, PositionAY = 0, PositionBX = 0, PositionBY = 0;
  int32_t Frequency = 0;
};

enum class TReplyFault {
  Drop,        // no reply at all
  Delay,       // the reply comes late
  Corrupt,     // the data bytes after the status are garbled
  StatusZero,  // status 0, the data follow
};

class TSimInterfaceBox : public THidSimDevice {
public:
  // A chain with box 1 present (identification code 1).
  explicit TSimInterfaceBox(uint16_t productId = 0x1000, uint16_t releaseBcd = 0x0104, int reportSize = 8);
  ~TSimInterfaceBox() override;

  int ReportSize() const { return FSize; }

  // The chain.
  void SetBox(int number, uint8_t idCode, uint8_t hardwareRevision = 1, int16_t firmware = 100);
  void RemoveBox(int number);
  TSimBoxState Box(int number) const;
  void SetPositionA(int number, int16_t x, int16_t y);
  void SetPositionB(int number, int16_t x, int16_t y);
  // The last time base broadcast (command 47), in ms; -1 before.
  int TimeBase() const;

  // Faults, applied to the next count replies (count -1: until cleared).
  void InjectFault(TReplyFault fault, int count = 1, uint32_t delayMs = 0);
  void ClearFaults();
  void SetSplitReplies(bool oneBytePerReport);
  // Reports nobody asked for.
  void SendUnsolicited(const std::vector<uint8_t> &bytes);
  // A report with one byte every everyMs ms, until StopStream.
  void StartStream(uint32_t everyMs);
  void StopStream();

  // What reached the box (the latest 10000 of each).
  std::vector<TBoxRequest> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  bool WaitForRequests(size_t count, uint32_t timeoutMs) const;
  std::vector<std::vector<uint8_t>> OutputReports() const;
  std::vector<uint8_t> ReceivedBytes() const;
  void ClearLog();
  int RepliesSent() const;

protected:
  void OutputReport(const uint8_t *report, size_t length) override;
  // Payload bytes that follow the command byte of a request.
  virtual int PayloadLength(int command) const;
  // Carries out a request for a present box and fills its reply, status
  // byte first. Return False for a request that gets no reply. Runs with
  // the box lock held.
  virtual bool Answer(TSimBoxState &box, const TBoxRequest &request, std::vector<uint8_t> &reply);

private:
  struct Fault {
    TReplyFault Kind;
    int Count;
    uint32_t DelayMs;
  };
  class Stream;
  enum class Parse { Idle, Address, Command, CommandEsc, Payload, PayloadEsc };

  void FeedLocked(uint8_t b, std::vector<std::vector<uint8_t>> &replies, std::vector<uint32_t> &delays);
  void StartPayloadLocked(std::vector<std::vector<uint8_t>> &replies, std::vector<uint32_t> &delays);
  void DispatchLocked(std::vector<std::vector<uint8_t>> &replies, std::vector<uint32_t> &delays);
  static int BoxOfAddress(uint8_t address);

  const int FSize;
  mutable std::mutex FLock;
  mutable std::condition_variable FCond;
  TSimBoxState FBoxes[9];
  int FTimeBase = -1;
  std::vector<Fault> FFaults;
  bool FSplit = false;
  Parse FState = Parse::Idle;
  TBoxRequest FCurrent;
  int FNeed = 0;
  std::vector<TBoxRequest> FRequests;
  size_t FRequestTotal = 0;
  std::vector<std::vector<uint8_t>> FOutputReports;
  std::vector<uint8_t> FReceived;
  int FReplies = 0;
  std::unique_ptr<Stream> FStream;
};

// Plugs a device in for the life of the object and takes it out again.
using TSimPlug = THidSimPlug;

}  // namespace sim
