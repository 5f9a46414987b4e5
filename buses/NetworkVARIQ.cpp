// The Network bus's boxes: what they do apart from a Pocket box.
#include "NetworkVARIQ.h"

#include <algorithm>

using namespace Pocket;

int Network::InputSelector(int range) {
  int base;
  switch (range & 0xF8) {
    case 0x00: base = 0x10; break;
    case 0x20: base = 0x18; break;
    case 0x28: base = 0x08; break;
    case 0x38: base = 0x20; break;
    case 0x48: base = 0x10; break;
    case 0x58: base = 0x40; break;
    case 0x68: base = 0x18; break;
    case 0x78: base = 0x60; break;
    case 0x98: base = 0x80; break;
    case 0xB8: base = 0xA0; break;
    case 0xD8: base = 0xC0; break;
    case 0xF8: base = 0xE0; break;
    default: base = 0x00; break;  // 0x08, 0x10 and any other
  }
  return base + (range & 7);
}

RIZU_DEFINE_CLASS(TNetworkUSB, TClassBuilder<TNetworkUSB>("TNetworkUSB", &TPocketUSB::StaticClassInfo()).Build())

TNetworkUSB::TNetworkUSB(TPocketVARIQ *thread) : TPocketUSB(thread) { SetPID(Network::PID); }

namespace {

bool Refused(int command) {
  return command == 7 || (command >= 10 && command <= 12) || (command >= 33 && command <= 42) || command == 44 ||
         command == 46 || (command >= 48 && command <= 54) || command > 55;
}

bool IsQuadRange(int range) {
  const int g = range & 0xF8;
  return g == 0x58 || g == 0x78 || g == 0xD8 || g == 0xF8;
}

}  // namespace

bool TPocketVARIQ::DispatchNetwork(int command) {
  if (Refused(command)) {
    Answer(0);
    return true;
  }
  switch (command) {
    case 1:
      AddReplyByte(14);
      AddReplyByte(FDevice->DeviceVersion() >= 100 ? 1 : 0);
      Answer(1);
      return true;
    case 5: {
      const int a = ReqWord(1);
      if (a == 0xFFFF || (a & 0xC000) == 0xC000) return false;
      // Only the serial has a copy here.
      if (WriteInfo((a + 32) & 0xFF, ReqLong(3), 4)) Answer(1);
      return true;
    }
    case 6: {
      const int a = ReqInt16(1);
      int32_t x = 0;
      if (a == -8 || a == -9) {
        if (!EepromRead(a == -8 ? 0x7F8 : 0x7F7, x)) return true;  // no answer
      } else if ((a & 0xC000) == 0xC000 && (a & 0x7FF) == 0x400 && (FSensorCode == 60 || FSensorCode == 61)) {
        if (!EepromRead(0x400, x)) return true;
        FSensorMemoryWord = x;
      } else {
        return false;
      }
      AddReplyLong(x);
      Answer(1);
      return true;
    }
    case 20:
    case 21: {
      const int s = ReqByte(1);
      if (s == 17 || s == 19) return false;
      Answer(0);
      return true;
    }
    case 22:
    case 23:
      if (!IsQuadRange(ReqByte(1))) return false;
      QuadReading(ReqByte(1));
      return true;
    case 25:
      SetRelay(ReqByte(1) & 1);
      Answer(1);
      return true;
    case 43:
      SetRelay(ReqByte(1) != 0 ? 1 : 0);
      Answer(1);
      return true;
    case 55:
      EmulateFrequency(ReqLong(1));
      return true;
    default:
      return false;
  }
}

void TPocketVARIQ::SetRelay(int state) {
  SendDeviceCommand(Network::DevRegister, {1, static_cast<uint8_t>(state)});
  uint8_t reply[DeviceReport];
  ReceiveDeviceReply(reply);  // awaited, not looked at
}

void TPocketVARIQ::EmulateFrequency(int32_t frequency) {
  for (const int32_t value : {int32_t(19), int32_t(2400), (frequency / 10000) * 4 + 1}) {
    const auto v = static_cast<uint32_t>(value);
    SendDeviceCommand(Network::DevRegister,
                      {1, 255, 0, uint8_t((v >> 16) & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF)});
  }
  FDoneFlag = false;
  uint8_t reply[DeviceReport];
  for (int records = 0; !FDoneFlag && records < 30;) {
    const int n = ReceiveDeviceReply(reply);
    if (n < 5) break;
    ProcessFlagRecords(reply, n);
    records += (n - 1) / 4;
  }
  Answer(FDoneFlag ? 1 : 0);
}

void TPocketVARIQ::ProcessFlagRecords(const uint8_t *buffer, int count) {
  for (int p = 1; p + 3 < count; p += 4) {
    FDoneFlag = (buffer[p] & 4) != 0;
    SetSensorCode(buffer[p + 1]);
  }
}

void TPocketVARIQ::QuadReading(int range) {
  if ((FRangeA & 0xF8) != 0xF8) {
    FLastCommand = 0;  // the four-input stream starts afresh
    FRangeA = (FRangeA & 7) | 0xF8;
    for (int i = 0; i < 4; ++i) FOffset[i] = FOffsetTable[0];
  }
  if (!InputStreamRuns()) {
    const int low = FRangeA & 7;
    StartInputStream(3, {0x1F8 | low, 0x1D8 | low, 0x178 | low, 0x158 | low}, 4);
  }
  switch (range & 0xF8) {
    case 0x58: AnswerWindow(3); break;
    case 0x78: AnswerWindow(2); break;
    case 0xD8: AnswerWindow(1); break;
    default: AnswerWindow(0); break;
  }
}
