// The software X-ray apparatus itself, apart from any wire: tube, keys,
// scan parameters, the scan engine with its stored scan and replay, and
// the goniometer with its move times. The USB models and the serial model
// put it behind their wires.
//
// It runs on its own clock (TSimClock), which the environment can speed up
// and tests can drive by hand. Every operation first brings the apparatus
// up to the clock's present, so the state is a function of the operations
// and their times only.
//
// Behaviour of the apparatus that the program relies on without fixing it:
// - Keys are the flag bits of what they change. The mode keys 1 (sensor),
//   2 (target) and 4 (coupled) select their mode (pressing the selected one
//   again keeps it); 8 (Zero: both arms to 0°), 16 (replay), 32 (scan), 64
//   (speaker) and 128 (high voltage) toggle. A scan switches the high
//   voltage on and leaves it on at its end; switching it off stops a scan.
// - Key 32800 (the scan bit with bit 15) starts a scan whatever the state,
//   a running one from its beginning; it never stops one.
// - Key 65535 stores the calibration: the arms' present position becomes
//   their 0° (refused while a scan runs or the arms move).
// - Flag 0x4000 is set while the goniometer moves (a move order, a step of
//   a scan, the Zero function): angles shown then change by themselves.
// - Command 91's angle pair is the goniometer's set point, the angles the
//   arms were last sent to; at rest it equals the position.
// - A move order is taken at once and answered; the arms then travel. A
//   scan started meanwhile leaves the arm it does not move on its way to
//   where it was sent.
#pragma once

#include "SimXRayPhysics.h"
#include "SimXRaySetup.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// Flags of the status word.
enum : int {
  kFlagSensor = 1,
  kFlagTarget = 2,
  kFlagCoupled = 4,
  kFlagZero = 8,
  kFlagReplay = 16,
  kFlagScan = 32,
  kFlagSpeaker = 64,
  kFlagHV = 128,
  kFlagMoving = 0x4000,
};
constexpr int kModeFlags = kFlagSensor | kFlagTarget | kFlagCoupled;
constexpr unsigned kKeyStartScan = 32800;
constexpr unsigned kKeyStoreCalibration = 65535;

// Apparatus time in milliseconds. Real time times the speed, or, by hand,
// only what Advance adds.
class TSimClock {
public:
  TSimClock();
  double Now() const;
  void SetSpeed(double factor);  // > 0
  double Speed() const;
  void SetManual(bool on);
  bool Manual() const;
  void Advance(double ms);
  // Real milliseconds an apparatus duration takes (0 by hand).
  uint32_t RealDelay(double ms) const;

private:
  double NowLocked() const;
  mutable std::mutex FLock;
  std::chrono::steady_clock::time_point FBase;
  double FSimBase = 0;
  double FSpeed = 1;
  bool FManual = false;
  double FManualNow = 0;
};

// What the apparatus shows, in its own units (degrees, kV, mA, s).
struct TSimXRayState {
  int Flags = 0;
  double U = 0, I = 0;
  double GateTime = 1;
  double DeltaBeta = 0, BetaMin = 0, BetaMax = 0;
  double Target = 0, Sensor = 0;        // present angles of the arms
  double SetTarget = 0, SetSensor = 0;  // where they are going
  int32_t Rate = 0;                     // 1/s
  int32_t RemainingTime = 0;            // s left of the point in progress
};

// One scan as it was measured (or is being measured).
struct TSimScan {
  int Mode = 0;  // kFlagSensor, kFlagTarget or kFlagCoupled
  double U = 0, I = 0, GateTime = 1;
  double DeltaBeta = 0, BetaMin = 0, BetaMax = 0;
  double FixedTarget = 0, FixedSensor = 0;  // the arm the scan does not move
  std::vector<int32_t> Counts;  // -1 until measured
  int Measured = 0;
  double Beta(int i) const { return BetaMin + i * DeltaBeta; }
  double TargetAt(int i) const;  // arm angles of point i
  double SensorAt(int i) const;
};

class TSimXRayApparatus {
public:
  // angleStep: the smallest angle step in degrees (0.1 or 0.01).
  TSimXRayApparatus(double angleStep, uint64_t seed);

  TSimClock &Clock() { return FClock; }
  double AngleStep() const { return FStep; }

  // The physics, changed between operations (crystal, anode, foil).
  void WithPhysics(const std::function<void(TXRayPhysics &)> &change);
  double ExpectedRate(double target, double sensor);
  // The bench's set-up file: read now and again at the start of every scan,
  // so that a foil or crystal changed between two scans takes effect as on
  // the bench. Its seed, when it names one, replaces the apparatus's own.
  // Problems go to report (standard error when empty), each once. An empty
  // name leaves the physics to WithPhysics.
  void SetBenchSetupFile(const AnsiString &fileName, TSimBenchSetupFile::TReport report = {});
  // The seed the counts are drawn with now.
  uint64_t Seed();

  TSimXRayState State();
  // Point index of the scan in memory (the running one, the last one, or
  // the one being replayed). False for an index beyond the scan; counts -1
  // for a point not measured (or not replayed) yet.
  bool Point(int index, int32_t &counts, TSimXRayState &state);
  TSimScan LastScan();

  // Front panel and host. Values are clamped to what the apparatus can
  // do; False when it refuses (scan running, gate time not positive).
  bool SetParameters(double U, double I, double gateTime, double deltaBeta, double betaMin, double betaMax);
  bool PressKey(unsigned code);
  bool MoveTo(double target, double sensor);

  // The stored calibration (degrees added to the arms' readings).
  double CalibrationTarget();
  double CalibrationSensor();
  void SetCalibration(double target, double sensor);

  // While off the apparatus answers nothing and its scan stops (firmware
  // loading, restart).
  void SetRunning(bool on);
  bool Running();

  // Arm travel speed, degrees per second of apparatus time.
  void SetArmSpeed(double degPerSecond);
  // Apparatus time between two replayed points.
  void SetReplayInterval(double ms);
  // Number of scans started so far (the stream of their counts).
  int ScanNumber();

  static constexpr double kSensorMin = -10, kSensorMax = 170;
  static constexpr double kTargetMin = -360, kTargetMax = 360;

private:
  struct TArm {
    double From = 0, To = 0, Start = 0, Duration = 0;
    double At(double t) const;
    bool Moving(double t) const { return t < Start + Duration; }
  };
  enum class TPhase { Idle, ToStart, Measuring, Stepping };

  void UpdateLocked();
  void AdvanceScanLocked(double now);
  void FinishScanLocked();
  void StartScanLocked(double at);
  void StopScanLocked();
  void MoveArmsLocked(double target, double sensor, double at);
  double MoveTimeLocked(double target, double sensor, double at) const;
  void ClampScanRangeLocked(int mode, double &betaMin, double &betaMax) const;
  int RemainingLocked(double now) const;
  double Quantise(double v) const;
  TSimXRayState StateLocked(double now) const;
  int ReplayAvailableLocked(double now) const;
  void ReadSetupLocked();

  TSimClock FClock;
  std::mutex FLock;
  const double FStep;
  const uint64_t FOwnSeed;
  uint64_t FSeed;
  std::unique_ptr<TSimBenchSetupFile> FSetupFile;
  TXRayPhysics FPhysics;
  bool FRunning = true;
  int FFlags = kFlagCoupled;
  double FU = 35, FI = 1, FGate = 1, FDeltaBeta = 0.1, FBetaMin = 2.5, FBetaMax = 30;
  TArm FTarget, FSensor;
  bool FZeroMove = false;
  double FCalTarget = 0, FCalSensor = 0;
  double FArmSpeed = 20;
  double FReplayInterval = 50;
  double FReplayStart = 0;
  TSimScan FScan;
  bool FHaveScan = false;
  int FScanNumber = 0;
  TPhase FPhase = TPhase::Idle;
  double FPhaseEnd = 0;
  double FLastTime = 0;
};

}  // namespace sim
