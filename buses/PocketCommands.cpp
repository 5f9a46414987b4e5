// The classic commands of a Pocket box: identification, the information
// block, the sensor memory, the inputs and their averaging, and the
// processing of the device's sample records they rest on.
#include "PocketVARIQ.h"

#include "NetworkVARIQ.h"

#include <algorithm>
#include <cmath>

using namespace Pocket;

namespace {

// Payload bytes a command needs after its command byte; a shorter request
// is refused with the failure status.
int PayloadNeeded(int command) {
  switch (command) {
    case 5: return 6;
    case 6: case 47: return 2;
    case 9: case 14: case 18: case 19: case 20: case 21: case 22: case 23: return 1;
    case 15: case 24: return 2;
    case 45: return 3;
    case 26: return 7;
    case 30: case 31: return 6;
    case 34: return 1;
    case 41: return 5;
    case 60: return 7;
    case 25: case 43: return 1;
    case 55: return 4;
    default: return 0;
  }
}

bool Is(int code, std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

constexpr int SampleStep = 384;  // µs of the input stream's time base per record
constexpr int Overrange = 2047;
constexpr int Small = 200;

int RoundToInt(double v) { return static_cast<int>(std::llround(v)); }

}  // namespace

// ---------------------------------------------------------------------------
// Dispatcher
// ---------------------------------------------------------------------------

void TPocketVARIQ::Dispatch() {
  const int command = ReqByte(0);
  if (FRequestLength < 1 || FRequestLength - 1 < PayloadNeeded(command)) {
    Answer(0);
    return;
  }
  if (FNetwork && DispatchNetwork(command)) return;
  switch (command) {
    case 0:
      InitialiseDevice();
      return;  // no answer
    case 1: {
      const int release = FDevice->DeviceVersion();
      AddReplyByte(13);
      AddReplyByte(release < 100 ? 0 : release <= 102 ? 1 : 2);
      Answer(1);
      return;
    }
    case 2:
      AddReplyWord(FDevice->DeviceVersion());
      Answer(1);
      return;
    case 3:
    case 13:
      return;  // no answer
    case 4:
      Answer(1);
      return;
    case 5: {
      const int a = ReqWord(1);
      const int32_t v = ReqLong(3);
      if (a == 0xFFFF) {
        // The serial is written once only.
        if (FSensorSerial != -1) {
          Answer(0);
        } else if (WriteInfo(1, v, 4)) {
          FSensorSerial = v;
          Answer(1);
        }
      } else if ((a & 0xC000) == 0xC000) {
        if (EepromWrite(a & 0x7FF, v)) Answer(1);
      } else {
        const int address = (a + 32) & 0xFF;
        if (WriteInfo(address, v, 4)) {
          if (address >= 32 && address <= 44 && address % 4 == 0) FSensorConstants[(address - 32) / 4] = v;
          Answer(1);
        }
      }
      return;
    }
    case 6: {
      const int a = ReqInt16(1);
      int32_t x;
      switch (a) {
        case -9: x = static_cast<int32_t>(FLineRegB); break;
        case -8: x = static_cast<int32_t>(FLineRegA); break;
        case -7: x = FAux[3]; break;
        case -6: x = FAux[2]; break;
        case -5: x = FAux[1]; break;
        case -4: x = FAux[0]; break;
        case -3: x = 0; break;
        case -2: x = FDevice->DeviceVersion(); break;
        case -1: x = FSensorSerial; break;
        default:
          if ((a & 0xC000) == 0xC000) {
            const int location = a & 0x7FF;
            if (!EepromRead(location, x)) return;  // no answer
            if ((FSensorCode == 60 || FSensorCode == 61) && location == 0x400) {
              FSensorMemoryWord = x;
              if (x == CalibrationMarker)
                for (int i = 0; i < 4; ++i) {
                  int32_t k;
                  FEepromConstants[i] = EepromRead(0x404 + 4 * i, k) ? k : -1;
                }
            }
          } else {
            uint8_t reply[DeviceReport];
            const int n = ReadInfo((a + 32) & 0xFF, reply);
            x = n >= 5 ? GetLongAt(reply, n, 1) : -1;
          }
          break;
      }
      AddReplyLong(x);
      Answer(1);
      return;
    }
    case 8:
      AddReplyByte(FBus->SyncLines());
      Answer(1);
      return;
    case 9:
      FBus->SetBoxSyncLines(FBox, ReqByte(1));
      Answer(1);
      return;
    case 14:
      if (ReqByte(1) > 0) {
        FInfoByte = (FInfoByte + 1) & 0xFF;
        WriteInfo(0, ~FInfoByte & 0xFF, 1);  // the answer is awaited and ignored
      }
      AddReplyByte(FInfoByte);
      Answer(1);
      return;
    case 15: {
      const int c = ReqByte(1), v = ReqByte(2);
      if (c == 'A') {
        if (FRangeA != -1 && WriteInfo(5 + 2 * OffsetGroup(FRangeA), static_cast<int8_t>(v), 2)) Answer(1);
      } else if (c == 'C') {
        if (WriteInfo(0, ~v & 0xFF, 1)) Answer(1);
      } else if (c == 'S') {
        if (WriteInfo(1, -1, 4)) Answer(1);
      } else {
        Answer(0);
      }
      // The device is read out again before the next request.
      FInitialised = false;
      return;
    }
    case 16:
    case 17:
    case 32: {
      // A running stream brings the sensor's state anyway.
      const bool streaming = FNetwork ? InputStreamRuns() || (command != 32 && StreamRuns(Network::DevRegister))
                                      : InputStreamRuns() || TimerStreamRuns();
      if (!streaming && !TakeSample({1})) return;
      if (command == 32) {
        AddReplyByte(FConnector);
      } else {
        if (FSensorCode != 60 && FSensorCode != 61) FSensorMemoryWord = 0;
        AddReplyByte(FSensorCode);
      }
      Answer(1);
      return;
    }
    case 18:
    case 19: {
      const int r = ReqByte(1);
      if (!FRecordingFlag && r != 255 && (r != FRangeA || (InputStreamRuns() && FSensorCode != 17 && FSensorCode != 145)))
        ApplyRange(FRangeA, r);
      if (!InputStreamRuns() && !StreamRuns(DevPacked) && !StreamRuns(0x70) && !StreamRuns(0x80)) {
        std::vector<uint8_t> data = {3};
        if (r != 255) data.push_back(static_cast<uint8_t>(Selector(FRangeA)));
        if (!TakeSample(data)) return;
      }
      if ((FSensorCode & 0x7F) == 0x25 && !FShiftOutDone) {
        Answer(0);
        return;
      }
      AddReplyWord(FValue[FRangeA & 7]);
      Answer(FState[FRangeA & 7]);
      return;
    }
    case 20:
    case 21: {
      const int s = ReqByte(1);
      if (s == 19) {
        FRangeA = 0x408;
        const int offset = OffsetOf(0x408);
        FOffset[0] = FOffset[4] = FOffset[2] = offset;
        SendDeviceCommand(DevStream, {10, static_cast<uint8_t>(Selector(0x408)),
                                      static_cast<uint8_t>(Selector(0x40C)),
                                      static_cast<uint8_t>(Selector(0x40A))});
        ResetWindow(3);
        int records = 0;
        uint8_t reply[DeviceReport];
        while (records < 3) {
          const int n = ReceiveDeviceReply(reply);
          if (n < 5) break;
          records += (n - 1) / 4;
          ProcessInputRecords(reply, n);
        }
        if (records < 3) {
          Answer(0);
          return;
        }
        AddReplyWord(FValue[0]);
        AddReplyWord(FValue[4]);
        AddReplyWord(FValue[2]);
        Answer(1);
      } else if (s == 27) {
        // The converted pair; the times come from the sensor automations.
        const bool eeprom = FSensorMemoryWord == CalibrationMarker;
        const int32_t *k = eeprom ? FEepromConstants : FSensorConstants;
        FAux[0] = FH1;
        FAux[1] = FH2;
        int first = -10000, second = -10000;
        if (FTimesValid && FH1 != 0 && FH2 != 0 && k[1] > 0) {
          const int64_t q = (int64_t(k[0]) + (int64_t(FH1) - FH2) * 125 / 4) * 10000 / k[1];
          first = q <= 0 ? 0 : q >= 10000 ? 10000 : MapRatio(static_cast<int>(q));
        }
        FAux[2] = FT1;
        FAux[3] = FT2;
        if (FTimesValid && FT1 != 0 && FT2 != 0 && k[3] > 0) {
          const int64_t q = (int64_t(k[2]) + (int64_t(FT2) - FT1) * 125 / 16) * 10000 / k[3];
          second = MapScale(static_cast<int>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX)));
        }
        AddReplyWord(first);
        AddReplyWord(second);
        Answer(1);
      } else if (s == 16 || s == 144) {
        ReactionReading(s);
      } else if (s == 17) {
        AddReplyLong(static_cast<int32_t>(FPulseInterval * 4));
        Answer(1);
      } else {
        Answer(0);
      }
      return;
    }
    case 22:
    case 23: {
      const int r = ReqByte(1);
      int input;
      if (FSensorCode == 160) {
        if (r % 2 == 0) {
          ApplyRange(FRangeA, r);
          FRangeB |= 1;
          input = FRangeA & 7;
        } else {
          ApplyRange(FRangeB, r);
          FRangeA &= ~1;
          input = FRangeB & 7;
        }
        if (!InputStreamRuns() && !StreamRuns(DevPacked)) StartInputStream(3, {FRangeA, FRangeB}, 2);
      } else {
        if (r != 255) ApplyRange(FRangeA, r);
        if (!InputStreamRuns()) StartInputStream(3, {FRangeA}, 1);
        input = FRangeA & 7;
      }
      AnswerWindow(input);
      return;
    }
    case 24: {
      if (FSensorCode != 160) return;  // no answer
      ApplyRange(FRangeA, ReqByte(1));
      ApplyRange(FRangeB, ReqByte(2));
      if (!InputStreamRuns()) StartInputStream(3, {FRangeA, FRangeB}, 2);
      if (!FWindowValid) {
        Answer(0);
        return;
      }
      AddReplyLong(FWindow[FRangeA & 7].ResMeanSquare);
      AddReplyLong(FWindow[FRangeB & 7].ResMeanSquare);
      AddReplyLong(FWindow[FRangeA & 7].ResMeanProduct);
      Answer(1);
      return;
    }
    case 45:
      if (ShiftOut(ReqByte(1), ReqWord(2))) Answer(1);
      return;
    case 47:
      FAverageTime = std::max(ReqWord(1), 5);
      ResetWindow(FInputCount);
      Answer(1);
      return;
    case 26:
      ConfigureRecording(ReqWord(1), ReqWord(3), ReqByte(5), ReqInt16(6));
      Answer(1);
      return;
    case 27:
      StartRecording();
      Answer(1);
      return;
    case 28:
      StopRecording();
      Answer(1);
      return;
    case 29:
      AddReplyByte(RecordingStatus());
      AddReplyWord(FRecorded[0]);
      Answer(FStreamLost ? 2 : 1);
      return;
    case 30:
    case 31:
      ReadRecording(command == 31 && FTwoChannel ? 1 : 0, ReqWord(1), ReqWord(3), ReqWord(5));
      Answer(FStreamLost ? 2 : 1);
      return;
    case 34: {
      const int mode = ReqByte(1) & 0x7F;
      // Each mode's data must be there in full.
      const int needed = mode == 1 || mode == 6 ? 5 : mode == 3 || mode == 4 || mode == 5 || mode == 8 ? 5 : 1;
      if (FRequestLength - 1 < needed) {
        Answer(0);
        return;
      }
      SelectTimerMode(ReqByte(1));
      return;
    }
    case 37:
      TimerStart(true);
      return;
    case 38:
      TimerStop();
      Answer(1);
      return;
    case 39:
      TimerRead();
      return;
    case 41:
      ReadEvents(ReqByte(1), ReqWord(2), ReqWord(4));
      return;
    case 60:
      ReadSpectrum(ReqWord(1), ReqWord(3), ReqWord(5), ReqByte(7));
      return;
    default:
      // Everything the box does not know: the failure status.
      Answer(0);
      return;
  }
}

// ---------------------------------------------------------------------------
// Inputs
// ---------------------------------------------------------------------------

void TPocketVARIQ::AnswerWindow(int input) {
  if (!FWindowValid) {
    Answer(0);
    return;
  }
  const TPocketWindow &w = FWindow[input];
  AddReplyWord(w.ResMin);
  AddReplyWord(w.ResMax);
  AddReplyWord(w.ResMean);
  AddReplyLong(w.ResMeanSquare);
  Answer(w.ResState);
}

int TPocketVARIQ::Selector(int range) const { return FNetwork ? Network::InputSelector(range) : InputSelector(range); }

int TPocketVARIQ::OffsetGroup(int range) const {
  const int group = Selector(range) >> 3;
  return FNetwork ? group & 3 : group;
}

bool TPocketVARIQ::ApplyRange(int &stored, int range) {
  if (range == 255 || range == stored) return false;
  stored = range;
  FOffset[range & 7] = OffsetOf(range);
  FLastCommand = 0;  // the next check restarts the input stream
  return true;
}

bool TPocketVARIQ::TakeSample(const std::vector<uint8_t> &data) {
  SendDeviceCommand(DevSample, data);
  uint8_t reply[DeviceReport];
  const int n = ReceiveDeviceReply(reply);
  if (n < 5) return false;
  ProcessInputRecords(reply, 5);
  return true;
}

void TPocketVARIQ::StartInputStream(int interval, const std::vector<int> &ranges, int inputs) {
  std::vector<uint8_t> data = {static_cast<uint8_t>(interval)};
  for (int r : ranges) data.push_back(static_cast<uint8_t>(Selector(r)));
  SendDeviceCommand(DevStream, data);
  ResetWindow(inputs);
}

void TPocketVARIQ::SetSensorCode(int b) {
  FPrevConnector = FConnector;
  const int c = b & 0x3F;
  if (FNetwork) {
    // The connector lines come as they are.
    FConnector = (b >> 6) & 3;
    if (Is(c, {2, 4, 11, 28, 29, 40, 44, 45, 46, 48, 51, 52, 60, 61}))
      FSensorCode = c;
    else if (Is(c, {3, 16, 19, 27, 47, 53}))
      FSensorCode = (b ^ 0xC0) & ~0x40;
    else if (c == 63)
      FSensorCode = 255;
    else
      FSensorCode = b ^ 0xC0;
    return;
  }
  FConnector = ((b >> 6) & 3) ^ 3;
  if (Is(c, {2, 4, 11, 28, 29, 40, 44, 45, 46, 48, 51, 52, 60, 61}))
    FSensorCode = c;
  else if (Is(c, {3, 16, 19, 27, 47, 53}))
    FSensorCode = b & ~0x40;
  else if (c == 63)
    FSensorCode = 255;
  else
    FSensorCode = b;
}

void TPocketVARIQ::StoreSample(int raw, int input) {
  FPrevValue[input] = FValue[input];
  FValue[input] = raw;
  FState[input] = 1;
  if (raw <= -Overrange || raw >= Overrange) FState[input] = 2;
  if (raw > -Small && raw < Small) FState[input] = 3;
  FValue[input] += FOffset[input];
}

void TPocketVARIQ::ResetWindow(int inputs) {
  FWindowValid = false;
  FInputCount = std::clamp(inputs, 1, 4);
  for (TPocketWindow &w : FWindow) {
    const TPocketWindow fresh;
    w.Min = fresh.Min;
    w.Max = fresh.Max;
    w.Sum = 0;
    w.Count = 0;
    w.ProductSum = w.SquareSum = 0;
  }
}

void TPocketVARIQ::CloseWindows(int samples) {
  for (int i = 0; i < 8; ++i) {
    TPocketWindow &w = FWindow[i];
    if (w.Count != samples || samples <= 0) continue;
    w.ResMin = w.Min;
    w.ResMax = w.Max;
    const int low = w.Min - FOffset[i], high = w.Max - FOffset[i];
    w.ResState = 1;
    if (low <= -Overrange || high >= Overrange)
      w.ResState = 2;
    else if (low > -Small && high < Small)
      w.ResState = 3;
    w.ResMean = static_cast<int>(w.Sum / w.Count);
    w.ResMeanProduct = RoundToInt(w.ProductSum / w.Count);
    w.ResMeanSquare = RoundToInt(w.SquareSum / w.Count);
  }
  ResetWindow(FInputCount);
  FWindowValid = true;
}

void TPocketVARIQ::ProcessInputRecords(const uint8_t *buffer, int count) {
  // The window closes on input A's sample.
  const int a = FNetwork && (FRangeA & 0xF8) == 0xF8 ? 0 : FRangeA & 7, b = FRangeB & 7;
  for (int p = 1; p + 3 < count; p += 4) {
    int i = ~buffer[p] & 7;
    if (FNetwork) {
      switch (buffer[p] & 0xF8) {
        case 0x00: i = 0; break;
        case 0x20: i = 1; break;
        case 0x80: i = 2; break;
        case 0xA0: i = 3; break;
        default: i = buffer[p] & 7; break;
      }
    }
    SetSensorCode(buffer[p + 1]);
    StoreSample(static_cast<int16_t>((buffer[p + 2] << 8) | buffer[p + 3]), i);
    FElapsed += SampleStep;
    // Samples per window, to the nearest integer.
    const int64_t divisor = int64_t(SampleStep) * FInputCount;
    const int d = static_cast<int>((int64_t(FAverageTime) * 1000 + divisor / 2) / divisor);
    if (i == a && FWindow[a].Count == d) CloseWindows(d);
    TPocketWindow &w = FWindow[i];
    const int v = FValue[i];
    w.Min = std::min(w.Min, v);
    w.Max = std::max(w.Max, v);
    w.Sum += v;
    w.SquareSum += double(v) * v;
    if (FInputCount == 2) {
      const double pair = (double(v) + FPrevValue[i]) * 0.5;
      if (i == a) FWindow[b].ProductSum += pair * FValue[b];
      if (i == b) FWindow[a].ProductSum += pair * FValue[a];
    }
    ++w.Count;
  }
}

// ---------------------------------------------------------------------------
// The sensor lines: bit-banged I2C and the clocked serial output
// ---------------------------------------------------------------------------

int TPocketVARIQ::PortStep(int code, bool flush) {
  FPortCodes.push_back(static_cast<uint8_t>(code));
  if (!flush && FPortCodes.size() < 6) return 0;
  if (FPortFailed) {
    // The device stopped answering: the rest of the operation is void.
    FPortCodes.clear();
    return 0;
  }
  std::vector<uint8_t> data;
  data.reserve(FPortCodes.size() + 1);
  data.push_back(FPortMode);
  for (uint8_t c : FPortCodes) data.push_back(c);
  const int sent = static_cast<int>(FPortCodes.size());
  FPortCodes.clear();
  SendDeviceCommand(DevSample, data);
  int accounted = 0;
  uint8_t reply[DeviceReport];
  int n = 0;
  while (accounted < sent) {
    n = ReceiveDeviceReply(reply);
    if (n < 5) {
      FPortFailed = true;
      return 0;
    }
    accounted += (n - 1) / 4;
  }
  // The connector byte of the last record: the data line in bit 0, the
  // two connector lines inverted in bits 6 and 7.
  const int sample = reply[n - 3];
  if (FNetwork) return sample & 1;
  FLineRegA = (FLineRegA << 1) | static_cast<uint32_t>(~sample >> 6 & 1);
  FLineRegB = (FLineRegB << 1) | static_cast<uint32_t>(~sample >> 7 & 1);
  return sample & 1;
}

int TPocketVARIQ::Pin(bool dataHigh, bool clockHigh, bool flush) {
  return PortStep(1 + (dataHigh ? 0 : 2) + (clockHigh ? 0 : 4), flush);
}

void TPocketVARIQ::I2CStart() {
  Pin(true, true);
  Pin(false, true);
  Pin(false, false, true);
}

void TPocketVARIQ::I2CStop() {
  Pin(false, false);
  Pin(false, true);
  Pin(true, true, true);
  Pin(true, false, true);
}

int TPocketVARIQ::I2CWriteByte(int b) {
  for (int k = 7; k >= 0; --k) {
    const bool bit = (b >> k) & 1;
    Pin(bit, false);
    Pin(bit, true);
    Pin(bit, false);
  }
  Pin(true, false);
  const int ack = Pin(true, true, true);
  Pin(true, false, true);
  return ack;
}

int TPocketVARIQ::I2CReadByte(bool last) {
  int v = 0;
  for (int k = 0; k < 8; ++k) {
    Pin(true, false);
    v = (v << 1) | Pin(true, true, true);
    Pin(true, false);
  }
  Pin(last, false);
  Pin(last, true);
  Pin(last, false, true);
  return v;
}

// Start and the device byte of location (bits 8..10 in bits 1..3), once
// more after a missing acknowledge.
void TPocketVARIQ::I2CAddress(int location, bool read) {
  const int device = 0xA0 | ((location >> 7) & 0x0E) | (read ? 1 : 0);
  I2CStart();
  if (I2CWriteByte(device) != 0 && !read) {
    I2CStart();
    I2CWriteByte(device);
  }
}

bool TPocketVARIQ::EepromWrite(int address, int32_t value) {
  FPortMode = 1;
  FPortFailed = false;
  if (address == 0x7FC) {
    I2CAddress(0x7FF, false);
    I2CWriteByte(0xFF);
    I2CWriteByte(value & 0xFF);
    I2CStop();
    return !FPortFailed;
  }
  for (int i = 0; i < 4 && !FPortFailed; ++i) {
    const int location = (address + i) & 0x7FF;
    I2CAddress(location, false);
    I2CWriteByte(location & 0xFF);
    I2CWriteByte((static_cast<uint32_t>(value) >> (8 * (3 - i))) & 0xFF);
    I2CStop();
  }
  return !FPortFailed;
}

bool TPocketVARIQ::EepromRead(int address, int32_t &value) {
  FPortMode = 1;
  FPortFailed = false;
  address &= 0x7FF;
  I2CAddress(address, false);
  I2CWriteByte(address & 0xFF);
  I2CAddress(address, true);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint32_t>(I2CReadByte(i == 3));
  I2CStop();
  value = static_cast<int32_t>(v);
  return !FPortFailed;
}

bool TPocketVARIQ::ShiftOut(int bits, int value) {
  FShiftOutDone = true;
  FPortFailed = false;
  FLineRegA = FLineRegB = 0;
  FPortMode = 2;
  FPortCodes.clear();
  int s = Selector(FRangeA) ^ 4;
  PortStep(s, false);
  for (int k = bits - 1; k >= 0; --k) {
    // Bits above the word's 16 are 0. The Pocket model's data line is the
    // inverse of selector bit 0, the Network model's the bit itself.
    const int bit = k < 16 ? (value >> k) & 1 : 0;
    if ((s & 1) != (FNetwork ? bit : bit ^ 1)) {
      s ^= 1;
      PortStep(s, false);
    }
    PortStep(s ^ 2, false);
    PortStep(s, false);
    if (!FNetwork) PortStep(s, true);
  }
  PortStep(Selector(FRangeA), true);
  FPortMode = 1;
  if (!FNetwork)
    for (uint32_t *reg : {&FLineRegA, &FLineRegB}) {
      *reg >>= 1;
      if (*reg & 0x8000) *reg |= 0xFFFF0000u;
    }
  return !FPortFailed;
}
