#include "VARIQSerial.h"

#include "Clock.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Wire rules
// ---------------------------------------------------------------------------

namespace VARIQ {

uint8_t BoxAddress(int box) {
  if (box <= 0 || box > 8) return 0;
  return static_cast<uint8_t>((0xFFu << (box - 1)) & 0xFFu);
}

std::vector<uint8_t> BuildFrame(int box, int command, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> frame;
  frame.reserve(3 + 2 * payload.size());
  frame.push_back(ESC);
  frame.push_back(BoxAddress(box));
  auto put = [&frame](uint8_t b) {
    frame.push_back(b);
    if (b == ESC) frame.push_back(ESC);
  };
  put(static_cast<uint8_t>(command & 0xFF));
  for (uint8_t b : payload) put(b);
  return frame;
}

bool ExpectsReply(int box, int command) { return command == 3 || (box >= 1 && command >= 1 && command != 13); }

namespace {
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool OneOf(int t, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), t) != types.end();
}
}  // namespace

bool CommandAllowed(int c, int t) {
  if (In(c, 3, 15)) return t != 0;
  if (In(c, 16, 19) || In(c, 22, 24) || In(c, 26, 31)) return OneOf(t, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  if (In(c, 20, 21) || In(c, 32, 42) || In(c, 45, 47) || In(c, 60, 63)) return OneOf(t, {1, 6, 7, 9, 10, 13, 14});
  if (c == 25 || c == 43 || c == 44) return OneOf(t, {1, 8, 9});
  if (In(c, 48, 54)) return OneOf(t, {2, 3, 4, 11, 12});
  if (c == 55) return t == 9;
  if (In(c, 64, 65) || In(c, 96, 99) || In(c, 102, 104) || In(c, 110, 111)) return OneOf(t, {3, 4});
  if (In(c, 66, 67)) return OneOf(t, {10, 13, 14});
  if (In(c, 80, 95)) return OneOf(t, {3, 4, 11, 12});
  return true;
}

int32_t ReplyTimeout(int c, int pid) {
  const bool pid108x = pid == 0x1080 || pid == 0x1081;
  int32_t t = 100;
  switch (c) {
    case 1: t = pid == 0x1010 ? 250 : 100; break;
    case 3: case 4: case 15: t = 4000; break;
    case 5: case 6: case 12: t = 2000; break;
    case 10: case 11: case 34: case 35: case 45: case 46: t = 200; break;
    case 18: case 19: case 22: case 23: case 24: t = pid108x ? 4000 : 100; break;
    case 43: t = pid108x ? 500 : 100; break;
    case 50: t = 1000; break;
    case 62: case 63: t = 500; break;
    case 88: case 92: case 93: t = 100000; break;
    default: break;
  }
  if (pid == 0x1020) t *= 2;
  return t;
}

int BoxTypeOfReply(uint8_t code, uint8_t &busyCode) {
  busyCode = 0;
  switch (code) {
    case 1: return 1;
    case 2: return 2;
    case 7: return 4;
    case 11: return 5;
    case 12: return 6;
    case 13: return 7;
    case 14: return 9;
    case 32: return 8;
    case 33: return 10;
    case 34: return 13;
    case 35: return 14;
    case 48: return 11;
    case 49: return 12;
    default: break;
  }
  if (code >= 128) {
    busyCode = static_cast<uint8_t>(256 - code);
    return 0;
  }
  return 15;
}

}  // namespace VARIQ

// ---------------------------------------------------------------------------
// TVARIQSerial
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TVARIQSerial,
                  TClassBuilder<TVARIQSerial>("TVARIQSerial", &TCustomUSBSerial::StaticClassInfo())
                      .Prop("AutoPort", TypeInfoBoolean(), &TVARIQSerial::AutoPort, &TVARIQSerial::SetAutoPort, 0)
                      .Prop("CommPort", TypeInfoAnsiString(), &TVARIQSerial::CommPort, &TVARIQSerial::SetCommPort)
                      .Prop("USB", TypeInfoBoolean(), &TVARIQSerial::USB, &TVARIQSerial::SetUSB, 0)
                      .Prop("DLLName", TypeInfoAnsiString(), &TVARIQSerial::DLLName, &TVARIQSerial::SetDLLName)
                      .Event("OnDevNodesChanged", static_cast<TNotifyEvent TVARIQSerial::*>(&TVARIQSerial::OnDevNodesChanged))
                      .Prop("SmartTimeout", TypeInfoBoolean(), &TVARIQSerial::SmartTimeout,
                            &TVARIQSerial::SetSmartTimeout, 0)
                      .Event("OnConfigChanged", &TVARIQSerial::OnConfigChanged)
                      .Event("OnWaiting", &TVARIQSerial::OnWaiting, "TWaitingEvent")
                      .Build())

TVARIQSerial::TVARIQSerial(TComponent *owner)
    : TCustomUSBSerial(owner), FReply(ReplyBufferSize, 0), FLogger(std::make_unique<TLoggerArray>()) {
  SetFullDuplex(false);
  SetFlushSettleTime(100);
  SetBaudrate(38400);
  SetPID(0x1000);
  SetDLLName("VARIQ.DLL");
  FPayload.reserve(64);
  for (int b = 0; b <= 8; ++b) {
    FSource[b] = 1.0;
    for (int w = 0; w < 2; ++w) {
      FOutputA[b][w] = -2048;
      FOutputB[b][w] = 2047;
    }
    for (int i = 0; i < 8; ++i) FCounterSetting[b][i] = 2;
    FCounter[b] = 1000;
    FStepperDelay[b] = 5000;
  }
}

TVARIQSerial::~TVARIQSerial() { FLogger.reset(); }

void TVARIQSerial::AddParam(int32_t value, int size) {
  size = std::clamp(size, 1, 4);
  if (FPayload.size() + static_cast<size_t>(size) > FrameBufferSize) {
    // The frame could never go out; the command that takes it fails.
    FPayloadOverflow = true;
    return;
  }
  const auto v = static_cast<uint32_t>(value);
  for (int i = size - 1; i >= 0; --i) FPayload.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool TVARIQSerial::SendCommand(int box, int command, int replyLength) {
  std::vector<uint8_t> payload;
  payload.swap(FPayload);
  const bool overflow = FPayloadOverflow;
  FPayloadOverflow = false;

  if (!IsOpen() || box < 0 || box > 8) return false;
  if (FSmartTimeout && box >= 1 && !VARIQ::CommandAllowed(command, FBoxType[box])) return false;
  if (overflow) return false;
  const bool expects = VARIQ::ExpectsReply(box, command);
  // Frames and replies that would not fit their buffers fail unsent.
  if (expects && (replyLength < 0 || static_cast<size_t>(replyLength) + 1 > ReplyBufferSize)) return false;
  const std::vector<uint8_t> frame = VARIQ::BuildFrame(box, command, payload);
  if (frame.size() > FrameBufferSize) return false;

  Write(frame.data(), static_cast<int>(frame.size()));
  if (!expects) {
    Sleep(25);
    return true;
  }

  const int need = replyLength + 1;
  int got = 0;
  const int32_t timeout = VARIQ::ReplyTimeout(command, GetConnectedPID());
  uint32_t start = timeGetTime();
  bool extraUsed = false;
  while (got < need) {
    if (!IsOpen()) return false;
    const int n = Read(FReply.data() + got, need - got);
    if (n > 0) {
      got += n;
      start = timeGetTime();
      extraUsed = false;
    } else {
      if (OnWaiting) {
        bool abort = false;
        OnWaiting(command, abort);
        if (abort) return false;
      }
      if (HasTimedOut(start, timeout)) {
        if (extraUsed) return false;
        extraUsed = true;  // exactly one more read
      }
      if (!ReadWaits()) WaitForInput(ReadWait);
    }
    if (got >= 1 && FReply[0] == 0) return false;
  }
  return true;
}

uint8_t TVARIQSerial::GetReplyByte(int offset) const {
  if (offset < 0 || static_cast<size_t>(offset) >= FReply.size()) return 0;
  return FReply[static_cast<size_t>(offset)];
}

uint16_t TVARIQSerial::GetReplyWord(int offset) const {
  return static_cast<uint16_t>((GetReplyByte(offset) << 8) | GetReplyByte(offset + 1));
}

int16_t TVARIQSerial::GetReplyInt16(int offset) const { return static_cast<int16_t>(GetReplyWord(offset)); }

int32_t TVARIQSerial::GetReplyLongInt(int offset) const {
  const uint32_t v = (uint32_t(GetReplyByte(offset)) << 24) | (uint32_t(GetReplyByte(offset + 1)) << 16) |
                     (uint32_t(GetReplyByte(offset + 2)) << 8) | uint32_t(GetReplyByte(offset + 3));
  return static_cast<int32_t>(v);
}

int TVARIQSerial::IdentifyBox(int box) {
  FBusyCode = 0;
  // Box 0 gives no reply and has no type of its own.
  if (!HasCache(box)) return 0;
  int type = 0;
  if (SendCommand(box, 1, 2)) type = VARIQ::BoxTypeOfReply(GetReplyByte(1), FBusyCode);
  if (type == FBoxType[box] && FBusyCode == 0) return type;
  FBoxType[box] = static_cast<uint8_t>(type);
  try {
    ResendSettings(box, type);
  } catch (const std::exception &) {
    // A box that fails a setting ends the re-send; identification stands.
  }
  if (OnConfigChanged) OnConfigChanged(this);
  return type;
}

void TVARIQSerial::ResendSettings(int box, int type) {
  auto functionGenerator = [&] { SetFunctionGenerator(box, 7, 0.0, 0, 0, 0); };
  auto counters = [&] {
    for (int i = 0; i < 8; ++i) SetCounterSetting(box, i, FCounterSetting[box][i]);
    SetCounter(box, FCounter[box]);
    SetStepperDelay(box, FStepperDelay[box]);
  };
  switch (type) {
    case 1:
      SelectOscilloscope(box);
      SetTimer(box, 0, 0, 0, 0.0, 0, 0, 0);
      SetTimer(box, 1, 0, 0, 0.0, 0, 0, 0);
      SetTimeBase(GetTimeBase());
      SetRelay(box, FRelay[box]);
      SetSource(box, FSource[box]);
      break;
    case 2:
      SelectOscilloscope(box);
      SendOutput(box, 0, FOutputA[box][0], FOutputB[box][0]);
      functionGenerator();
      break;
    case 3:
    case 4:
      SetDigitalOutput(box, FDigitalOutput[box]);
      SelectOscilloscope(box);
      // The outputs go out although the cache holds them already: the box
      // is new or restarted and has its own power-on values.
      SendOutput(box, 0, FOutputA[box][0], FOutputB[box][0]);
      if (type == 4) SendOutput(box, 1, FOutputA[box][1], FOutputB[box][1]);
      functionGenerator();
      counters();
      break;
    case 6:
      SetTimer(box, 0, 0, 0, 0.0, 0, 0, 0);
      SetTimeBase(GetTimeBase());
      break;
    case 7:
      ResetBox(box);
      break;
    case 8:
    case 10:
    case 13:
    case 14:
      SelectOscilloscope(box);
      break;
    case 9:
      ResetBox(box);
      SetFrequencyGenerator(box, FFrequency[box]);
      SetRelay(box, FRelay[box]);
      break;
    case 11:
      SetDigitalOutput(box, FDigitalOutput[box]);
      break;
    default:
      break;
  }
}

bool TVARIQSerial::IsPresent() { return (IsOpen() && IdentifyBox(1) != 0) || FBusyCode != 0; }

// ---------------------------------------------------------------------------
// Box commands
// ---------------------------------------------------------------------------

void TVARIQSerial::Fail(const char *text, int box) { throw EVARIQError(AnsiString(text) + IntToStr(box)); }

void TVARIQSerial::ResetBox(int box) {
  SendCommand(box, 0, 0);
  Sleep(250);
}

void TVARIQSerial::EnableBox(int box, bool on) {
  AddByte(on ? 1 : 0);
  SendCommand(box, 13, 0);
  if (!on) Sleep(250);
}

int TVARIQSerial::GetHardwareVersion(int box) { return SendCommand(box, 1, 2) ? GetReplyByte(2) : -1; }

int TVARIQSerial::GetFirmwareVersion(int box) { return SendCommand(box, 2, 2) ? GetReplyInt16(1) : -1; }

namespace {
bool FixedTimeBase(int pid) {
  return pid == 0x1080 || pid == 0x1081 || pid == 0x1090 || pid == 0x10A0 || pid == 0x10B0;
}
}  // namespace

double TVARIQSerial::GetTimeBase() const { return FixedTimeBase(GetConnectedPID()) ? 0.4 : FTimeBase; }

void TVARIQSerial::SetTimeBase(double seconds) {
  if (FixedTimeBase(GetConnectedPID()) || !IsFinite(seconds) || seconds < 0.001) return;
  FTimeBase = seconds;
  AddWord(static_cast<int32_t>(Round(seconds * 1000)));
  SendCommand(0, 47, 0);
}

void TVARIQSerial::SetRelay(int box, uint8_t value) {
  if (HasCache(box)) FRelay[box] = value;
  AddByte(value);
  if (!SendCommand(box, 43, 0)) Fail("Invalid relay R", box);
}

uint8_t TVARIQSerial::GetRelay(int box) const { return HasCache(box) ? FRelay[box] : 0; }

void TVARIQSerial::SetSource(int box, double level) {
  if (level < 0.05)
    level = 0;
  else if (level > 0.95)
    level = 1;
  if (HasCache(box)) FSource[box] = level;
  AddByte(static_cast<int32_t>(Round(level * 100)));
  if (!SendCommand(box, 44, 0)) Fail("Invalid source S", box);
}

double TVARIQSerial::GetSource(int box) const { return HasCache(box) ? FSource[box] : 1.0; }

void TVARIQSerial::SelectOscilloscope(int box) {
  if (!SendCommand(box, 28, 0)) Fail("Oscilloscope error in VARIQ ", box);
}

void TVARIQSerial::SetTimer(int box, int which, uint8_t mode, uint8_t flag, double time, int32_t value,
                            uint8_t byte1, uint8_t byte2) {
  AddByte(mode + 128 * flag);
  switch (mode) {
    case 1:
    case 6:
      AddLongInt(static_cast<int32_t>(Round(time * 100)));
      break;
    case 3:
    case 4:
    case 5:
    case 10:
      AddWord(value);
      AddByte(byte1);
      AddByte(byte2);
      break;
    case 8:
      AddWord(value);
      AddByte(static_cast<int32_t>(Round(time * 100)));
      AddByte(byte1);
      break;
    case 9:
      AddWord(value);
      AddByte(byte1);
      AddByte(0);
      break;
    default:  // 0, 2, 7 and 11 or more
      AddWord(0);
      AddWord(0);
      break;
  }
  if (!SendCommand(box, which % 2 == 0 ? 34 : 35, 0)) Fail("Timer error in VARIQ ", box);
}

void TVARIQSerial::SetOutput(int box, int which, int32_t a, int32_t b) {
  const int w = which == 0 ? 0 : 1;
  if (HasCache(box)) {
    if (FOutputA[box][w] == a && FOutputB[box][w] == b) return;
    FOutputA[box][w] = a;
    FOutputB[box][w] = b;
  }
  SendOutput(box, w, a, b);
}

void TVARIQSerial::SendOutput(int box, int which, int32_t a, int32_t b) {
  AddWord(a);
  AddWord(b);
  if (!SendCommand(box, which == 0 ? 49 : 65, 0))
    throw EVARIQError(AnsiString("Invalid output ") + (which == 0 ? "X" : "Y") + IntToStr(box));
}

int32_t TVARIQSerial::GetOutputA(int box, int which) const {
  return HasCache(box) ? FOutputA[box][which == 0 ? 0 : 1] : -2048;
}

int32_t TVARIQSerial::GetOutputB(int box, int which) const {
  return HasCache(box) ? FOutputB[box][which == 0 ? 0 : 1] : 2047;
}

void TVARIQSerial::SetFunctionGenerator(int box, uint8_t kind, double frequency, int32_t value1, int32_t value2,
                                        uint8_t flag) {
  AddByte(kind);
  AddLongInt(static_cast<int32_t>(Round(frequency * 1000)));
  AddWord(value1);
  AddWord(value2);
  AddByte(flag);
  if (!SendCommand(box, 50, 0)) Fail("Function generator error in VARIQ ", box);
}

void TVARIQSerial::SetDigitalOutput(int box, int32_t value) {
  if (HasCache(box)) FDigitalOutput[box] = value;
  AddWord(value);
  if (!SendCommand(box, 83, 0)) Fail("Invalid digital output at VARIQ ", box);
}

int32_t TVARIQSerial::GetDigitalOutput(int box) const { return HasCache(box) ? FDigitalOutput[box] : 0; }

void TVARIQSerial::SetCounterSetting(int box, int index, uint8_t value) {
  if (HasCache(box) && index >= 0 && index < 8) FCounterSetting[box][index] = value;
  AddByte(index);
  AddByte(value);
  if (!SendCommand(box, 84, 0)) Fail("Invalid counter in VARIQ ", box);
}

uint8_t TVARIQSerial::GetCounterSetting(int box, int index) const {
  return HasCache(box) && index >= 0 && index < 8 ? FCounterSetting[box][index] : 2;
}

void TVARIQSerial::SetCounter(int box, int32_t value) {
  if (HasCache(box)) FCounter[box] = value;
  AddWord(value / 200);
  if (!SendCommand(box, 85, 0)) Fail("Invalid counter in VARIQ ", box);
}

int32_t TVARIQSerial::GetCounter(int box) const { return HasCache(box) ? FCounter[box] : 1000; }

void TVARIQSerial::SetStepperDelay(int box, int32_t value) {
  if (HasCache(box)) FStepperDelay[box] = value;
  AddWord(value / 200);
  AddByte(GetStepperFlag(box));
  if (!SendCommand(box, 89, 0)) Fail("Invalid stepper delay of VARIQ ", box);
}

int32_t TVARIQSerial::GetStepperDelay(int box) const { return HasCache(box) ? FStepperDelay[box] : 5000; }

uint8_t TVARIQSerial::GetStepperFlag(int box) const { return HasCache(box) ? FStepperFlag[box] : 0; }

void TVARIQSerial::ReadPosition(int box, int command, TVARIQPoint &p) {
  if (!SendCommand(box, command, 4)) Fail("Invalid position VARIQ ", box);
  p.X = GetReplyInt16(1);
  p.Y = GetReplyInt16(3);
}

void TVARIQSerial::ReadPositionA(int box, TVARIQPoint &p) { ReadPosition(box, 90, p); }
void TVARIQSerial::ReadPositionB(int box, TVARIQPoint &p) { ReadPosition(box, 91, p); }

void TVARIQSerial::SetPosition(int box, const TVARIQPoint &p) {
  AddWord(p.X);
  AddWord(p.Y);
  if (!SendCommand(box, 92, 0)) Fail("Invalid position VARIQ ", box);
}

void TVARIQSerial::SetFrequencyGenerator(int box, int32_t value) {
  if (HasCache(box)) FFrequency[box] = value;
  AddLongInt(value);
  if (!SendCommand(box, 55, 0)) Fail("Frequency generator error in VARIQ ", box);
}

int32_t TVARIQSerial::GetFrequency(int box) const { return HasCache(box) ? FFrequency[box] : 0; }
