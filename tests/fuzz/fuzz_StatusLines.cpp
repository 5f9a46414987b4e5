// Feeds arbitrary bytes to the reader of the serial apparatus's status
// lines and of their numbers. A line that reads must give a status the
// program can use (finite values, a positive gate time, flags it knows);
// one that does not read must leave the status alone. A line written from
// numbers taken from the input must read back to those numbers.
#include "RIzuSerial.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const TXRayStatus &a, const TXRayStatus &b) {
  return a.Flags == b.Flags && a.U == b.U && a.I == b.I && a.TargetAngle == b.TargetAngle &&
         a.SensorAngle == b.SensorAngle && a.Beta == b.Beta && a.BetaMin == b.BetaMin && a.BetaMax == b.BetaMax &&
         a.DeltaBeta == b.DeltaBeta && a.GateTime == b.GateTime && a.Rate == b.Rate && a.Counts == b.Counts &&
         a.RemainingTime == b.RemainingTime;
}

TXRayStatus Sentinel() {
  TXRayStatus s;
  s.Flags = 0x5A5A;
  s.U = -7;
  s.GateTime = -3;
  s.Counts = -99;
  s.RemainingTime = 1234;
  return s;
}

AnsiString Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void ReadAnyLine(const AnsiString &line) {
  TXRayStatus s = Sentinel();
  AnsiString id = "none";
  const bool ok = RIzu::ParseStatusLine(line, s, id);
  if (line.compare(0, 4, "RIzu") == 0)
    Check(id == line.substr(0, 7));
  else
    Check(id == "none" && !ok);
  if (!ok) {
    Check(Same(s, Sentinel()));
    return;
  }
  const double values[] = {s.U,       s.I,       s.TargetAngle, s.SensorAngle, s.Beta,
                           s.BetaMin, s.BetaMax, s.DeltaBeta,   s.GateTime};
  for (double v : values) Check(std::isfinite(v));
  Check(s.GateTime > 0);
  Check((s.Flags & ~(xsScan | xsReplay | xsCoupled | xsSensor | xsTarget)) == 0);
  Check(s.Counts >= -1 && s.RemainingTime == -1);
  Check(s.Beta == ((s.Flags & xsSensor) ? s.SensorAngle : s.TargetAngle));
}

void ReadNumber(const AnsiString &text) {
  double v = 0;
  if (!RIzu::ReadLineNumber(text, v)) return;
  Check(std::isfinite(v));
  double again = 0;
  Check(RIzu::ReadLineNumber(Num(v), again) && again == v);
}

// A line in the form the apparatus writes, its numbers from the input.
void WrittenLine(const uint8_t *data, size_t size) {
  if (size < 1 + 8 * 9 + 4) return;
  const uint8_t mode = data[0];
  double v[9];
  for (int k = 0; k < 9; ++k) std::memcpy(&v[k], data + 1 + 8 * k, 8);
  int32_t counts;
  std::memcpy(&counts, data + 1 + 8 * 9, 4);
  for (double &x : v)
    if (!std::isfinite(x) || std::fabs(x) > 1e300) x = 1;
  v[5] = std::fabs(v[5]) + 0.1;           // gate time
  v[8] = std::trunc(std::fmod(v[8], 2e9));  // rate
  counts = counts < 0 ? -(counts + 1) : counts;
  const int state = mode % 3;
  const char modes[] = "CST";
  AnsiString line = "RIzu2.0 " + IntToStr(state) + " M=" + modes[(mode / 3) % 3] + " U=" + Num(v[0]) + "kV I=" +
                    Num(v[1]) + "mA \xDF" "1=" + Num(v[2]) + "\xB0 \xDF" "2=" + Num(v[3]) + "\xB0 d\xDF=" +
                    Num(v[4]) + "\xB0 dt=" + Num(v[5]) + "s \xDFT=" + Num(v[6]) + "\xB0 \xDFS=" + Num(v[7]) +
                    "\xB0 R=" + Num(v[8]) + "/s";
  if (state != 0) line += " | N(dt)=" + IntToStr(counts);
  TXRayStatus s;
  AnsiString id;
  Check(RIzu::ParseStatusLine(line, s, id));
  Check(s.U == v[0] && s.I == v[1] && s.BetaMin == v[2] && s.BetaMax == v[3] && s.DeltaBeta == v[4] &&
        s.GateTime == v[5] && s.TargetAngle == v[6] && s.SensorAngle == v[7] && s.Rate == v[8]);
  Check(s.Counts == (state != 0 ? counts : -1));
  const int flag = (mode / 3) % 3 == 0 ? xsCoupled : (mode / 3) % 3 == 1 ? xsSensor : xsTarget;
  Check(s.Flags == ((state == 1 ? xsScan : state == 2 ? xsReplay : 0) | flag));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const AnsiString text(reinterpret_cast<const char *>(data), size);
  ReadAnyLine(text);
  ReadNumber(text);
  WrittenLine(data, size);
  return 0;
}
