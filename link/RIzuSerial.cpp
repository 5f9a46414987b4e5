#include "RIzuSerial.h"

#include "Clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

const char kInvalidData[] = "Invalid RIzu Data";
const char kInvalidApparatus[] = "Invalid RIzu Apparatus";
const char kUsbOnly[] = "Supported by USB only";

AnsiString TwoDecimals(int hundredths) {
  AnsiString s = IntToStr(hundredths / 100) + ".";
  const int f = hundredths % 100;
  if (f < 10) s += "0";
  return s + IntToStr(f);
}

char RevisionLetter(int revision) {
  // Revision 1 is A; none, or one beyond the character set, is X.
  if (revision < 1 || revision + 64 > 255) return 'X';
  return static_cast<char>(revision + 64);
}

// Value to the nearest integer (halves to even), checked into lo..hi.
bool ToRange(double value, int64_t lo, int64_t hi, int64_t &out) {
  if (!IsFinite(value) || std::fabs(value) > 9.0e15) return false;
  out = Round(value);
  return out >= lo && out <= hi;
}

}  // namespace

// ---------------------------------------------------------------------------
// Wire rules
// ---------------------------------------------------------------------------

namespace RIzu {

int32_t SignedWord(double value, double scale, const AnsiString &failText) {
  int64_t v = 0;
  if (!ToRange(value * scale, -32768, 32767, v)) throw EVARIQError(failText);
  return static_cast<int32_t>(v);
}

int32_t GateTimeCode(double seconds, const AnsiString &failText) {
  if (!IsFinite(seconds)) throw EVARIQError(failText);
  return seconds < 0.51 ? SignedWord(seconds * 10 - 5, 1, failText) : SignedWord(seconds, 1, failText);
}

double GateTimeOfCode(int32_t code) {
  const double t = code > 0 ? code : (code + 5) / 10.0;
  // The callers divide by the gate time.
  if (!(t > 0)) throw EVARIQError(kInvalidData);
  return t;
}

double NormaliseTargetAngle(double angle, int resolution, const AnsiString &failText) {
  if (!IsFinite(angle)) throw EVARIQError(failText);
  const double limit = resolution == 100 ? 180.0 : 360.0;
  // Whole turns off, as often as needed, in one step: the result is the
  // one that subtracting or adding 360 until within the limits gives.
  if (angle > limit) {
    const double r = std::fmod(angle - limit, 360.0);
    return r == 0 ? limit : limit + r - 360.0;
  }
  if (angle < -limit) {
    const double r = std::fmod(-limit - angle, 360.0);
    return r == 0 ? -limit : -limit - r + 360.0;
  }
  return angle;
}

AnsiString FormatRIzuVersion(int firmware, int revision) {
  const AnsiString v = firmware < 0 ? AnsiString("ERROR.") : TwoDecimals(firmware) + ".";
  return v + RevisionLetter(revision);
}

AnsiString FormatRIzu2Version(int word, int revision) {
  if (word < 0) return AnsiString("ERROR.") + RevisionLetter(revision);
  AnsiString s = TwoDecimals(word / 100) + "." + RevisionLetter(revision) + "-" + IntToStr((word / 10) % 10);
  if (word % 10 != 9) s += "." + IntToStr(word % 10);
  return s;
}

bool ReadLineNumber(const AnsiString &text, double &value) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  size_t i = b;
  if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < e && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < e && text[i] == '.') {
    ++i;
    while (i < e && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exp = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != e) return false;
  size_t from = b;
  if (text[from] == '+') ++from;  // from_chars takes no plus sign
  double v = 0;
  const auto r = std::from_chars(text.data() + from, text.data() + e, v);
  if (r.ec != std::errc() || r.ptr != text.data() + e || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ParseStatusLine(const AnsiString &line, TXRayStatus &status, AnsiString &identification) {
  if (line.compare(0, 4, "RIzu") != 0) return false;
  identification = line.substr(0, 7);
  if (line.size() < 9) return false;
  TXRayStatus s;
  switch (line[8]) {
    case '0': s.Flags = 0; break;
    case '1': s.Flags = xsScan; break;
    case '2': s.Flags = xsReplay; break;
    default: return false;
  }
  if (line.size() >= 13) {
    switch (line[12]) {
      case 'C': s.Flags |= xsCoupled; break;
      case 'S': s.Flags |= xsSensor; break;
      case 'T': s.Flags |= xsTarget; break;
      default: break;
    }
  }
  // Labels and units in cp1252: ß is 0xDF, ° is 0xB0.
  struct Field {
    const char *Label, *Unit;
    double *Into;
  };
  double rate = 0;
  const Field fields[] = {
      {"U=", "kV", &s.U},
      {"I=", "mA", &s.I},
      {"\xDF" "1=", "\xB0", &s.BetaMin},
      {"\xDF" "2=", "\xB0", &s.BetaMax},
      {"d\xDF=", "\xB0", &s.DeltaBeta},
      {"dt=", "s", &s.GateTime},
      {"\xDF" "T=", "\xB0", &s.TargetAngle},
      {"\xDF" "S=", "\xB0", &s.SensorAngle},
      {"R=", "/s", &rate},
  };
  size_t pos = std::min<size_t>(10, line.size());
  for (const Field &f : fields) {
    const size_t at = line.find(f.Label, pos);
    if (at == AnsiString::npos) return false;
    const size_t from = at + std::char_traits<char>::length(f.Label);
    const size_t unit = line.find(f.Unit, from);
    if (unit == AnsiString::npos) return false;
    if (!ReadLineNumber(line.substr(from, unit - from), *f.Into)) return false;
    pos = from;
  }
  int64_t v = 0;
  if (!ToRange(rate, INT32_MIN, INT32_MAX, v)) return false;
  s.Rate = static_cast<int32_t>(v);
  if (!(s.GateTime > 0)) return false;  // the gate time divides the counts
  s.Counts = -1;
  if ((s.Flags & (xsScan | xsReplay)) && line.find('|') != AnsiString::npos) {
    const size_t at = line.find("N(dt)=", pos);
    double counts = 0;
    if (at == AnsiString::npos || !ReadLineNumber(line.substr(at + 6), counts)) return false;
    if (!ToRange(counts, 0, INT32_MAX, v)) return false;
    s.Counts = static_cast<int32_t>(v);
  }
  s.Beta = (s.Flags & xsSensor) ? s.SensorAngle : s.TargetAngle;
  s.RemainingTime = -1;
  status = s;
  return true;
}

}  // namespace RIzu

// ---------------------------------------------------------------------------
// TXRaySerial
// ---------------------------------------------------------------------------

RIZU_DEFINE_CLASS(TXRaySerial, TClassBuilder<TXRaySerial>("TXRaySerial", &TVARIQFlash::StaticClassInfo()).Build())

TXRaySerial::TXRaySerial(TComponent *owner) : TVARIQFlash(owner), FLineBuffer(XRayLineBufferSize, 0) {
  SetPID(0x1100);
  SetDLLName("");
  SetBaudrate(9600);
}

void TXRaySerial::Fail(const char *text) { throw EVARIQError(text); }

void TXRaySerial::RequireUsb() const {
  if (!USB()) Fail(kUsbOnly);
}

bool TXRaySerial::IsPresent() { return (IsOpen() && GetConnectedPID() == PID()) || BusyCode() != 0; }

void TXRaySerial::GetStatus(TXRayStatus &status) {
  if (USB()) {
    ReadStatusRecord(-1, status);
    return;
  }
  ReceiveLines(0);  // also looks for a port that hung up
  if (!IsOpen() || !FLineParsed) Fail(kInvalidData);
  status = FPending;
  FLineParsed = false;
}

void TXRaySerial::ReadStatusRecord(int index, TXRayStatus &status) {
  RequireUsb();
  if (index < -1 || index > 32767) Fail(kInvalidData);
  AddWord(index);
  if (!SendCommand(1, 94, 18)) Fail(kInvalidData);
  const double res = FAngleResolution;
  // Read the whole record before anything of the caller's changes.
  const int32_t flags = GetReplyInt16(1);
  const double u = GetReplyInt16(3) * 0.1;
  const double i = GetReplyInt16(5) * 0.01;
  const double gate = RIzu::GateTimeOfCode(GetReplyInt16(7));
  const double delta = GetReplyInt16(9) / res;
  const double betaMin = GetReplyInt16(11) / res;
  const double betaMax = GetReplyInt16(13) / res;
  const int32_t rate = GetReplyInt16(15);
  const int32_t remaining = GetReplyInt16(17);
  const int32_t counts = GetReplyLongInt(15);
  if (index >= 0 && counts < 0) Fail(kInvalidData);  // no such point yet
  double target = status.TargetAngle, sensor = status.SensorAngle;
  double beta;
  if (index < 0) {
    GetAngles(target, sensor);
    beta = (flags & xsSensor) ? sensor : target;
  } else {
    beta = index * delta + betaMin;
    if (flags & xsSensor) {
      target = 0;
      sensor = beta;
    }
    if (flags & xsTarget) {
      target = beta;
      sensor = 0;
    }
    if (flags & xsCoupled) {
      target = beta;
      sensor = 2 * beta;
    }
  }
  status.Flags = flags;
  status.U = u;
  status.I = i;
  status.GateTime = gate;
  status.DeltaBeta = delta;
  status.BetaMin = betaMin;
  status.BetaMax = betaMax;
  status.TargetAngle = target;
  status.SensorAngle = sensor;
  status.Beta = beta;
  if (index < 0) {
    status.Rate = rate;
    status.RemainingTime = remaining;
    status.Counts = -1;
  } else {
    status.Counts = counts;
    status.Rate = 0;
    status.RemainingTime = 0;
  }
}

void TXRaySerial::SetParameters(const TXRayStatus &status) {
  RequireUsb();
  const double res = FAngleResolution;
  // Every word is checked before anything is sent: a value that does not
  // fit its word is refused, not cut.
  const int32_t words[7] = {0,
                            RIzu::SignedWord(status.U, 10, kInvalidApparatus),
                            RIzu::SignedWord(status.I, 100, kInvalidApparatus),
                            RIzu::GateTimeCode(status.GateTime, kInvalidApparatus),
                            RIzu::SignedWord(status.DeltaBeta, res, kInvalidApparatus),
                            RIzu::SignedWord(status.BetaMin, res, kInvalidApparatus),
                            RIzu::SignedWord(status.BetaMax, res, kInvalidApparatus)};
  for (int32_t w : words) AddWord(w);
  if (!SendCommand(1, 95, 0)) Fail(kInvalidApparatus);
}

void TXRaySerial::SendKey(int key) {
  RequireUsb();
  if (key == 0) return;
  // Key codes are unsigned words (32800, 65535).
  if (key < 0 || key > 65535) Fail(kInvalidApparatus);
  AddWord(key);
  for (int k = 0; k < 6; ++k) AddWord(0);
  if (!SendCommand(1, 95, 0)) Fail(kInvalidApparatus);
}

int TXRaySerial::GetFlags() {
  TXRayStatus s;
  GetStatus(s);
  GetStatus(s);
  return s.Flags;
}

void TXRaySerial::GetAngles(double &target, double &sensor) {
  RequireUsb();
  TVARIQPoint p;
  ReadPositionA(1, p);
  target = p.X / static_cast<double>(FAngleResolution);
  sensor = p.Y / static_cast<double>(FAngleResolution);
}

void TXRaySerial::GetAngleOffsets(double &first, double &second) {
  RequireUsb();
  TVARIQPoint p;
  ReadPositionB(1, p);
  first = p.X / static_cast<double>(FAngleResolution);
  second = p.Y / static_cast<double>(FAngleResolution);
}

void TXRaySerial::SetAngles(double target, double sensor) {
  RequireUsb();
  const AnsiString fail = "Invalid position VARIQ 1";
  const double t = RIzu::NormaliseTargetAngle(target, FAngleResolution, fail);
  TVARIQPoint p;
  p.X = RIzu::SignedWord(t, FAngleResolution, fail);
  p.Y = RIzu::SignedWord(sensor, FAngleResolution, fail);
  SetPosition(1, p);
}

AnsiString TXRaySerial::IdentifyUsb(int type, int pid, AnsiString (*format)(int, int)) {
  int hardware = -1, firmware = -1;
  if (IdentifyBox(1) == type) {
    hardware = GetHardwareVersion(1);
    firmware = GetFirmwareVersion(1);
  }
  if (GetConnectedPID() != pid) return "UNKNOWN";
  return BoxType(1) == type ? "RIzu " + format(firmware, hardware) : AnsiString("RIzu ERROR");
}

AnsiString TXRaySerial::GetIdentification() {
  if (!IsOpen()) return "ERROR";
  if (USB()) return IdentifyUsb(11, 0x1100, &RIzu::FormatRIzuVersion);
  // A pending record is dropped; the next line names the apparatus.
  FLineIdentification.clear();
  FLineParsed = false;
  ReceiveLines(2000);
  return FLineIdentification.empty() ? AnsiString("ERROR") : FLineIdentification;
}

void TXRaySerial::ReceiveLines(uint32_t wait) {
  if (!IsOpen()) {
    if (!ReopenHungUpPort()) return;
    // The port is back after a hang-up: what came before is no part of
    // the new lines, and the apparatus makes itself known afresh.
    FLineFill = 0;
    FLineParsed = false;
    FLineIdentification.clear();
  }
  const uint32_t start = timeGetTime();
  for (;;) {
    if (FLineFill >= XRayLineBufferSize) {
      // Full without a line end: those bytes can never become a line.
      // They go, and the link recovers with the next line.
      bool lineEnd = false;
      for (int i = 0; i + 1 < FLineFill && !lineEnd; ++i) lineEnd = FLineBuffer[i] == '\r' && FLineBuffer[i + 1] == '\n';
      if (!lineEnd) FLineFill = 0;
    }
    if (FLineFill < XRayLineBufferSize) {
      const int n = Read(FLineBuffer.data() + FLineFill, XRayLineBufferSize - FLineFill);
      if (n > 0) FLineFill += n;
    }
    // Cut lines off the front until one is parsed into the pending status.
    while (!FLineParsed) {
      int end = -1;
      for (int i = 0; i + 1 < FLineFill; ++i)
        if (FLineBuffer[i] == '\r' && FLineBuffer[i + 1] == '\n') {
          end = i;
          break;
        }
      if (end < 0) break;
      ParseLine(static_cast<size_t>(end));
      const int taken = end + 2;
      std::move(FLineBuffer.begin() + taken, FLineBuffer.begin() + FLineFill, FLineBuffer.begin());
      FLineFill -= taken;
    }
    if (wait == 0) return;
    if (!FLineIdentification.empty() || HasTimedOut(start, static_cast<int32_t>(wait)) || !IsOpen()) return;
    if (!ReadWaits()) WaitForInput(ReadWait);
  }
}

void TXRaySerial::ParseLine(size_t length) {
  const AnsiString line(reinterpret_cast<const char *>(FLineBuffer.data()), length);
  FLineParsed = RIzu::ParseStatusLine(line, FPending, FLineIdentification);
}
