// The interface-box protocol: escaped request frames to one of up to
// eight boxes on a chain, replies of a status byte and data, time-outs by
// command and device, box identification, and the box commands with their
// per-box caches of settings.
#pragma once

#include "USBSerial.h"

#include <cstdint>
#include <memory>
#include <vector>

// Every failure of a box command: a fixed English text and the box number.
class EVARIQError : public Exception {
public:
  using Exception::Exception;
};

// OnWaiting(Command, Abort): called while a command waits for its reply.
using TWaitingEvent = TEvent<int, bool &>;

class TLoggerArray : public TObject {};

// A goniometer or plotter position as the boxes report it.
struct TVARIQPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

constexpr size_t FrameBufferSize = 20000;
constexpr size_t ReplyBufferSize = 40000;
constexpr uint8_t ESC = 0x1B;

// The wire rules, for the protocol and its tests.
namespace VARIQ {
// Address byte of box 0..8 (box 0 addresses all at once).
uint8_t BoxAddress(int box);
// ESC, address, command (low 8 bits), payload; every 0x1B from the
// command byte on goes out twice.
std::vector<uint8_t> BuildFrame(int box, int command, const std::vector<uint8_t> &payload);
// A reply comes for boxes 1..8 and commands 1 and up but 13, and always
// for command 3.
bool ExpectsReply(int box, int command);
// May the command go to a box of this type (with SmartTimeout)?
bool CommandAllowed(int command, int boxType);
// Reply time-out in ms for the command on a link with this connected PID.
int32_t ReplyTimeout(int command, int connectedPID);
// Box type of an identification reply byte; a busy code (128..255) gives
// type 0 and sets busyCode to 256 minus the byte, else busyCode is 0.
int BoxTypeOfReply(uint8_t code, uint8_t &busyCode);
}  // namespace VARIQ

class TVARIQSerial : public TCustomUSBSerial {
  RIZU_CLASS(TVARIQSerial)
public:
  // Sets FullDuplex False, FlushSettleTime 100, Baudrate 38400, PID 0x1000
  // and DLLName "VARIQ.DLL". The name binds by this class's rules; a
  // descendant with its own SetDLLName calls ReapplyDLLName in its
  // constructor.
  explicit TVARIQSerial(TComponent *owner);
  ~TVARIQSerial() override;

  // Payload of the next command, big-endian, the Size low bytes of Value.
  void AddParam(int32_t value, int size);
  void AddByte(int32_t value) { AddParam(value, 1); }
  void AddWord(int32_t value) { AddParam(value, 2); }
  void AddLongInt(int32_t value) { AddParam(value, 4); }
  int PayloadLength() const { return static_cast<int>(FPayload.size()); }

  // Sends the frame with the pending payload (always consumed) and waits
  // for ReplyLength data bytes after the status byte. Never raises.
  virtual bool SendCommand(int box, int command, int replyLength);

  uint8_t GetReplyByte(int offset) const;
  int16_t GetReplyInt16(int offset) const;
  uint16_t GetReplyWord(int offset) const;
  int32_t GetReplyLongInt(int offset) const;

  int IdentifyBox(int box);
  bool IsPresent() override;

  bool SmartTimeout() const { return FSmartTimeout; }
  void SetSmartTimeout(bool on) { FSmartTimeout = on; }
  uint8_t BusyCode() const { return FBusyCode; }
  int BoxType(int box) const { return box >= 1 && box <= 8 ? FBoxType[box] : 0; }

  TNotifyEvent OnConfigChanged;
  TWaitingEvent OnWaiting;

  // Box commands. Setters cache their value per box first; failures raise
  // EVARIQError with the command's text and the box number.
  void ResetBox(int box);
  void EnableBox(int box, bool on);
  int GetHardwareVersion(int box);
  int GetFirmwareVersion(int box);
  double GetTimeBase() const;
  void SetTimeBase(double seconds);
  void SetRelay(int box, uint8_t value);
  uint8_t GetRelay(int box) const;
  void SetSource(int box, double level);
  double GetSource(int box) const;
  void SelectOscilloscope(int box);
  void SetTimer(int box, int which, uint8_t mode, uint8_t flag, double time, int32_t value, uint8_t byte1,
                uint8_t byte2);
  void SetOutput(int box, int which, int32_t a, int32_t b);
  int32_t GetOutputA(int box, int which) const;
  int32_t GetOutputB(int box, int which) const;
  void SetFunctionGenerator(int box, uint8_t kind, double frequency, int32_t value1, int32_t value2, uint8_t flag);
  void SetDigitalOutput(int box, int32_t value);
  int32_t GetDigitalOutput(int box) const;
  void SetCounterSetting(int box, int index, uint8_t value);
  uint8_t GetCounterSetting(int box, int index) const;
  void SetCounter(int box, int32_t value);
  int32_t GetCounter(int box) const;
  void SetStepperDelay(int box, int32_t value);
  int32_t GetStepperDelay(int box) const;
  uint8_t GetStepperFlag(int box) const;
  void ReadPositionA(int box, TVARIQPoint &p);
  void ReadPositionB(int box, TVARIQPoint &p);
  void SetPosition(int box, const TVARIQPoint &p);
  void SetFrequencyGenerator(int box, int32_t value);
  int32_t GetFrequency(int box) const;

private:
  static bool HasCache(int box) { return box >= 1 && box <= 8; }
  [[noreturn]] static void Fail(const char *text, int box);
  void SendOutput(int box, int which, int32_t a, int32_t b);
  void ReadPosition(int box, int command, TVARIQPoint &p);
  void ResendSettings(int box, int type);

  bool FSmartTimeout = false;
  uint8_t FBusyCode = 0;
  uint8_t FBoxType[9] = {};
  std::vector<uint8_t> FPayload;
  bool FPayloadOverflow = false;
  std::vector<uint8_t> FReply;
  std::unique_ptr<TLoggerArray> FLogger;

  // Caches, boxes 1..8 (index 0 unused).
  uint8_t FRelay[9] = {};
  double FSource[9];
  int32_t FOutputA[9][2];
  int32_t FOutputB[9][2];
  double FTimeBase = 0.1;
  int32_t FDigitalOutput[9] = {};
  uint8_t FCounterSetting[9][8];
  int32_t FCounter[9];
  int32_t FStepperDelay[9];
  uint8_t FStepperFlag[9] = {};
  int32_t FFrequency[9] = {};
};
