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
  DevInfo = 0xE0,
  DevStop = 0xF0,
};

constexpr int32_t CalibrationMarker = 5240572;  // 0x4FF6FC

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

class TPocketVARIQ final : public TThread {
public:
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

protected:
  void Execute() override;
  void TerminatedSet() override { Wake(); }

private:
  friend class TPocketUSB;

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
  TPocketVARIQs();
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

private:
  void StartBox(int box);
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
