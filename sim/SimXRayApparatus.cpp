#include "SimXRayApparatus.h"

#include <algorithm>
#include <cmath>

namespace sim {

// ---------------------------------------------------------------------------
// TSimClock
// ---------------------------------------------------------------------------

TSimClock::TSimClock() : FBase(std::chrono::steady_clock::now()) {}

double TSimClock::NowLocked() const {
  if (FManual) return FManualNow;
  const double real =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - FBase).count();
  return FSimBase + real * FSpeed;
}

double TSimClock::Now() const {
  std::lock_guard<std::mutex> lock(FLock);
  return NowLocked();
}

void TSimClock::SetSpeed(double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  std::lock_guard<std::mutex> lock(FLock);
  FSimBase = NowLocked();
  FBase = std::chrono::steady_clock::now();
  FSpeed = factor;
}

double TSimClock::Speed() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FSpeed;
}

void TSimClock::SetManual(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  if (on == FManual) return;
  // By hand the clock starts on the next whole millisecond, so that the
  // steps a test adds up land exactly where it means them to.
  const double now = on ? std::ceil(NowLocked()) : NowLocked();
  FManual = on;
  FManualNow = now;
  FSimBase = now;
  FBase = std::chrono::steady_clock::now();
}

bool TSimClock::Manual() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FManual;
}

void TSimClock::Advance(double ms) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FManual && ms > 0) FManualNow += ms;
}

uint32_t TSimClock::RealDelay(double ms) const {
  std::lock_guard<std::mutex> lock(FLock);
  if (FManual || !(ms > 0)) return 0;
  return static_cast<uint32_t>(std::min(std::ceil(ms / FSpeed), 4.0e9));
}

// ---------------------------------------------------------------------------
// Scans
// ---------------------------------------------------------------------------

double TSimScan::TargetAt(int i) const {
  if (Mode == kFlagSensor) return FixedTarget;
  return Beta(i);
}

double TSimScan::SensorAt(int i) const {
  if (Mode == kFlagTarget) return FixedSensor;
  if (Mode == kFlagCoupled) return 2 * Beta(i);
  return Beta(i);
}

double TSimXRayApparatus::TArm::At(double t) const {
  if (Duration <= 0 || t >= Start + Duration) return To;
  if (t <= Start) return From;
  return From + (To - From) * (t - Start) / Duration;
}

// ---------------------------------------------------------------------------
// TSimXRayApparatus
// ---------------------------------------------------------------------------

TSimXRayApparatus::TSimXRayApparatus(double angleStep, uint64_t seed)
    : FStep(angleStep > 0 ? angleStep : 0.1), FOwnSeed(seed), FSeed(seed) {
  FPhysics.SetCrystal(TCrystal::NaCl);
  FPhysics.SetAnode(TAnode::Mo);
}

double TSimXRayApparatus::Quantise(double v) const { return std::round(v / FStep) * FStep; }

void TSimXRayApparatus::WithPhysics(const std::function<void(TXRayPhysics &)> &change) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  change(FPhysics);
}

void TSimXRayApparatus::SetBenchSetupFile(const AnsiString &fileName, TSimBenchSetupFile::TReport report) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  FSetupFile.reset();
  FSeed = FOwnSeed;
  if (fileName.empty()) return;
  FSetupFile = std::make_unique<TSimBenchSetupFile>(fileName, std::move(report));
  ReadSetupLocked();
}

void TSimXRayApparatus::ReadSetupLocked() {
  if (!FSetupFile) return;
  const TSimBenchSetup setup = FSetupFile->Read();
  ApplyBenchSetup(setup, FPhysics);
  FSeed = setup.Seed.value_or(FOwnSeed);
}

uint64_t TSimXRayApparatus::Seed() {
  std::lock_guard<std::mutex> lock(FLock);
  return FSeed;
}

double TSimXRayApparatus::ExpectedRate(double target, double sensor) {
  std::lock_guard<std::mutex> lock(FLock);
  return FPhysics.ExpectedRate(FU, FI, target + FCalTarget, sensor + FCalSensor);
}

void TSimXRayApparatus::UpdateLocked() {
  const double now = FClock.Now();
  if (now < FLastTime) return;
  FLastTime = now;
  AdvanceScanLocked(now);
  if (FZeroMove && !FTarget.Moving(now) && !FSensor.Moving(now)) FZeroMove = false;
}

void TSimXRayApparatus::AdvanceScanLocked(double now) {
  while (FPhase != TPhase::Idle && now >= FPhaseEnd) {
    const double t = FPhaseEnd;
    const double gateMs = FScan.GateTime * 1000.0;
    switch (FPhase) {
      case TPhase::ToStart:
      case TPhase::Stepping:
        FPhase = TPhase::Measuring;
        FPhaseEnd = t + gateMs;
        break;
      case TPhase::Measuring: {
        const int i = FScan.Measured;
        double rate = FPhysics.ExpectedRate(0, 0, 0, 0);  // background alone
        if (FFlags & kFlagHV)
          rate = FPhysics.ExpectedRate(FScan.U, FScan.I, FScan.TargetAt(i) + FCalTarget,
                                       FScan.SensorAt(i) + FCalSensor);
        const int64_t n = PoissonCount(FSeed, (uint64_t(FScanNumber) << 24) + uint64_t(i), rate * FScan.GateTime);
        FScan.Counts[static_cast<size_t>(i)] = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
        ++FScan.Measured;
        if (FScan.Measured >= static_cast<int>(FScan.Counts.size())) {
          FinishScanLocked();
          break;
        }
        const int next = FScan.Measured;
        const double target = FScan.TargetAt(next), sensor = FScan.SensorAt(next);
        const double mt = MoveTimeLocked(target, sensor, t);
        MoveArmsLocked(target, sensor, t);
        FPhase = TPhase::Stepping;
        FPhaseEnd = t + mt;
        break;
      }
      case TPhase::Idle:
        break;
    }
  }
}

void TSimXRayApparatus::FinishScanLocked() {
  FPhase = TPhase::Idle;
  FFlags &= ~kFlagScan;
  FHaveScan = true;
}

void TSimXRayApparatus::ClampScanRangeLocked(int mode, double &betaMin, double &betaMax) const {
  double lo = kTargetMin, hi = kTargetMax;
  if (mode == kFlagSensor) {
    lo = kSensorMin;
    hi = kSensorMax;
  } else if (mode == kFlagCoupled) {
    lo = kSensorMin / 2;
    hi = kSensorMax / 2;
  }
  betaMin = Quantise(std::clamp(betaMin, lo, hi));
  betaMax = Quantise(std::clamp(betaMax, lo, hi));
  if (betaMax < betaMin) betaMax = betaMin;
}

void TSimXRayApparatus::StartScanLocked(double at) {
  const int mode = FFlags & kModeFlags;
  if (mode == 0) return;
  ReadSetupLocked();
  ClampScanRangeLocked(mode, FBetaMin, FBetaMax);
  TSimScan s;
  s.Mode = mode;
  s.U = FU;
  s.I = FI;
  s.GateTime = FGate;
  s.DeltaBeta = FDeltaBeta;
  s.BetaMin = FBetaMin;
  s.BetaMax = FBetaMax;
  // The arm the scan does not move keeps going where it was sent: a scan
  // started while the arms still travel does not stop it half-way.
  s.FixedTarget = FTarget.To;
  s.FixedSensor = FSensor.To;
  int n = 1;
  if (FDeltaBeta > 0) n = static_cast<int>(std::floor((FBetaMax - FBetaMin) / FDeltaBeta + 1e-6)) + 1;
  n = std::clamp(n, 1, 32767);
  s.Counts.assign(static_cast<size_t>(n), -1);
  FScan = std::move(s);
  FHaveScan = true;
  ++FScanNumber;
  FFlags = (FFlags & ~kFlagReplay) | kFlagScan | kFlagHV;
  FZeroMove = false;
  const double target = FScan.TargetAt(0), sensor = FScan.SensorAt(0);
  const double mt = MoveTimeLocked(target, sensor, at);
  MoveArmsLocked(target, sensor, at);
  FPhase = TPhase::ToStart;
  FPhaseEnd = at + mt;
}

void TSimXRayApparatus::StopScanLocked() {
  const double now = FLastTime;
  FPhase = TPhase::Idle;
  FFlags &= ~kFlagScan;
  // The arms stop where they are.
  MoveArmsLocked(FTarget.At(now), FSensor.At(now), now);
}

double TSimXRayApparatus::MoveTimeLocked(double target, double sensor, double at) const {
  const double dt = std::fabs(target - FTarget.At(at));
  const double ds = std::fabs(sensor - FSensor.At(at));
  return std::max(dt, ds) / FArmSpeed * 1000.0;
}

void TSimXRayApparatus::MoveArmsLocked(double target, double sensor, double at) {
  auto move = [&](TArm &arm, double to) {
    const double from = arm.At(at);
    arm.From = from;
    arm.To = to;
    arm.Start = at;
    arm.Duration = std::fabs(to - from) / FArmSpeed * 1000.0;
  };
  move(FTarget, target);
  move(FSensor, sensor);
}

int TSimXRayApparatus::ReplayAvailableLocked(double now) const {
  if (!(FFlags & kFlagReplay)) return 0;
  const double k = std::floor((now - FReplayStart) / FReplayInterval) + 1;
  return static_cast<int>(std::min<double>(FScan.Measured, std::max(0.0, k)));
}

int TSimXRayApparatus::RemainingLocked(double now) const {
  // The time left of the point in progress, the move to it included: the
  // program adds the gate times of the points still to come itself.
  double ms = std::max(0.0, FPhaseEnd - now);
  switch (FPhase) {
    case TPhase::ToStart:
    case TPhase::Stepping:
      ms += FScan.GateTime * 1000.0;
      break;
    case TPhase::Measuring:
      break;
    case TPhase::Idle:
      return 0;
  }
  return static_cast<int>(std::min(std::ceil(ms / 1000.0), 32767.0));
}

TSimXRayState TSimXRayApparatus::StateLocked(double now) const {
  TSimXRayState s;
  s.Flags = FFlags;
  if (FZeroMove) s.Flags |= kFlagZero;
  if (FTarget.Moving(now) || FSensor.Moving(now)) s.Flags |= kFlagMoving;
  const bool replay = (FFlags & kFlagReplay) != 0;
  const bool scanParams = replay || FPhase != TPhase::Idle;
  if (scanParams) {
    s.Flags = (s.Flags & ~kModeFlags) | FScan.Mode;
    s.U = FScan.U;
    s.I = FScan.I;
    s.GateTime = FScan.GateTime;
    s.DeltaBeta = FScan.DeltaBeta;
    s.BetaMin = FScan.BetaMin;
    s.BetaMax = FScan.BetaMax;
  } else {
    s.U = FU;
    s.I = FI;
    s.GateTime = FGate;
    s.DeltaBeta = FDeltaBeta;
    s.BetaMin = FBetaMin;
    s.BetaMax = FBetaMax;
  }
  s.Target = Quantise(FTarget.At(now));
  s.Sensor = Quantise(FSensor.At(now));
  s.SetTarget = FTarget.To;
  s.SetSensor = FSensor.To;
  // The rate meter: counts of the last whole second at the arms' place.
  double mean = FPhysics.ExpectedRate(0, 0, 0, 0);
  if (FFlags & kFlagHV)
    mean = FPhysics.ExpectedRate(FU, FI, FTarget.At(now) + FCalTarget, FSensor.At(now) + FCalSensor);
  const uint64_t second = static_cast<uint64_t>(std::max(0.0, std::floor(now / 1000.0)));
  s.Rate = static_cast<int32_t>(std::min<int64_t>(PoissonCount(FSeed ^ 0x5EC0ull, second, mean), 32767));
  s.RemainingTime = RemainingLocked(now);
  return s;
}

TSimXRayState TSimXRayApparatus::State() {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  return StateLocked(FLastTime);
}

bool TSimXRayApparatus::Point(int index, int32_t &counts, TSimXRayState &state) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  counts = -1;
  if (index < 0 || !FHaveScan) return false;
  state = StateLocked(FLastTime);
  state.Flags = (state.Flags & ~kModeFlags) | FScan.Mode;
  state.U = FScan.U;
  state.I = FScan.I;
  state.GateTime = FScan.GateTime;
  state.DeltaBeta = FScan.DeltaBeta;
  state.BetaMin = FScan.BetaMin;
  state.BetaMax = FScan.BetaMax;
  if (index >= static_cast<int>(FScan.Counts.size())) return false;
  const int available = (FFlags & kFlagReplay) ? ReplayAvailableLocked(FLastTime) : FScan.Measured;
  if (index < available) counts = FScan.Counts[static_cast<size_t>(index)];
  state.Target = FScan.TargetAt(index);
  state.Sensor = FScan.SensorAt(index);
  return true;
}

TSimScan TSimXRayApparatus::LastScan() {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  return FScan;
}

bool TSimXRayApparatus::SetParameters(double U, double I, double gateTime, double deltaBeta, double betaMin,
                                      double betaMax) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  if (!FRunning || FPhase != TPhase::Idle) return false;
  for (double v : {U, I, gateTime, deltaBeta, betaMin, betaMax})
    if (!std::isfinite(v)) return false;
  // A gate time must be positive: the apparatus divides by it.
  if (gateTime < 0.05) return false;
  FU = std::round(std::clamp(U, 0.0, 35.0) * 10) / 10;
  FI = std::round(std::clamp(I, 0.0, 1.0) * 100) / 100;
  FGate = gateTime < 0.51 ? std::round(gateTime * 10) / 10 : std::min(std::round(gateTime), 9999.0);
  FDeltaBeta = Quantise(std::clamp(deltaBeta, 0.0, 20.0));
  int mode = FFlags & kModeFlags;
  if (mode == 0) mode = kFlagTarget;
  FBetaMin = betaMin;
  FBetaMax = betaMax;
  ClampScanRangeLocked(mode, FBetaMin, FBetaMax);
  return true;
}

bool TSimXRayApparatus::PressKey(unsigned code) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  if (!FRunning) return false;
  const double now = FLastTime;
  const bool scanning = FPhase != TPhase::Idle;
  switch (code) {
    case 0:
      return true;
    case kFlagSensor:
    case kFlagTarget:
    case kFlagCoupled:
      if (!scanning) {
        FFlags = (FFlags & ~kModeFlags) | static_cast<int>(code);
        ClampScanRangeLocked(static_cast<int>(code), FBetaMin, FBetaMax);
      }
      return true;
    case kFlagZero:
      if (!scanning) {
        FFlags &= ~kFlagReplay;
        MoveArmsLocked(0, 0, now);
        FZeroMove = FTarget.Moving(now) || FSensor.Moving(now);
      }
      return true;
    case kFlagReplay:
      if (scanning) return true;
      if (FFlags & kFlagReplay) {
        FFlags &= ~kFlagReplay;
      } else if (FHaveScan && FScan.Measured > 0) {
        FFlags |= kFlagReplay;
        FReplayStart = now;
      }
      return true;
    case kFlagScan:
      if (scanning)
        StopScanLocked();
      else if (FFlags & kFlagReplay)
        FFlags &= ~kFlagReplay;
      else
        StartScanLocked(now);
      return true;
    case kFlagSpeaker:
      FFlags ^= kFlagSpeaker;
      return true;
    case kFlagHV:
      if (FFlags & kFlagHV) {
        if (scanning) StopScanLocked();
        FFlags &= ~kFlagHV;
      } else {
        FFlags |= kFlagHV;
      }
      return true;
    case kKeyStartScan:
      if (scanning) StopScanLocked();
      FFlags &= ~kFlagReplay;
      StartScanLocked(now);
      return true;
    case kKeyStoreCalibration: {
      if (scanning || FTarget.Moving(now) || FSensor.Moving(now)) return false;
      const double t = FTarget.At(now), s = FSensor.At(now);
      FCalTarget = Quantise(FCalTarget + t);
      FCalSensor = Quantise(FCalSensor + s);
      FTarget = TArm{};
      FSensor = TArm{};
      return true;
    }
    default:
      return false;
  }
}

bool TSimXRayApparatus::MoveTo(double target, double sensor) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  if (!FRunning || FPhase != TPhase::Idle) return false;
  if (!std::isfinite(target) || !std::isfinite(sensor)) return false;
  // The arms stop at their end switches.
  target = Quantise(std::clamp(target, kTargetMin, kTargetMax));
  sensor = Quantise(std::clamp(sensor, kSensorMin, kSensorMax));
  FZeroMove = false;
  MoveArmsLocked(target, sensor, FLastTime);
  return true;
}

double TSimXRayApparatus::CalibrationTarget() {
  std::lock_guard<std::mutex> lock(FLock);
  return FCalTarget;
}

double TSimXRayApparatus::CalibrationSensor() {
  std::lock_guard<std::mutex> lock(FLock);
  return FCalSensor;
}

void TSimXRayApparatus::SetCalibration(double target, double sensor) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  FCalTarget = std::isfinite(target) ? Quantise(target) : 0;
  FCalSensor = std::isfinite(sensor) ? Quantise(sensor) : 0;
}

void TSimXRayApparatus::SetRunning(bool on) {
  std::lock_guard<std::mutex> lock(FLock);
  UpdateLocked();
  if (!on && FPhase != TPhase::Idle) StopScanLocked();
  if (!on) FFlags &= ~(kFlagReplay | kFlagHV);
  FRunning = on;
}

bool TSimXRayApparatus::Running() {
  std::lock_guard<std::mutex> lock(FLock);
  return FRunning;
}

void TSimXRayApparatus::SetArmSpeed(double degPerSecond) {
  std::lock_guard<std::mutex> lock(FLock);
  if (degPerSecond > 0 && std::isfinite(degPerSecond)) FArmSpeed = degPerSecond;
}

void TSimXRayApparatus::SetReplayInterval(double ms) {
  std::lock_guard<std::mutex> lock(FLock);
  if (ms > 0 && std::isfinite(ms)) FReplayInterval = ms;
}

int TSimXRayApparatus::ScanNumber() {
  std::lock_guard<std::mutex> lock(FLock);
  return FScanNumber;
}

}  // namespace sim
