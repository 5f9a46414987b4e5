// The document's series logic, fed with constructed point records: rows of
// the angle grid, the rate and transmission series, the re-gridding by step
// and start angle, the records it must refuse, and the common range.
#include "BraggParams.h"
#include "XRayDocument.h"
#include "ScanPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class XRayDocumentTest : public ::testing::Test {
protected:
  // A point record of a scan from betaMin to betaMax in steps of deltaBeta.
  static TXRayStatus Point(double beta, int counts, double betaMin = 4, double deltaBeta = 0.1,
                           double betaMax = 6, double gate = 1) {
    return ScanPoint(beta, counts, betaMin, deltaBeta, betaMax, gate);
  }
  // The start and the end of a measurement.
  void Start() { Doc.BeginSeries(); }
  void Stop() { Doc.EndSeries(); }
  TChannel *R(int n) { return Doc.Rates()->Items(n); }
  TChannel *T(int n) { return Doc.Transmissions()->Items(n - 1); }
  TChannel *Theta() { return Doc.ThetaChannel; }
  // The valid values of a series as (row, value) pairs.
  static std::vector<std::pair<int, double>> Values(TChannel *c) {
    std::vector<std::pair<int, double>> v;
    for (int i = 0; i < c->Count(); ++i)
      if (c->Valid(i)) v.push_back({i, c->Values(i)});
    return v;
  }

  TXRayDocument Doc;
};

TEST_F(XRayDocumentTest, PointsFillTheRowsOfTheirAnglesWithTheSeriesParameters) {
  Start();
  ASSERT_EQ(Doc.Rates()->Count(), 1);
  EXPECT_EQ(R(0)->Symbol(), "R_0");
  EXPECT_EQ(R(0)->Data(), nullptr);

  // A status record is no point.
  EXPECT_FALSE(Doc.AddPoint(Point(4.0, -1)));
  EXPECT_EQ(Theta()->Count(), 0);

  Doc.AddPoint(Point(4.0, 10, 4, 0.1, 6, 2));
  Doc.AddPoint(Point(4.1, 20, 4, 0.1, 6, 2));
  Doc.AddPoint(Point(4.3, 40, 4, 0.1, 6, 2));
  ASSERT_EQ(Theta()->Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Theta()->Values(i), 4.0 + 0.1 * i, 1e-9);
  EXPECT_DOUBLE_EQ(Theta()->dt(), 0.1);
  EXPECT_EQ(Theta()->Min(), 0);
  EXPECT_EQ(Theta()->Max(), 6);
  EXPECT_EQ(Values(R(0)), (std::vector<std::pair<int, double>>{{0, 5}, {1, 10}, {3, 20}}));

  auto *params = dynamic_cast<TBraggParams *>(R(0)->Data());
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->U, 35);
  EXPECT_EQ(params->I, 1);
  EXPECT_EQ(params->GateTime, 2);
  EXPECT_DOUBLE_EQ(params->DeltaBeta, 0.1);
  EXPECT_EQ(R(0)->dt(), 35);
  EXPECT_EQ(R(0)->Dec(), 1);
}

TEST_F(XRayDocumentTest, StartingTwiceWithoutAPointKeepsOneSeries) {
  Start();
  Stop();
  Start();
  EXPECT_EQ(Doc.Rates()->Count(), 1);
  EXPECT_EQ(Doc.Transmissions()->Count(), 0);

  Doc.AddPoint(Point(4.0, 10));
  Stop();
  Start();
  ASSERT_EQ(Doc.Rates()->Count(), 2);
  ASSERT_EQ(Doc.Transmissions()->Count(), 1);
  EXPECT_EQ(R(1)->Symbol(), "R_1");
  EXPECT_EQ(T(1)->Symbol(), "T_1");
  EXPECT_EQ(T(1)->Units(), "%");
}

TEST_F(XRayDocumentTest, TransmissionFollowsTheFirstSeries) {
  Start();
  Doc.AddPoint(Point(4.0, 200));
  Doc.AddPoint(Point(4.1, 0));  // R_0 is 0 here
  // Row 2 of R_0 stays empty.
  Stop();
  Start();
  Doc.AddPoint(Point(4.0, 50));
  Doc.AddPoint(Point(4.1, 30));
  Doc.AddPoint(Point(4.2, 40));
  EXPECT_EQ(Values(R(1)), (std::vector<std::pair<int, double>>{{0, 50}, {1, 30}, {2, 40}}));
  EXPECT_EQ(Values(T(1)), (std::vector<std::pair<int, double>>{{0, 25}}));
}

TEST_F(XRayDocumentTest, GateTimeSetsTheDecimalsOfTheSeries) {
  const std::pair<double, int> cases[] = {{0.1, 0}, {0.5, 0}, {1, 0}, {5, 1}, {10, 1}, {50, 2}, {100, 2}, {200, 3}};
  int n = 0;
  for (auto [gate, dec] : cases) {
    Start();
    Doc.AddPoint(Point(4.0, 100, 4, 0.1, 6, gate));
    Stop();
    EXPECT_EQ(R(n)->Dec(), dec) << "gate time " << gate;
    EXPECT_DOUBLE_EQ(R(n)->Values(0), 100 / gate);
    ++n;
  }
}

TEST_F(XRayDocumentTest, AFinerOrDifferentStepReGridsEverySeries) {
  struct Case {
    double first, second, grid;
    int spread;  // rows between two values of the first series afterwards
  };
  const Case cases[] = {
      {0.2, 0.1, 0.1, 2},
      {0.3, 0.2, 0.1, 3},
      {0.2, 0.4, 0.2, 1},  // coarser: the grid stays
      {1.0, 0.25, 0.25, 4},
  };
  for (const Case &c : cases) {
    Doc.Rates()->Clear();
    Doc.Transmissions()->Clear();
    Theta()->Clear();
    Start();
    for (int i = 0; i < 3; ++i) Doc.AddPoint(Point(4 + i * c.first, 100 + i, 4, c.first));
    Stop();
    Start();
    Doc.AddPoint(Point(4 + c.second, 7, 4, c.second));
    Stop();
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    EXPECT_NEAR(Theta()->dt(), c.grid, 1e-12);
    for (int h = 0; h < Theta()->Count(); ++h) EXPECT_NEAR(Theta()->Values(h), 4 + h * c.grid, 1e-9);
    EXPECT_EQ(Values(R(0)), (std::vector<std::pair<int, double>>{{0, 100}, {c.spread, 101}, {2 * c.spread, 102}}));
    // The second scan's point sits at its own angle on the common grid.
    const int row = static_cast<int>(std::lround(c.second / c.grid));
    EXPECT_EQ(Values(R(1)), (std::vector<std::pair<int, double>>{{row, 7}}));
    EXPECT_NEAR(Theta()->Values(row), 4 + c.second, 1e-9);
  }
}

TEST_F(XRayDocumentTest, ALowerStartShiftsEverySeriesDown) {
  Start();
  Doc.AddPoint(Point(4.0, 10));
  Doc.AddPoint(Point(4.1, 11));
  Stop();
  Start();
  Doc.AddPoint(Point(3.0, 5, 3.0));
  ASSERT_EQ(Theta()->Count(), 12);
  for (int h = 0; h < 12; ++h) EXPECT_NEAR(Theta()->Values(h), 3.0 + 0.1 * h, 1e-9);
  EXPECT_EQ(Values(R(0)), (std::vector<std::pair<int, double>>{{10, 10}, {11, 11}}));
  EXPECT_EQ(Values(R(1)), (std::vector<std::pair<int, double>>{{0, 5}}));
  EXPECT_EQ(Values(T(1)), (std::vector<std::pair<int, double>>{}));
}

TEST_F(XRayDocumentTest, TheAxisStartsAtTheTenBelowTheScan) {
  const std::pair<double, double> cases[] = {{0, 0},   {4, 0},       {10, 10},   {15.5, 10},
                                             {-0.1, -10}, {-10, -10}, {-10.5, -20}};
  for (auto [betaMin, lo] : cases) {
    Theta()->Clear();
    ASSERT_TRUE(Doc.AdjustThetaChannel(0.1, betaMin + 1, betaMin));
    EXPECT_EQ(Theta()->Min(), lo) << betaMin;
    EXPECT_EQ(Theta()->Values(0), betaMin);
  }
  // A scan beyond the axis widens it.
  ASSERT_TRUE(Doc.AdjustThetaChannel(0.1, 75, -10.5));
  EXPECT_EQ(Theta()->Max(), 75);
}

TEST_F(XRayDocumentTest, GcdOfTheSteps) {
  const int cases[][3] = {{20, 10, 10}, {10, 20, 10}, {30, 20, 10}, {7, 7, 7}, {5, 0, 5}, {100, 7, 1}};
  for (auto &c : cases) EXPECT_EQ(TXRayDocument::Gcd(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST_F(XRayDocumentTest, RecordsTheGridCannotHoldAreDropped) {
  Start();
  Doc.AddPoint(Point(4.0, 10));
  Doc.AddPoint(Point(4.1, 11));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *name;
    TXRayStatus s;
  };
  const Case cases[] = {
      {"step 0", Point(4.2, 5, 4, 0)},
      {"negative step", Point(4.2, 5, 4, -0.1)},
      {"step below the grid", Point(4.2, 5, 4, 0.004)},
      {"step not a number", Point(4.2, 5, 4, nan)},
      {"angle not a number", Point(nan, 5)},
      {"infinite angle", Point(inf, 5)},
      {"absurd angle", Point(1e9, 5, 4, 0.1, 1e9)},
      {"absurd end angle", Point(4.2, 5, 4, 0.1, -1e300)},
      {"infinite start", Point(4.2, 5, -inf)},
      {"gate time 0", Point(4.2, 5, 4, 0.1, 6, 0)},
      {"negative gate time", Point(4.2, 5, 4, 0.1, 6, -1)},
      {"below row 0", Point(3.5, 5)},
  };
  for (const Case &c : cases) {
    Doc.AddPoint(c.s);
    EXPECT_EQ(Theta()->Count(), 2) << c.name;
    EXPECT_DOUBLE_EQ(Theta()->dt(), 0.1) << c.name;
    EXPECT_EQ(Theta()->Values(0), 4.0) << c.name;
    EXPECT_EQ(Values(R(0)), (std::vector<std::pair<int, double>>{{0, 10}, {1, 11}})) << c.name;
    for (int i = 0; i < R(0)->Count(); ++i) {
      if (R(0)->Valid(i)) {
        EXPECT_TRUE(std::isfinite(R(0)->Values(i))) << c.name;
      }
    }
  }
  // The series still takes good points.
  Doc.AddPoint(Point(4.2, 12));
  EXPECT_EQ(Values(R(0)).size(), 3u);
}

TEST_F(XRayDocumentTest, AGridThatWouldExplodeIsRefused) {
  Start();
  // 1401 rows of 1°, then a scan in 0.01° steps would need 140001 rows.
  Doc.AddPoint(Point(700, 1, -700, 1, 700));
  ASSERT_EQ(Theta()->Count(), 1401);
  Stop();
  Start();
  Doc.AddPoint(Point(0, 5, -700, 0.01, 700));
  EXPECT_EQ(Theta()->Count(), 1401);
  EXPECT_EQ(Theta()->dt(), 1);
  EXPECT_EQ(R(1)->Count(), 0);
}

TEST_F(XRayDocumentTest, CommonRangeOfTheSeriesAndAutoScale) {
  Start();
  Doc.AddPoint(Point(4.0, 100));
  Doc.AddPoint(Point(4.1, 500));
  Stop();
  Start();
  Doc.AddPoint(Point(4.0, 40));

  // A range reported by a series goes to every series and to the template.
  R(1)->SetMin(1);
  R(1)->SetMax(2);
  Doc.RateOutOfRange(R(1), -5, 700);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(R(n)->Min(), -5);
    EXPECT_EQ(R(n)->Max(), 700);
  }
  EXPECT_EQ(Doc.RateTemplateChannel->Symbol(), "R");
  // The template takes the sender's display properties.
  EXPECT_EQ(Doc.RateTemplateChannel->Min(), -5);
  EXPECT_EQ(Doc.RateTemplateChannel->Max(), 700);

  Doc.AutoScaleRates();
  EXPECT_GE(Doc.RateTemplateChannel->Max(), 500);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(R(n)->Symbol(), "R_" + IntToStr(n));
    EXPECT_EQ(R(n)->Min(), Doc.RateTemplateChannel->Min());
    EXPECT_EQ(R(n)->Max(), Doc.RateTemplateChannel->Max());
  }
  // Stopping detaches the last series with values from the common range.
  EXPECT_TRUE(static_cast<bool>(R(1)->OnOutOfRange));
  Stop();
  EXPECT_FALSE(static_cast<bool>(R(1)->OnOutOfRange));
}

TEST(XRayDocument, ChannelsAreComponentsOfTheOwnerAndMembersOfTheLists) {
  TComponent owner(nullptr);
  TXRayDocument doc(&owner);
  const std::pair<const char *, TChannel *> named[] = {
      {"ThetaChannel", doc.ThetaChannel},   {"LambdaChannel", doc.LambdaChannel},
      {"RateTemplateChannel", doc.RateTemplateChannel}, {"LambdaK1Channel", doc.LambdaK1Channel},
      {"DummyChannel", doc.DummyChannel}};
  for (auto [name, channel] : named) EXPECT_EQ(owner.FindComponent(name), channel) << name;
  ASSERT_EQ(doc.Channels()->Count(), 12);
  EXPECT_EQ(doc.Channels()->Items(0), doc.ThetaChannel);
  EXPECT_EQ(doc.Channels()->Items(11), doc.LambdaK1Channel);
  ASSERT_EQ(doc.Planck()->Count(), 3);
  EXPECT_EQ(doc.Planck()->Items(2), doc.U1Channel);
  ASSERT_EQ(doc.Moseley()->Count(), 4);
  EXPECT_EQ(doc.Moseley()->Items(1), doc.LambdaKChannel);
  EXPECT_EQ(doc.Rates()->Count(), 0);
  EXPECT_EQ(doc.Transmissions()->Count(), 0);
  EXPECT_EQ(doc.ThetaChannel->Symbol(), "&b");
  EXPECT_EQ(doc.TransTemplateChannel->AutoDec(), 1000);
  EXPECT_FALSE(doc.ThetaChannel->TabularEdit());
}

TEST_F(XRayDocumentTest, ValuesOfAnyListMakeTheDocumentModified) {
  Doc.SetModified(false);
  EXPECT_FALSE(Doc.IsModified());
  Doc.UChannel->SetValues(0, 20);  // a fixed channel
  EXPECT_TRUE(Doc.IsModified());
  Doc.SetModified(false);
  Start();
  Doc.AddPoint(Point(4.0, 10));  // a series
  EXPECT_TRUE(Doc.IsModified());
  Doc.SetModified(false);
  EXPECT_FALSE(Doc.IsModified());
}

TEST_F(XRayDocumentTest, WithACrystalEveryRowCarriesItsWavelengthThroughReGridding) {
  const double twoD = 564.02;  // pm
  Doc.SetCrystalTwoD(twoD);
  Start();
  for (int i = 0; i < 3; ++i) Doc.AddPoint(Point(4 + 0.2 * i, 10, 4, 0.2));
  Stop();
  Start();
  Doc.AddPoint(Point(3.1, 10, 3, 0.1));  // finer, and lower down
  ASSERT_EQ(Theta()->Count(), 15);
  for (int h = 0; h < Theta()->Count(); ++h) {
    ASSERT_TRUE(Doc.LambdaChannel->Valid(h)) << h;
    EXPECT_NEAR(Doc.LambdaChannel->Values(h), twoD * std::sin(Theta()->Values(h) * M_PI / 180), 1e-9) << h;
  }
  EXPECT_NEAR(Doc.LambdaChannel->Min(), twoD * std::sin(Theta()->Min() * M_PI / 180), 1e-9);
  EXPECT_NEAR(Doc.LambdaChannel->Max(), twoD * std::sin(Theta()->Max() * M_PI / 180), 1e-9);
}

}  // namespace
