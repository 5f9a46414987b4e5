// The apparatus components against the software apparatus on both USB
// models: identification, a whole scan from its parameters and the Scan
// key to its end with every point at its angle, a replay, a goniometer
// move.
#include "XRaySimSupport.h"

#include <cmath>
#include <vector>

namespace {

using namespace xraytest;

// Fetches the points of the scan as the main window's poll does: one
// status record, then every point the apparatus has, until the scan ended
// and its last point is in.
template <class C> std::vector<TXRayStatus> RunScan(C &x, int expected, int timeoutMs = 5000) {
  std::vector<TXRayStatus> points;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool scanning = true;
  while ((scanning || static_cast<int>(points.size()) < expected) && std::chrono::steady_clock::now() < until) {
    TXRayStatus s;
    x.GetStatus(s);
    scanning = (s.Flags & xsScan) != 0;
    for (;;) {
      TXRayStatus p;
      try {
        x.ReadStatusRecord(static_cast<int>(points.size()), p);
      } catch (const EVARIQError &) {
        break;  // not measured yet
      }
      points.push_back(p);
      if (static_cast<int>(points.size()) >= expected) break;
    }
  }
  return points;
}

TEST_F(SimulatedFirstModel, IdentifiesItself) {
  EXPECT_TRUE(X->IsPresent());
  EXPECT_EQ(X->GetIdentification(), "RIzu 3.03.A");
  EXPECT_EQ(X->BoxType(1), 11);
  Dev->SetHardwareRevision(2);
  Dev->SetMainVersion(302);
  EXPECT_EQ(X->GetIdentification(), "RIzu 3.02.B");
}

TEST_F(SimulatedFirstModel, AWholeScanFromParametersAndTheScanKey) {
  ASSERT_EQ(X->GetIdentification(), "RIzu 3.03.A");  // lets SmartTimeout pass commands 90..95
  TXRayStatus p;
  p.U = 35;
  p.I = 1;
  p.GateTime = 0.1;
  p.DeltaBeta = 0.5;
  p.BetaMin = 5;
  p.BetaMax = 10;
  X->SendKey(xsCoupled);
  X->SetParameters(p);
  TXRayStatus s;
  X->GetStatus(s);
  EXPECT_DOUBLE_EQ(s.U, 35);
  EXPECT_DOUBLE_EQ(s.GateTime, 0.1);
  EXPECT_DOUBLE_EQ(s.BetaMax, 10);
  EXPECT_EQ(s.Flags & (xsScan | xsCoupled), xsCoupled);
  X->SendKey(xsScan);
  const std::vector<TXRayStatus> points = RunScan(*X, 11);
  ASSERT_EQ(points.size(), 11u);
  const sim::TSimScan scan = Dev->Apparatus().LastScan();
  ASSERT_EQ(scan.Measured, 11);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const double beta = 5 + 0.5 * static_cast<double>(i);
    EXPECT_NEAR(points[i].Beta, beta, 1e-9);
    EXPECT_NEAR(points[i].TargetAngle, beta, 1e-9);
    EXPECT_NEAR(points[i].SensorAngle, 2 * beta, 1e-9);
    EXPECT_EQ(points[i].Counts, scan.Counts[i]);
    EXPECT_DOUBLE_EQ(points[i].GateTime, 0.1);
  }
  X->GetStatus(s);
  EXPECT_EQ(s.Flags & xsScan, 0);
  EXPECT_NE(s.Flags & xsHV, 0);
  EXPECT_NEAR(s.TargetAngle, 10, 1e-9);
  EXPECT_NEAR(s.SensorAngle, 20, 1e-9);

  // The replay hands out the stored points until the end angle, and the
  // Replay key ends it.
  X->SendKey(xsReplay);
  X->GetStatus(s);
  ASSERT_NE(s.Flags & xsReplay, 0);
  std::vector<TXRayStatus> replayed;
  ASSERT_TRUE(Within(5000, [&] {
    TXRayStatus r;
    try {
      X->ReadStatusRecord(static_cast<int>(replayed.size()), r);
    } catch (const EVARIQError &) {
      return false;
    }
    replayed.push_back(r);
    return r.Beta + 0.001 > r.BetaMax;
  }));
  X->SendKey(xsReplay);
  X->GetStatus(s);
  EXPECT_EQ(s.Flags & xsReplay, 0);
  ASSERT_EQ(replayed.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(replayed[i].Counts, points[i].Counts);
    EXPECT_DOUBLE_EQ(replayed[i].Beta, points[i].Beta);
    EXPECT_NE(replayed[i].Flags & xsReplay, 0);
  }
}

TEST_F(SimulatedFirstModel, AGoniometerMove) {
  ASSERT_EQ(X->GetIdentification(), "RIzu 3.03.A");
  // The apparatus's time stands still between the steps the test makes, so
  // the arms are seen on their way however slowly this test runs.
  Dev->Apparatus().Clock().SetManual(true);
  X->SetAngles(12.3, 24.6);
  double a = 0, b = 0;
  X->GetAngleOffsets(a, b);
  EXPECT_DOUBLE_EQ(a, 12.3) << "the set point is there at once";
  EXPECT_DOUBLE_EQ(b, 24.6);
  EXPECT_NE(X->GetFlags() & 0x4000, 0) << "flag 0x4000 while the arms travel";
  bool arrived = false;
  for (int step = 0; step < 2000 && !arrived; ++step) {
    double t, s;
    X->GetAngles(t, s);
    arrived = t == 12.3 && s == 24.6;
    if (!arrived) {
      EXPECT_NE(X->GetFlags() & 0x4000, 0) << "flag 0x4000 until the arms are there, step " << step;
      Dev->Apparatus().Clock().Advance(50);
    }
  }
  ASSERT_TRUE(arrived);
  EXPECT_EQ(X->GetFlags() & 0x4000, 0);
  // A target beyond 360° arrives normalised.
  X->SetAngles(370, 0);
  X->GetAngleOffsets(a, b);
  EXPECT_DOUBLE_EQ(a, 10);
}

TEST_F(SimulatedFirstModel, BeforeIdentificationSmartTimeoutRefusesTheApparatusCommands) {
  TXRayStatus s;
  const size_t before = Dev->Requests().size();
  EXPECT_THROW(X->GetStatus(s), EVARIQError);
  EXPECT_THROW(X->SendKey(32), EVARIQError);
  EXPECT_EQ(Dev->Requests().size(), before) << "refused without traffic";
  X->GetIdentification();
  EXPECT_NO_THROW(X->GetStatus(s));
}

TEST_F(SimulatedSecondModel, IdentifiesItselfWithItsAuxiliaryControllers) {
  EXPECT_EQ(X->GetIdentification(), "RIzu 1.04.A-2.2");
  EXPECT_EQ(X->BoxType(1), 12);
  Dev->SetAuxiliary(1, false, 0);
  EXPECT_EQ(X->GetIdentification(), "RIzu 1.04.A-2");
  // The first model's component sees no such device.
  TXRaySerial first(nullptr);
  first.SetCommPort("USB");
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(first.GetIdentification(), "ERROR");
}

TEST_F(SimulatedSecondModel, AScanInHundredthsOfADegree) {
  ASSERT_EQ(X->GetIdentification(), "RIzu 1.04.A-2.2");
  TXRayStatus p;
  p.U = 30;
  p.I = 0.8;
  p.GateTime = 0.2;
  p.DeltaBeta = 0.05;
  p.BetaMin = 10.05;
  p.BetaMax = 10.5;
  X->SendKey(xsSensor);
  X->SetParameters(p);
  X->SendKey(32800);  // the scan key with bit 15: start
  const std::vector<TXRayStatus> points = RunScan(*X, 10);
  ASSERT_EQ(points.size(), 10u);
  const sim::TSimScan scan = Dev->Apparatus().LastScan();
  for (size_t i = 0; i < points.size(); ++i) {
    const double beta = 10.05 + 0.05 * static_cast<double>(i);
    EXPECT_NEAR(points[i].Beta, beta, 1e-9) << i;
    EXPECT_NEAR(points[i].SensorAngle, beta, 1e-9) << i;
    EXPECT_EQ(points[i].TargetAngle, 0) << i;
    EXPECT_EQ(points[i].Counts, scan.Counts[i]) << i;
  }
  // 190° on the target goes as -170°; the sensor's 0.01° steps arrive.
  X->SetAngles(190, 12.34);
  double a, b;
  X->GetAngleOffsets(a, b);
  EXPECT_DOUBLE_EQ(a, -170);
  EXPECT_DOUBLE_EQ(b, 12.34);
}

}  // namespace
