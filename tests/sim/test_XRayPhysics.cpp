// The software apparatus's physics checked against published values: the
// short-wavelength limit hc/(eU), the molybdenum lines at Bragg's angles on
// rock salt in several orders, the K-edges of the absorber foils, Kramers'
// law, the L lines' excitation, the counter's dead time, Poisson counting.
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

// The physics of a bench without background and dead time, so that rates
// are the spectrum alone.
TXRayPhysics Bare(TAnode anode) {
  TXRayPhysics p;
  p.SetAnode(anode);
  p.SetCrystal(TCrystal::NaCl);
  p.SetBackground(0);
  p.SetDeadTime(0);
  return p;
}

double RateAt(const TXRayPhysics &p, double kV, double theta) { return p.ExpectedRate(kV, 1, theta, 2 * theta); }

double AngleOf(double lambdaPm) { return std::asin(lambdaPm / kNaCl2d) * kDeg; }

TEST(XRayPhysics, TheContinuumGrowsWithTheVoltageAsKramersLawSays) {
  // At a fixed wavelength the continuum goes as (lambda/lambdaMin - 1),
  // lambdaMin = hc/(eU): the ratio for two voltages follows from the
  // voltages alone. The copper anode's lines lie far away, and the second
  // order does not reach these wavelengths' angles.
  struct Case {
    double Lambda, U1, U2;
  } cases[] = {{65, 22, 35}, {70, 25, 30}, {90, 15, 25}, {120, 12, 20}};
  TXRayPhysics p = Bare(TAnode::Cu);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Lambda << " pm, " << c.U1 << " and " << c.U2 << " kV");
    const double expected = (c.Lambda * c.U2 / kPublishedHC - 1) / (c.Lambda * c.U1 / kPublishedHC - 1);
    EXPECT_NEAR(p.ContinuousIntensity(c.Lambda, c.U2, 1) / p.ContinuousIntensity(c.Lambda, c.U1, 1), expected,
                1e-9 * expected);
    // The same in what the counter tube sees behind the crystal.
    const double theta = AngleOf(c.Lambda);
    EXPECT_NEAR(RateAt(p, c.U2, theta) / RateAt(p, c.U1, theta), expected, 0.015 * expected);
  }
  // Proportional to the current.
  EXPECT_DOUBLE_EQ(p.ContinuousIntensity(80, 30, 0.5), 0.5 * p.ContinuousIntensity(80, 30, 1));
}

TEST(XRayPhysics, TheOnsetAtTheShortWavelengthLimitIsSmearedButInItsPlace) {
  TXRayPhysics p = Bare(TAnode::Cu);
  const double sigma = 0.07;  // the crystal's resolution, degrees
  for (double kV : {15.0, 25.0, 35.0}) {
    SCOPED_TRACE(testing::Message() << kV << " kV");
    const double limit = AngleOf(kPublishedHC / kV);
    // Nothing well below the limit; not a kink either: the resolution lets
    // a little through at the limit itself and just below it.
    EXPECT_EQ(RateAt(p, kV, limit - 5 * sigma), 0.0);
    EXPECT_GT(RateAt(p, kV, limit - sigma), 0.0);
    EXPECT_GT(RateAt(p, kV, limit), 0.05 * RateAt(p, kV, limit + 3 * sigma));
    // The smeared ramp bends most at the limit: the largest second
    // difference lies there.
    const double h = 0.002;
    double best = -1, where = 0;
    for (int k = -100; k <= 100; ++k) {
      const double t = limit + k * h;
      const double d2 = RateAt(p, kV, t + h) - 2 * RateAt(p, kV, t) + RateAt(p, kV, t - h);
      if (d2 > best) {
        best = d2;
        where = t;
      }
    }
    EXPECT_NEAR(where, limit, 0.01);
  }
}

TEST(XRayPhysics, TheAbsorbersKEdgesLieWhereAMoseleyPlotNeedsThem) {
  // Published K-edge energies (keV).
  struct Case {
    const char *Symbol;
    double Edge;
  } cases[] = {{"Zr", 17.9976}, {"Nb", 18.9856}, {"Mo", 19.9995}, {"Ag", 25.5140}, {"In", 27.9399},
               {"Fe", 7.1120},  {"Ni", 8.3328},  {"Cu", 8.9789},  {"Zn", 9.6586}};
  const double sigma = 0.07;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Symbol);
    const double lambdaK = kPublishedHC / c.Edge;
    // The attenuation, -ln T, jumps by the element's jump ratio at the
    // edge and falls as lambda³ on either side of it.
    TXRayPhysics foil;
    foil.SetAbsorber(Foil(c.Symbol, 0.05));
    const auto mu = [&](double l) { return -std::log(foil.Transmission(l)); };
    const double jump = mu(lambdaK * 0.9999) / mu(lambdaK * 1.0001);
    EXPECT_GT(jump, 5.0);
    EXPECT_LT(jump, 10.0);
    EXPECT_NEAR(mu(1.2 * lambdaK) / mu(1.1 * lambdaK), std::pow(1.2 / 1.1, 3), 1e-6);
    EXPECT_NEAR(mu(0.9 * lambdaK) / mu(0.8 * lambdaK), std::pow(0.9 / 0.8, 3), 1e-6);

    // Behind the crystal the edge is a rise of the rate towards longer
    // wavelengths, smeared by the resolution, steepest at the edge's Bragg
    // angle. Spectra whose lines lie well away from the edge: copper at 35
    // kV for the heavier foils, molybdenum below its K lines for the
    // lighter ones.
    const bool heavy = c.Edge > 15;
    TXRayPhysics p = Bare(heavy ? TAnode::Cu : TAnode::Mo);
    p.SetAbsorber(Foil(c.Symbol, 0.05));
    const double kV = heavy ? 35 : 19;
    const double edge = AngleOf(lambdaK);
    const double h = 0.002;
    double steepest = 0, where = 0;
    for (int k = -150; k < 150; ++k) {
      const double t = edge + k * h;
      const double rise = RateAt(p, kV, t + h) - RateAt(p, kV, t);
      if (rise > steepest) {
        steepest = rise;
        where = t + h / 2;
      }
    }
    EXPECT_NEAR(where, edge, 0.01);
    const double whole = RateAt(p, kV, edge + 4 * sigma) - RateAt(p, kV, edge - 4 * sigma);
    EXPECT_GT(whole, 0.5 * RateAt(p, kV, edge + 4 * sigma));
    EXPECT_LT(steepest, 0.1 * whole);  // no step
  }
  // The density turns the thickness into mass: copper of 0.1 mm at 8 keV
  // (published mu/rho 52.55 cm²/g, density 8.96 g/cm³).
  TXRayPhysics cu;
  cu.SetAbsorber(Foil("Cu", 0.1));
  EXPECT_NEAR(-std::log(cu.Transmission(kPublishedHC / 8.0)), 52.55 * 8.96 * 0.01, 0.1 * 52.55 * 8.96 * 0.01);
}

TEST(XRayPhysics, EachLineNeedsTheEdgeOfItsOwnShell) {
  // Published line energies (keV); La1 fills an L3 vacancy, Lb1 an L2
  // vacancy: tungsten L3 10.207, L2 11.544; gold L3 11.919, L2 13.734 keV;
  // molybdenum K 20.000 keV.
  struct Line {
    double Energy;
    bool Present;
  };
  struct Case {
    TAnode Anode;
    double kV;
    std::vector<Line> Lines;
  } cases[] = {
      {TAnode::W, 10.0, {{8.3976, false}, {9.6724, false}}},
      {TAnode::W, 11.0, {{8.3976, true}, {9.6724, false}}},
      {TAnode::W, 12.0, {{8.3976, true}, {9.6724, true}}},
      {TAnode::Au, 11.5, {{9.7133, false}, {11.4423, false}}},
      {TAnode::Au, 12.5, {{9.7133, true}, {11.4423, false}}},
      {TAnode::Au, 14.0, {{9.7133, true}, {11.4423, true}}},
      {TAnode::Mo, 19.9, {{kMoKa1, false}, {kMoKb1, false}}},
      {TAnode::Mo, 20.5, {{kMoKa1, true}, {kMoKb1, true}}},
  };
  for (const Case &c : cases) {
    TXRayPhysics p;
    p.SetAnode(c.Anode);
    const auto lines = p.Lines(c.kV, 1);
    for (const Line &l : c.Lines) {
      SCOPED_TRACE(testing::Message() << AnodeData(c.Anode).Symbol << " at " << c.kV << " kV, line of " << l.Energy
                                      << " keV");
      const double lambda = kPublishedHC / l.Energy;
      const bool found = std::any_of(lines.begin(), lines.end(), [&](const auto &x) {
        return std::fabs(x.first - lambda) < 0.05 && x.second > 0;
      });
      EXPECT_EQ(found, l.Present);
    }
    // No line below the lowest edge at all.
    if (!c.Lines[0].Present) {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST(XRayPhysics, TheCounterTubesDeadTimeCountsHighRatesLow) {
  TXRayPhysics p;
  ASSERT_DOUBLE_EQ(p.DeadTime(), 100);  // µs, as the bench's counter tube
  // Non-paralysable: n = N / (1 + N·tau).
  struct Case {
    double True, Counted;
  } cases[] = {{0, 0}, {10, 10 / 1.001}, {1000, 1000 / 1.1}, {1e4, 5000}, {1e5, 1e5 / 11}, {1e7, 1e7 / 1001}};
  for (const Case &c : cases) EXPECT_NEAR(p.CountedRate(c.True), c.Counted, 1e-9 * c.Counted) << c.True;

  // The direct beam, several ten thousand photons a second, is counted far
  // too low; the same at a tenth of the current almost right.
  p.SetCrystalTwoD(0);
  const double high = p.IncidentRate(35, 1, 0, 0);
  ASSERT_GT(high, 5e4);
  EXPECT_NEAR(p.ExpectedRate(35, 1, 0, 0), high / (1 + high * 1e-4), 1e-6 * high);
  p.SetDeadTime(0);
  EXPECT_DOUBLE_EQ(p.ExpectedRate(35, 1, 0, 0), high);

  // What a scan measures in the direct beam.
  TSimXRayApparatus a(0.1, 21);
  a.WithPhysics([](TXRayPhysics &q) { q.SetCrystalTwoD(0); });
  a.Clock().SetManual(true);
  ASSERT_TRUE(a.PressKey(kFlagSensor));
  ASSERT_TRUE(a.SetParameters(35, 1.0, 10.0, 0.0, 0.0, 0.0));
  ASSERT_TRUE(a.PressKey(kFlagScan));
  for (int i = 0; i < 1000 && (a.State().Flags & kFlagScan); ++i) a.Clock().Advance(500);
  const TSimScan s = a.LastScan();
  ASSERT_EQ(s.Measured, 1);
  const double expected = 10 * high / (1 + high * 1e-4);
  EXPECT_NEAR(s.Counts[0], expected, 5 * std::sqrt(expected));
}

TEST(XRayPhysics, AFoilInTheDirectBeamTakesItsShareOfTheWholeSpectrum) {
  TXRayPhysics p = Bare(TAnode::Mo);
  p.SetCrystalTwoD(0);
  const double open = p.ExpectedRate(35, 1, 0, 0);
  double last = open;
  for (double mm : {0.02, 0.05, 0.1, 0.2}) {
    p.SetAbsorber(Foil("Zr", mm));
    const double through = p.ExpectedRate(35, 1, 0, 0);
    EXPECT_LT(through, last) << mm;
    EXPECT_GT(through, 0.0) << mm;
    last = through;
  }
  // An element the foil table does not hold lets everything through.
  p.SetAbsorber(Foil("Al", 0.1));
  EXPECT_DOUBLE_EQ(p.ExpectedRate(35, 1, 0, 0), open);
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
