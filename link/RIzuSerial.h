// The X-ray apparatus: the serial apparatus on a COM port (which only
// sends status lines) and the first USB model (product id 0x1100, box 1 of
// the interface-box protocol), and the status record both deliver.
#pragma once

#include "VARIQFlash.h"

#include <cstdint>
#include <vector>

enum TXRayFlag : int32_t {
  xsSensor = 1,    // sensor mode: a scan moves the sensor arm
  xsTarget = 2,    // target mode
  xsCoupled = 4,   // coupled mode: the sensor at twice the target angle
  xsZero = 8,      // the Zero function is on
  xsReplay = 16,   // a stored scan is being replayed
  xsScan = 32,     // a scan is running
  xsSpeaker = 64,  // loudspeaker on
  xsHV = 128       // high voltage on
};

struct TXRayStatus {
  int32_t Flags = 0;
  double U = 0;            // kV
  double I = 0;            // mA
  double TargetAngle = 0;  // degrees
  double SensorAngle = 0;
  double Beta = 0;         // the sensor angle in sensor mode, else the target angle
  double BetaMin = 0;
  double BetaMax = 0;
  double DeltaBeta = 0;
  double GateTime = 0;     // s
  int32_t Rate = 0;        // 1/s
  int32_t Counts = 0;      // counts of a scan point; -1 in a status record
  int32_t RemainingTime = 0;  // s; 0 in a point record, -1 on a COM port
};

// The wire rules of the apparatus, for the components and their tests.
namespace RIzu {
// Gate time to its code: below 0.51 s tenths minus 5 (0.1 s is -4), else
// whole seconds, to the nearest integer. Raises EVARIQError(failText) for
// a value that is not finite or whose code does not fit a signed word.
int32_t GateTimeCode(double seconds, const AnsiString &failText);
// A received code: above 0 seconds, else (code + 5) / 10 s. A code that
// gives no positive time raises "Invalid RIzu Data".
double GateTimeOfCode(int32_t code);
// The target angle brought into -180..180 (resolution 100) or -360..360
// (any other resolution) by whole turns, the limits themselves kept.
// Raises EVARIQError(failText) for a value that is not finite.
double NormaliseTargetAngle(double angle, int resolution, const AnsiString &failText);
// Value · scale to the nearest integer as a signed 16-bit word; raises
// EVARIQError(failText) when it is not finite or does not fit.
int32_t SignedWord(double value, double scale, const AnsiString &failText);
// "3.03.A" (firmware 303, revision 1); "ERROR." for a negative firmware,
// "X" for a revision below 1.
AnsiString FormatRIzuVersion(int firmware, int revision);
// "1.04.A-2.2" (word 10422, revision 1); "1.04.A-2" without part 1.
AnsiString FormatRIzu2Version(int word, int revision);
// Reads one COM status line (without CR LF). identification takes the
// first 7 characters of a line that begins with "RIzu", even when the rest
// cannot be read. True when the line was read whole into status; a line
// with a field that is no number (or does not fit, or a gate time that is
// not positive) leaves status untouched.
bool ParseStatusLine(const AnsiString &line, TXRayStatus &status, AnsiString &identification);
// A number as the status lines write it: blanks, sign, digits, '.',
// digits, an exponent; nothing else (no NAN, INF or hexadecimal).
bool ReadLineNumber(const AnsiString &text, double &value);
}  // namespace RIzu

constexpr int XRayLineBufferSize = 10000;

class TXRaySerial : public TVARIQFlash {
  RIZU_CLASS(TXRaySerial)
public:
  // PID 0x1100, no interface library, 9600 baud, 0.1° angle words.
  explicit TXRaySerial(TComponent *owner);

  // USB: status record (commands 94 and 90). COM: the oldest status line
  // received and not yet handed out. Raises "Invalid RIzu Data".
  void GetStatus(TXRayStatus &status);
  // Command 94 for the status (-1) or point Index.
  void ReadStatusRecord(int index, TXRayStatus &status);
  void SetParameters(const TXRayStatus &status);
  void SendKey(int key);
  int GetFlags();
  void GetAngles(double &target, double &sensor);
  void GetAngleOffsets(double &first, double &second);
  void SetAngles(double target, double sensor);
  virtual AnsiString GetIdentification();
  bool IsPresent() override;
  // A port opened afresh (another baud rate, the device back) starts its
  // lines anew: what was read before is no part of them.
  void Open() override;

  int AngleResolution() const { return FAngleResolution; }

  // COM: reads what has arrived and cuts it into lines; with wait > 0
  // until a line identification is there or wait ms have passed.
  void ReceiveLines(uint32_t wait);
  AnsiString LineIdentification() const { return FLineIdentification; }
  bool LineParsed() const { return FLineParsed; }
  int LineBufferFill() const { return FLineFill; }

protected:
  void SetAngleResolution(int steps) { FAngleResolution = steps; }
  // Identification over USB for a box type, product id and version format.
  AnsiString IdentifyUsb(int type, int pid, AnsiString (*format)(int, int));
  [[noreturn]] static void Fail(const char *text);
  void RequireUsb() const;

private:
  void ParseLine(size_t length);

  std::vector<uint8_t> FLineBuffer;
  int FLineFill = 0;
  AnsiString FLineIdentification;
  TXRayStatus FPending;
  bool FLineParsed = false;
  int FAngleResolution = 10;
};
