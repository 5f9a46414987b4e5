// The software apparatus apart from its wires: scan timing, keys, replay,
// the goniometer's moves and the calibration, on a clock driven by hand.
#include "SimXRayApparatus.h"
#include "SimXRayCom.h"

#include <gtest/gtest.h>

namespace {

using namespace sim;

class Apparatus : public ::testing::Test {
protected:
  void SetUp() override {
    A.Clock().SetManual(true);
    A.SetArmSpeed(20);
  }
  int Flags() { return A.State().Flags; }
  int32_t Counts(int i) {
    int32_t c = -2;
    TSimXRayState s;
    A.Point(i, c, s);
    return c;
  }
  TSimXRayApparatus A{0.1, 3};
};

TEST_F(Apparatus, AScanMovesMeasuresAndStepsOnItsClock) {
  ASSERT_TRUE(A.PressKey(kFlagCoupled));
  ASSERT_TRUE(A.SetParameters(35, 1, 1, 1, 10, 12));
  ASSERT_TRUE(A.PressKey(kFlagScan));
  EXPECT_EQ(Flags() & (kFlagScan | kFlagHV), kFlagScan | kFlagHV) << "a scan switches the high voltage on";
  // 1 s to the start (sensor 0 -> 20° at 20°/s), then 1 s per point and
  // 0.1 s per step (the sensor moves 2°). The remaining time is that of the
  // point in progress, the move to it included, in whole seconds.
  EXPECT_EQ(A.State().RemainingTime, 2);
  const struct {
    double At;
    int Measured;
    int Remaining;
  } timeline[] = {{1999, 0, 1}, {2000, 1, 2}, {3099, 1, 1}, {3100, 2, 2}, {3600, 2, 1}, {4199, 2, 1}, {4200, 3, 0}};
  double now = 0;
  for (const auto &t : timeline) {
    A.Clock().Advance(t.At - now);
    now = t.At;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Counts(i) >= 0, i < t.Measured) << "point " << i << " at " << t.At;
    EXPECT_EQ(A.State().RemainingTime, t.Remaining) << "at " << t.At;
  }
  EXPECT_EQ(Flags() & kFlagScan, 0);
  EXPECT_NE(Flags() & kFlagHV, 0) << "the high voltage stays on after the scan";
  const TSimXRayState s = A.State();
  EXPECT_DOUBLE_EQ(s.Target, 12);
  EXPECT_DOUBLE_EQ(s.Sensor, 24);
  EXPECT_EQ(A.LastScan().Measured, 3);
}

TEST_F(Apparatus, KeysSelectModesAndToggleTheRest) {
  A.PressKey(kFlagSensor);
  A.PressKey(kFlagSensor);
  EXPECT_EQ(Flags() & kModeFlags, kFlagSensor) << "a mode key selects, it does not toggle";
  // The start angle is limited by the sensor's range.
  ASSERT_TRUE(A.SetParameters(25, 0.01, 0.2, 0.1, -20, 0));
  EXPECT_DOUBLE_EQ(A.State().BetaMin, -10);
  A.PressKey(kFlagSpeaker);
  EXPECT_NE(Flags() & kFlagSpeaker, 0);
  A.PressKey(kFlagSpeaker);
  EXPECT_EQ(Flags() & kFlagSpeaker, 0);

  ASSERT_TRUE(A.PressKey(kFlagScan));
  const int first = A.ScanNumber();
  A.PressKey(kFlagTarget);
  EXPECT_EQ(Flags() & kModeFlags, kFlagSensor) << "modes stay while scanning";
  EXPECT_FALSE(A.SetParameters(35, 1, 1, 0.1, 0, 10)) << "no new parameters while scanning";
  A.PressKey(kKeyStartScan);
  EXPECT_EQ(A.ScanNumber(), first + 1) << "32800 starts afresh";
  EXPECT_NE(Flags() & kFlagScan, 0) << "and never stops a scan";
  A.PressKey(kFlagHV);
  EXPECT_EQ(Flags() & (kFlagScan | kFlagHV), 0) << "high voltage off stops the scan";
  A.PressKey(kFlagScan);
  A.PressKey(kFlagScan);
  EXPECT_EQ(Flags() & kFlagScan, 0) << "the scan key toggles";
  EXPECT_FALSE(A.PressKey(12345));
  EXPECT_FALSE(A.SetParameters(35, 1, 0, 0.1, 0, 10)) << "a gate time must be positive";
}

TEST_F(Apparatus, AReplayDeliversTheStoredPointsOneAfterAnother) {
  A.PressKey(kFlagTarget);
  A.SetParameters(35, 1, 0.1, 0.5, 5, 7);
  A.PressKey(kFlagScan);
  A.Clock().Advance(60000);
  const TSimScan scan = A.LastScan();
  ASSERT_EQ(scan.Measured, 5);
  A.SetReplayInterval(50);
  A.PressKey(kFlagReplay);
  EXPECT_NE(Flags() & kFlagReplay, 0);
  EXPECT_EQ(Counts(0), scan.Counts[0]);
  EXPECT_EQ(Counts(1), -1);
  A.Clock().Advance(100);
  EXPECT_EQ(Counts(2), scan.Counts[2]);
  EXPECT_EQ(Counts(3), -1);
  A.Clock().Advance(1000);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Counts(i), scan.Counts[static_cast<size_t>(i)]);
  EXPECT_NE(Flags() & kFlagReplay, 0) << "the replay lasts until it is ended";
  A.PressKey(kFlagReplay);
  EXPECT_EQ(Flags() & kFlagReplay, 0);
  A.PressKey(kFlagReplay);
  A.PressKey(kFlagScan);
  EXPECT_EQ(Flags() & (kFlagReplay | kFlagScan), 0) << "the scan key ends a replay";
}

TEST_F(Apparatus, TheGoniometerTravelsAndTheCalibrationSetsItsZero) {
  ASSERT_TRUE(A.MoveTo(30, 60));
  TSimXRayState s = A.State();
  EXPECT_NE(s.Flags & kFlagMoving, 0);
  EXPECT_DOUBLE_EQ(s.SetTarget, 30);
  EXPECT_DOUBLE_EQ(s.SetSensor, 60);
  EXPECT_FALSE(A.PressKey(kKeyStoreCalibration)) << "not while moving";
  A.Clock().Advance(750);  // each arm at 20°/s
  s = A.State();
  EXPECT_DOUBLE_EQ(s.Target, 15);
  EXPECT_DOUBLE_EQ(s.Sensor, 15);
  A.Clock().Advance(750);
  s = A.State();
  EXPECT_DOUBLE_EQ(s.Target, 30);
  EXPECT_NE(s.Flags & kFlagMoving, 0) << "the sensor has 60° to go";
  A.Clock().Advance(1500);
  s = A.State();
  EXPECT_EQ(s.Flags & kFlagMoving, 0);
  EXPECT_DOUBLE_EQ(s.Target, 30);
  // The sensor stops at its end switch.
  A.MoveTo(0.3, 400);
  A.Clock().Advance(10000);
  EXPECT_DOUBLE_EQ(A.State().Sensor, TSimXRayApparatus::kSensorMax);
  A.MoveTo(0.3, 0.6);
  A.Clock().Advance(10000);
  ASSERT_TRUE(A.PressKey(kKeyStoreCalibration));
  s = A.State();
  EXPECT_DOUBLE_EQ(s.Target, 0);
  EXPECT_DOUBLE_EQ(s.Sensor, 0);
  EXPECT_NEAR(A.CalibrationTarget(), 0.3, 1e-9);
  EXPECT_NEAR(A.CalibrationSensor(), 0.6, 1e-9);
  // Zero: both arms to 0°, with its flag while they travel.
  A.MoveTo(10, 10);
  A.Clock().Advance(10000);
  A.PressKey(kFlagZero);
  EXPECT_NE(Flags() & kFlagZero, 0);
  A.Clock().Advance(10000);
  EXPECT_EQ(Flags() & (kFlagZero | kFlagMoving), 0);
  EXPECT_DOUBLE_EQ(A.State().Target, 0);
}

// A target scan started while the sensor still travels to where it was
// sent: the sensor goes on there and the scan measures with it there.
TEST_F(Apparatus, AScanStartedWhileTheArmsTravelKeepsTheOtherArmsDestination) {
  ASSERT_TRUE(A.MoveTo(0, 14.5));
  A.Clock().Advance(100);  // the sensor is 2° on its way
  ASSERT_TRUE(A.PressKey(kFlagTarget));
  ASSERT_TRUE(A.SetParameters(35, 1, 0.1, 0.1, 7, 7.5));
  ASSERT_TRUE(A.PressKey(kKeyStartScan));
  EXPECT_DOUBLE_EQ(A.LastScan().FixedSensor, 14.5);
  A.Clock().Advance(5000);
  EXPECT_NEAR(A.State().Sensor, 14.5, 1e-9);
}

TEST(XRayComLine, TheStatusLineInCp1252) {
  TSimXRayCom com;
  TSimXRayState s;
  s.Flags = kFlagCoupled | kFlagHV;
  s.U = 35;
  s.I = 1;
  s.GateTime = 0.1;
  s.DeltaBeta = 0.1;
  s.BetaMin = 2.5;
  s.BetaMax = 30;
  s.Target = 7.2;
  s.Sensor = 14.4;
  s.Rate = 123;
  EXPECT_EQ(com.StatusLine(s, 1),
            A("RIzu2.0 1 M=C U=35.0kV I=1.00mA ß1=2.5° ß2=30.0° dß=0.1° dt=0.1s ßT=7.2° ßS=14.4° R=123/s"));
  s.GateTime = 2;
  s.BetaMin = -5;
  com.SetVersionText("1.9");
  EXPECT_EQ(com.StatusLine(s, 0).substr(0, 46), A("RIzu1.9 0 M=C U=35.0kV I=1.00mA ß1=-5.0° ß2=30"));
}

}  // namespace
