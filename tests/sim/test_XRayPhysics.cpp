// The software apparatus's physics checked against published values: the
// short-wavelength limit hc/(eU), the molybdenum lines at Bragg's angles on
// rock salt in several orders, the zirconium K-edge, Poisson counting.
#include "SimXRayApparatus.h"
#include "SimXRayPhysics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace sim;

// Published constants, independent of the model's own tables.
constexpr double kPublishedHC = 1239.84198;  // keV·pm
constexpr double kNaCl2d = 564.02;           // pm, rock salt (200)
constexpr double kMoKa1 = 17.4793;           // keV
constexpr double kMoKb1 = 19.6072;           // keV
constexpr double kZrKEdge = 17.9976;         // keV
constexpr double kDeg = 180.0 / 3.14159265358979323846;

double BraggAngle(double energyKeV, int order) { return std::asin(order * (kPublishedHC / energyKeV) / kNaCl2d) * kDeg; }

// A coupled scan on the software apparatus, its clock driven by hand.
TSimScan Scan(double kV, double from, double to, double step, uint64_t seed = 7) {
  TSimXRayApparatus a(0.1, seed);
  a.Clock().SetManual(true);
  EXPECT_TRUE(a.PressKey(kFlagCoupled));
  EXPECT_TRUE(a.SetParameters(kV, 1.0, 1.0, step, from, to));
  EXPECT_TRUE(a.PressKey(kFlagScan));
  for (int i = 0; i < 100000 && (a.State().Flags & kFlagScan); ++i) a.Clock().Advance(500);
  return a.LastScan();
}

int IndexOf(const TSimScan &s, double beta) { return static_cast<int>(std::lround((beta - s.BetaMin) / s.DeltaBeta)); }

class NaClMolybdenum : public ::testing::Test {
protected:
  static void SetUpTestSuite() { FScan = new TSimScan(Scan(35, 2.0, 25.0, 0.1)); }
  static void TearDownTestSuite() { delete FScan; }
  static TSimScan *FScan;
};
TSimScan *NaClMolybdenum::FScan = nullptr;

TEST_F(NaClMolybdenum, TheScanIsWholeAndEveryPointHasCounts) {
  const TSimScan &s = *FScan;
  ASSERT_EQ(s.Counts.size(), 231u);
  EXPECT_EQ(s.Measured, 231);
  for (int32_t c : s.Counts) EXPECT_GE(c, 0);
}

TEST_F(NaClMolybdenum, TheContinuousSpectrumStartsAtTheShortWavelengthLimit) {
  const TSimScan &s = *FScan;
  const double limit = std::asin((kPublishedHC / 35.0) / kNaCl2d) * kDeg;  // 3.60°
  int onset = -1;
  for (int i = 0; i < static_cast<int>(s.Counts.size()); ++i)
    if (s.Counts[static_cast<size_t>(i)] > 20) {
      onset = i;
      break;
    }
  ASSERT_GE(onset, 0);
  EXPECT_NEAR(s.Beta(onset), limit, 0.3);
  for (int i = 0; s.Beta(i) < limit - 0.15; ++i) EXPECT_LT(s.Counts[static_cast<size_t>(i)], 10) << s.Beta(i);
  // It rises beyond the limit.
  EXPECT_GT(s.Counts[static_cast<size_t>(IndexOf(s, 5.0))], 5 * std::max(1, s.Counts[static_cast<size_t>(onset)]) / 2);
}

TEST_F(NaClMolybdenum, CharacteristicLinesInThreeOrdersAtBraggsAngles) {
  const TSimScan &s = *FScan;
  for (int order = 1; order <= 3; ++order) {
    for (double energy : {kMoKa1, kMoKb1}) {
      const double expected = BraggAngle(energy, order);
      SCOPED_TRACE(testing::Message() << "order " << order << " at " << expected << "°");
      // The highest point within half a degree.
      int best = -1;
      for (int i = IndexOf(s, expected - 0.3); i <= IndexOf(s, expected + 0.3); ++i)
        if (best < 0 || s.Counts[static_cast<size_t>(i)] > s.Counts[static_cast<size_t>(best)]) best = i;
      EXPECT_NEAR(s.Beta(best), expected, 0.15);
      // A peak: clearly above the spectrum beside it.
      const int32_t peak = s.Counts[static_cast<size_t>(best)];
      const int32_t left = s.Counts[static_cast<size_t>(IndexOf(s, expected - 0.45))];
      const int32_t right = s.Counts[static_cast<size_t>(IndexOf(s, expected + 0.45))];
      EXPECT_GT(peak, 1.4 * std::max(left, right));
    }
  }
  // Higher orders are weaker.
  const auto at = [&](double e, int n) { return s.Counts[static_cast<size_t>(IndexOf(s, BraggAngle(e, n)))]; };
  EXPECT_GT(at(kMoKa1, 1), at(kMoKa1, 2));
  EXPECT_GT(at(kMoKa1, 2), at(kMoKa1, 3));
  EXPECT_GT(at(kMoKa1, 1), at(kMoKb1, 1));
}

TEST(XRayPhysics, TheLimitMovesWithTheVoltageAndTheLinesNeedTheirExcitation) {
  TXRayPhysics p;
  p.SetCrystal(TCrystal::NaCl);
  for (double kV : {25.0, 30.0, 35.0}) {
    const double limit = std::asin((kPublishedHC / kV) / kNaCl2d) * kDeg;
    EXPECT_LT(p.ExpectedRate(kV, 1, limit - 0.1, 2 * (limit - 0.1)), 2.0) << kV;
    EXPECT_GT(p.ExpectedRate(kV, 1, limit + 0.3, 2 * (limit + 0.3)), 10.0) << kV;
  }
  // Below the molybdenum K-shell's 20 kV there are no K lines: the rate
  // at the line's angle is that of the spectrum around it.
  const double ka = BraggAngle(kMoKa1, 1);
  const auto sides = [&](double kV) {
    return (p.ExpectedRate(kV, 1, ka - 0.4, 2 * (ka - 0.4)) + p.ExpectedRate(kV, 1, ka + 0.4, 2 * (ka + 0.4))) / 2;
  };
  EXPECT_LT(p.ExpectedRate(19, 1, ka, 2 * ka), 1.2 * sides(19));
  EXPECT_GT(p.ExpectedRate(25, 1, ka, 2 * ka), 2 * sides(25));
  EXPECT_GT(p.ExpectedRate(35, 1, ka, 2 * ka), 5 * sides(35));
  // Without high voltage only the background counts.
  EXPECT_LT(p.ExpectedRate(0, 1, ka, 2 * ka), 1.0);
  // The reflection reaches the counter only at twice the crystal angle.
  EXPECT_LT(p.ExpectedRate(35, 1, ka, 2 * ka + 3), 0.01 * p.ExpectedRate(35, 1, ka, 2 * ka));
}

TEST(XRayPhysics, AZirconiumFoilCutsOffBelowItsKEdge) {
  TXRayPhysics p;
  const double edge = kPublishedHC / kZrKEdge;  // 68.89 pm
  p.SetAbsorber(Foil("Zr", 0.05));
  EXPECT_LT(p.Transmission(edge - 0.3), p.Transmission(edge + 0.3) / 4);
  // The foil takes much more of Kβ than of Kα.
  const double ka = BraggAngle(kMoKa1, 1), kb = BraggAngle(kMoKb1, 1);
  const double withFoil = p.ExpectedRate(35, 1, kb, 2 * kb) / p.ExpectedRate(35, 1, ka, 2 * ka);
  p.SetAbsorber(std::nullopt);
  const double without = p.ExpectedRate(35, 1, kb, 2 * kb) / p.ExpectedRate(35, 1, ka, 2 * ka);
  EXPECT_LT(withFoil, without / 4);
  EXPECT_DOUBLE_EQ(p.Transmission(50), 1.0);
}

TEST(XRayPhysics, PoissonCountsFromASeed) {
  for (double mean : {4.0, 50.0, 2500.0}) {
    TPoissonSource src(99);
    const int n = 20000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
      const double k = static_cast<double>(src.Draw(mean));
      sum += k;
      sum2 += k * k;
    }
    const double m = sum / n, var = sum2 / n - m * m;
    EXPECT_NEAR(m, mean, 4 * std::sqrt(mean / n)) << mean;
    EXPECT_NEAR(var / mean, 1.0, 0.06) << mean;
  }
  EXPECT_EQ(PoissonCount(1, 2, 100.0), PoissonCount(1, 2, 100.0));
  // Scans with the same seed are equal; another seed gives other noise.
  const TSimScan a = Scan(35, 6, 8, 0.1, 5), b = Scan(35, 6, 8, 0.1, 5), c = Scan(35, 6, 8, 0.1, 6);
  EXPECT_EQ(a.Counts, b.Counts);
  EXPECT_NE(a.Counts, c.Counts);
}

}  // namespace
