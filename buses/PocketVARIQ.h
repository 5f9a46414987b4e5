// The Pocket bus: up to eight measuring interfaces of product id 0x1010,
// which speak a report protocol of their own, served as classic interface
// boxes of type code 13. Each box is one thread that opens, uses and
// closes its own device, translates the classic commands into device
// commands and keeps the measuring state the classic side expects.
//
// Requests and replies cross between the transport's thread and the box
// threads through one slot per box and one reply slot of the bus. Every
// request carries a tag; a reply is taken only for the request it answers,
// so a reply that comes after its request was given up never reaches a
// later one. A box thread never sleeps on a request handed to it: it looks
// at its request slot before every wait.
//
// A box thread lives as long as its device stays: when the device goes
// away the thread answers what it was given with the failure status and
// ends; requests to the box are then answered with the failure status by
// the bus. The next Reconnect starts a new thread, which opens the device
// again.
#pragma once

#include "DebugVARIQ.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

class TPocketVARIQ;
class TPocketVARIQs;

// ---------------------------------------------------------------------------
// Wire helpers
// ---------------------------------------------------------------------------

namespace Pocket {

constexpr int PID = 0x1010;
constexpr int RequestSize = 32;   // classic command and payload
constexpr int ReplySize = 200;    // status byte and data
constexpr int DeviceReport = 32;  // data bytes of a device input report

// A frame with every pair ESC ESC turned into one ESC, scanning on behind
// the kept ESC.
std::vector<uint8_t> Unstuff(const uint8_t *frame, int count);

// The classic command and payload of a request frame as a box gets it:
// unstuffed, without ESC and address, cut to RequestSize bytes.
std::vector<uint8_t> RequestOfFrame(const std::vector<uint8_t> &frame);

// Big-endian reads of a buffer of length bytes; a value that would reach
// past the end reads as 0 (callers check lengths first).
int GetByteAt(const uint8_t *buffer, int length, int pos);
int GetInt16At(const uint8_t *buffer, int length, int pos);
int GetWordAt(const uint8_t *buffer, int length, int pos);
int32_t GetLongAt(const uint8_t *buffer, int length, int pos);

// The device's selector byte for a classic range code.
int InputSelector(int range);
// Piecewise-linear maps of the converted sensor pair; -10000 outside.
int MapRatio(int x);
int MapScale(int x);

// The device's command codes.
enum : uint8_t {
  DevLines = 0x00,
  DevSample = 0x10,
  DevStream = 0x20,
  DevPacked = 0x30,
  DevGate = 0x40,
  DevCount = 0x50,
  DevEvents = 0x60,
  DevHeights = 0x70,
  DevPeriod = 0x80,
  DevInfo = 0xE0,
  DevStop = 0xF0,
};

constexpr int32_t CalibrationMarker = 5240572;  // 0x4FF6FC

// Recording buffers and the timer's event and histogram storage.
constexpr int RecordingSamples = 16384;
constexpr int RecordingMax = 16380;
constexpr int EventMax = 2500;
constexpr int HistogramBins = 2048;

// The shortest device period of a recording of two channels or on the
// connector trigger (µs).
constexpr int ShortestPeriod = 256;

// 16-bit device counters carried on to 32 bits (see the timer streams).
int64_t ExtendTicks(int64_t stored, int word);
int32_t ExtendSigned(int32_t stored, int word);
int64_t PlaceStamp(int64_t now, int word);

// Seeds of the box threads' random generators: a fixed seed makes them
// repeat (box n draws from seed + n); none seeds each from the clock.
void SetRandomSeed(std::optional<uint32_t> seed);
std::optional<uint32_t> RandomSeed();


}  // namespace Pocket

// ---------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------

// One box's device: output reports of 8 data bytes, input reports of 32.
// It is built closed; only its box thread opens and closes it, and the
// device-tree notification leaves it alone (the bus reconnects instead).
class TPocketUSB : public TUSBSerial {
  RIZU_CLASS(TPocketUSB)
public:
  explicit TPocketUSB(TPocketVARIQ *thread);
  bool PathInUse(const AnsiString &path) override;
  void Write(const void *buffer, int count) override;
  int Read(void *buffer, int count) override;
  void DeviceChangeHook(uint32_t message, uintptr_t wParam) override;

private:
  TPocketVARIQ *FThread;
};

// ---------------------------------------------------------------------------
// One box
// ---------------------------------------------------------------------------

// Averaging window of one input and its last results.
struct TPocketWindow {
  int Min = 10000, Max = -10000;
  int64_t Sum = 0;
  int Count = 0;
  double ProductSum = 0, SquareSum = 0;
  // Results of the last window that closed.
  int ResMin = 0, ResMax = 0, ResMean = 0, ResMeanProduct = 0, ResMeanSquare = 0, ResState = 0;
};

class TPocketVARIQ : public TThread {
public:
  // Built suspended: the bus starts it.
  TPocketVARIQ(TPocketVARIQs *bus, int box);
  ~TPocketVARIQ() override;

  int Box() const { return FBox; }
  // The open attempt at the thread's start is over.
  bool WaitOpened(uint32_t timeoutMs);
  // Published by the thread for the bus.
  bool DeviceOpen() const { return FOpen.load(std::memory_order_acquire); }
  int ConnectedPID() const { return FConnectedPID.load(std::memory_order_acquire); }

  // The bus's side of the hand-over. TakeReady waits up to timeoutMs for
  // the thread to be free; Post then fills the slot and wakes the thread.
  // Post is False when the thread has ended meanwhile.
  bool TakeReady(uint32_t timeoutMs) { return FReadyEvent.WaitFor(timeoutMs) == wrSignaled; }
  bool Post(uint32_t tag, const uint8_t *request, int length, bool wantReply);
  void Wake();

  // The thread's device (tests look at it after the thread has ended).
  TPocketUSB *Device() const { return FDevice.get(); }

  // Once the thread has ended (its device never opened), tests, fuzz
  // targets and benchmarks drive the box's processors directly: a request
  // runs through the dispatcher (device commands go nowhere, device
  // answers never come) and returns the status and data it answered
  // (empty: none); a device report goes to the running stream's processor.
  std::vector<uint8_t> OfflineRequest(const std::vector<uint8_t> &request);
  // The sensor automations run after it, as after every poll.
  void OfflineReport(const uint8_t *report, int n);
  // The running device command (command code and sequence number).
  int LastCommand() const { return FLastCommand; }
  // Stream reports the transport could not take in time while a stream
  // ran (counted from the transport's overruns).
  int StreamOverruns() const { return FStreamOverruns.load(std::memory_order_relaxed); }

protected:
  // The Network model's box (see NetworkVARIQ.h).
  TPocketVARIQ(TPocketVARIQs *bus, int box, bool network);
  void Execute() override;
  void TerminatedSet() override { Wake(); }
  // Ends the thread and waits for it (a derived class does so first).
  void Stop();

private:
  friend class TPocketUSB;
  const bool FNetwork;

  // The model's selector byte of a range, its offset group and offset.
  int Selector(int range) const;
  int OffsetGroup(int range) const;
  int OffsetOf(int range) const { return FOffsetTable[OffsetGroup(range)]; }
  // The Network model's own commands; False when the common emulation
  // answers.
  bool DispatchNetwork(int command);
  void QuadReading(int range);
  void EmulateFrequency(int32_t frequency);
  void SetRelay(int state);
  void ProcessFlagRecords(const uint8_t *buffer, int count);
  bool FDoneFlag = false;

  // Main loop pieces.
  bool RequestPending() const;
  bool TakeRequest();
  void SyncHeldPath();
  void EndSession();

  // Device exchange.
  void SendDeviceCommand(uint8_t code, const std::vector<uint8_t> &data);
  int ReceiveDeviceReply(uint8_t *buffer);
  void SetOutputLines(int lines);
  bool StreamRuns(uint8_t code) const { return (FLastCommand & 0xF0) == code; }
  bool InputStreamRuns() const { return StreamRuns(Pocket::DevStream); }
  // Reads information bytes from address into buffer; the reply's length
  // (0 or less: none).
  int ReadInfo(int address, uint8_t *buffer);
  // Writes the count low bytes of value at address; True when confirmed.
  bool WriteInfo(int address, int32_t value, int count);

  void InitialiseDevice();
  void ResetMeasuringState();
  void PollDevice();
  void HandleReport(const uint8_t *report, int n);
  bool IsStreamCommand(int command) const;  // a running device stream
  void NoteOverruns();

  // Recording.
  void ConfigureRecording(int interval, int count, int flags, int level);
  void StartRecording();
  void StopRecording();
  int RecordingStatus() const;
  void ReadRecording(int channel, int start, int count, int step);
  void ProcessRecordingRecords(const uint8_t *buffer, int count);
  void ProcessPackedRecords(const uint8_t *buffer, int count);
  bool RecordSample(bool isA);
  bool TriggerFires();
  void FireTrigger();
  void PutSample(int channel, int input, int divisor);
  int OwnSyncLines() const;
  void SetOwnSyncLines(int lines);

  // Counters and timers.
  bool TimerStreamRuns() const;
  void SelectTimerMode(int m);
  void TimerStart(bool answer);
  void TimerStop();
  void TimerRead();
  void ReadEvents(int channel, int start, int count);
  void ReadSpectrum(int start, int count, int step, int n);
  void ProcessTimerRecords(const uint8_t *buffer, int count);
  void ProcessGateRecords(const uint8_t *buffer, int count);
  void ProcessCountRecords(const uint8_t *buffer, int count);
  void ProcessEventRecords(const uint8_t *buffer, int count);
  void ProcessHeightRecords(const uint8_t *buffer, int count);
  void ProcessPeriodRecords(const uint8_t *buffer, int count);
  bool AppendEvent(int channel, int level, int64_t time);
  void DecodePulseCode();
  int HalfPeriodParity(int64_t x) const;
  void TriggerPeriod();
  int64_t Now() const { return int64_t(FTickUnit) * FTicks; }

  // Sensor automations.
  void RunAutomations();
  void LineSetup();
  void ReactionAutomation();
  void StartReactionStream(int group);
  void ReactionReading(int subcode);
  void PulseAutomation();
  void TimingAutomation();
  int Random(int below);
  void SeedRandom();

  // Sample records.
  void ProcessInputRecords(const uint8_t *buffer, int count);
  void StoreSample(int raw, int input);
  void SetSensorCode(int b);
  void ResetWindow(int inputs);
  void CloseWindows(int samples);
  bool ApplyRange(int &stored, int range);
  // A single sample (mode 1, or 3 with the selector of range A); False
  // without a full answer.
  bool TakeSample(const std::vector<uint8_t> &data);
  void StartInputStream(int interval, const std::vector<int> &ranges, int inputs);
  // The last closed window's results of an input, or the failure status.
  void AnswerWindow(int input);

  // Sensor memory over the connector's clock and data lines.
  int PortStep(int code, bool flush);
  int Pin(bool dataHigh, bool clockHigh, bool flush = false);
  void I2CStart();
  void I2CStop();
  int I2CWriteByte(int b);
  int I2CReadByte(bool last);
  void I2CAddress(int location, bool read);
  // Each is False (and the value not formed) when the device stopped
  // answering on the way.
  bool EepromWrite(int address, int32_t value);
  bool EepromRead(int address, int32_t &value);
  bool ShiftOut(int bits, int value);

  // Replies.
  void Dispatch();
  void Answer(int status);
  void AddReplyBytes(int64_t value, int n);
  void AddReplyByte(int v) { AddReplyBytes(v, 1); }
  void AddReplyWord(int v) { AddReplyBytes(v, 2); }
  void AddReplyLong(int32_t v) { AddReplyBytes(v, 4); }
  int ReqByte(int pos) const { return Pocket::GetByteAt(FRequest, FRequestLength, pos); }
  int ReqInt16(int pos) const { return Pocket::GetInt16At(FRequest, FRequestLength, pos); }
  int ReqWord(int pos) const { return Pocket::GetWordAt(FRequest, FRequestLength, pos); }
  int32_t ReqLong(int pos) const { return Pocket::GetLongAt(FRequest, FRequestLength, pos); }

  TPocketVARIQs *FBus;
  const int FBox;
  std::unique_ptr<TPocketUSB> FDevice;
  TAutoResetEvent *FWake;  // the device's read event
  TAutoResetEvent FReadyEvent;
  TAutoResetEvent FOpenedEvent;
  std::atomic<bool> FOpen{false};
  std::atomic<int> FConnectedPID{0};
  AnsiString FHeldPath;

  // The request slot, filled by the bus.
  mutable std::mutex FSlotMutex;
  bool FSlotPending = false;
  bool FSlotClosed = false;  // the thread has ended: no more requests
  uint32_t FSlotTag = 0;
  bool FSlotWantReply = false;
  int FSlotLength = 0;
  uint8_t FSlot[Pocket::RequestSize] = {};

  // The request being handled.
  uint8_t FRequest[Pocket::RequestSize] = {};
  int FRequestLength = 0;
  uint32_t FTag = 0;
  bool FWantReply = false;
  bool FAnswered = true;
  int FReplyStatus = 0;  // of the last answer
  uint8_t FReplyData[Pocket::ReplySize] = {};
  int FReplyDataLength = 0;

  // Device state.
  bool FInitialised = false;
  int FSequence = 0;
  int FLastCommand = 0;
  uint32_t FLastTime = 0;
  int FInfoByte = 0;
  int32_t FSensorSerial = -1;
  int FOffsetTable[8] = {};
  int32_t FSensorConstants[4] = {};
  int32_t FEepromConstants[4] = {-1, -1, -1, -1};

  // Measuring state.
  int FRangeA = 0x408, FRangeB = 0x408;
  int FInputCount = 1;
  int FAverageTime = 100;
  int64_t FElapsed = 0;
  int FOffset[8] = {};
  int FValue[8] = {};
  int FPrevValue[8] = {};
  int FState[8] = {};
  bool FHasValue[8] = {};
  TPocketWindow FWindow[8];
  bool FWindowValid = false;
  int FSensorCode = -1;
  int FConnector = 0, FPrevConnector = 0;
  int32_t FSensorMemoryWord = 0;
  uint32_t FLineRegA = 0, FLineRegB = 0;
  bool FShiftOutDone = false;
  int32_t FAux[4] = {};
  bool FRecordingFlag = false;
  // Times measured by the sensor automations (0 until measured) and
  // whether they form a valid measurement.
  int32_t FH1 = 0, FH2 = 0, FT1 = 0, FT2 = 0;
  bool FTimesValid = false;

  // Recording.
  bool FTwoChannel = false, FConnectorTrigger = false;
  int FRequestedInterval = 0, FDevicePeriod = 128, FRecCount = 0, FRecFlags = 0, FTriggerLevel = 0;
  int FRecorded[2] = {};
  int64_t FNextSampleTime[2] = {};
  int64_t FDeviceTime = 0;
  bool FTriggered = false;
  int16_t FSamples[2][Pocket::RecordingSamples] = {};
  bool FStreamLost = false;  // the recording's or timer's stream overran the transport

  // Counters and timers.
  int FTimerMode = 0, FTimerState = 4;
  // The gate comes in 10-ms units of a long: 64 bits hold it in µs, and
  // the ticks, which count on for as long as a stream runs.
  int64_t FGate = 0;
  int FTickUnit = 10240;
  int64_t FTicks = 0, FTicksAtRestart = 0;
  int FEventMax = 0;
  int FEventCount[2] = {};
  struct TEvent {
    uint8_t Level;
    int32_t Time;
  };
  TEvent FEvents[2][Pocket::EventMax] = {};
  int FEdgeSel[2] = {};
  int32_t FCount = 0, FCount2 = 0;
  int32_t FCodeValue = 0, FPrevCodeValue = 0;
  int32_t FLastEventTime = 0, FGroupTime = 0, FPrevGroupTime = 0;
  bool FCodeReady = false;
  // The height spectrum has storage of its own.
  uint32_t FHistogram[Pocket::HistogramBins] = {};
  int FDither = 0;
  bool FDitherUp = true;
  int32_t FPhase = 0, FEdgeTime = 0, FRefTime = 0;
  int FHoldoff = 0;

  // Sensor automations.
  bool FLineSetupDone = false;
  bool FReactActive = false;
  int FReactCode = 0, FReactPhase = -8, FReactDefault = 6;
  int32_t FReactTime = 0;
  int64_t FReactLastTicks = 0, FReactStop = 0, FReactStart = 0;
  bool FPulseActive = false;
  int64_t FPulseInterval = 0, FPulseLastCheck = 0, FPulseWindowStart = 0, FPulseLedOn = 0, FPulseLastBeat = 0;
  int FPulsePrevValue = 0, FPulseThreshold = 0, FPulsePeak = 0;
  int FTimingRange = -1;
  std::mt19937 FRandom;

  // Transport overruns seen so far.
  int FOverrunsSeen = 0;
  std::atomic<int> FStreamOverruns{0};

  // The pending port message of the sensor lines.
  uint8_t FPortMode = 1;
  std::vector<uint8_t> FPortCodes;
  bool FPortFailed = false;  // a step went unanswered
};

// ---------------------------------------------------------------------------
// The bus
// ---------------------------------------------------------------------------

class TPocketVARIQs : public TDebugVARIQs {
public:
  TPocketVARIQs() : TPocketVARIQs(false) {}
  ~TPocketVARIQs() override;

  void Reconnect() override;
  int GetPID() override;
  int Write(const uint8_t *buffer, int count) override;
  int Read(uint8_t *buffer, int count) override;

  // The AND of the eight boxes' drives of the shared synchronisation
  // lines; 15 while the bus is not active.
  int SyncLines() const;

  // Box threads' side.
  void SetBoxSyncLines(int box, int lines) { FSyncLines[box].store(lines & 15, std::memory_order_relaxed); }
  int BoxSyncLines(int box) const { return FSyncLines[box].load(std::memory_order_relaxed); }
  void PostReply(uint32_t tag, int status, const uint8_t *data, int count);
  // A path another box holds is in use.
  bool PathInUse(int box, const AnsiString &path);
  void SetHeldPath(int box, const AnsiString &path);

  // Tests look at the boxes (transport thread only).
  TPocketVARIQ *BoxThread(int box) const { return box >= 1 && box <= 8 ? FBoxes[box].get() : nullptr; }
  bool BoxOpen(int box) const;

  // Time limits (ms): a busy box, a reply per Read, a box's open attempt.
  static constexpr uint32_t ReadyWait = 50;
  static constexpr uint32_t ReplyWait = 10;
  static constexpr uint32_t OpenWait = 2000;

protected:
  // The Network bus serves its own model of box.
  explicit TPocketVARIQs(bool network);

private:
  void StartBox(int box);
  const bool FNetwork;
  void HandOver(int box, const std::vector<uint8_t> &frame, bool wantReply, uint32_t tag);

  std::array<std::unique_ptr<TPocketVARIQ>, 9> FBoxes;
  std::atomic<int> FSyncLines[9];

  // The reply slot.
  TAutoResetEvent FReplyEvent;
  std::mutex FReplyMutex;
  uint32_t FTag = 0;  // tag of the request in progress
  bool FReplyReady = false;
  uint32_t FRepliedTag = 0;
  uint8_t FReply[Pocket::ReplySize] = {};
  int FReplyLength = 0;

  // What Read delivers (transport thread only).
  uint8_t FDeliver[Pocket::ReplySize] = {};
  int FReplyRemaining = 0;
  int FReplyOffset = 0;

  mutable std::mutex FPathMutex;
  AnsiString FHeldPaths[9];
};
