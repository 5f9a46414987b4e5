// The main window's series logic, fed with constructed status and point
// records: rows of the angle grid, the rate and transmission series, the
// re-gridding by step and start angle, and the records it must refuse.
#include "GuiTestEnv.h"
#include "TempDir.h"

#include "About.h"
#include "BraggParams.h"
#include "Cal.h"
#include "Diagrams.h"
#include "LargeDisplay.h"
#include "MinMax.h"
#include "Program.h"
#include "Properties.h"
#include "RIzuMain.h"
#include "Settings.h"
#include "Status.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <cmath>
#include <limits>

namespace {

class PollSeriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("RIZU_REGISTRY_DIR", FRegistry.Path().c_str(), 1);
    InitializeRIzuModules();
    RegistrySubKey = "\\RIzu";
    Application->SetTitle("RIzu");
    Application->CreateForm(MainForm);
    Form = MainForm;
    Application->CreateForm(SettingsForm);
    Application->CreateForm(CalForm);
  }
  void TearDown() override {
    Application->OnIdle.Clear();
    Application->DestroyForms();
    MainForm = nullptr;
    FinalizeUtility();
  }

  // A point record of a scan from betaMin to betaMax in steps of deltaBeta.
  static TXRayStatus Point(double beta, int counts, double betaMin = 4, double deltaBeta = 0.1,
                           double betaMax = 6, double gate = 1) {
    TXRayStatus s;
    s.Flags = xsScan | xsCoupled;
    s.U = 35;
    s.I = 1;
    s.Beta = beta;
    s.BetaMin = betaMin;
    s.BetaMax = betaMax;
    s.DeltaBeta = deltaBeta;
    s.GateTime = gate;
    s.Counts = counts;
    return s;
  }
  // Starts a measurement the way the start button does.
  void Start() { Form->SetMeasuring(true); }
  void Stop() { Form->StopMeasurement(); }
  TChannel *R(int n) { return Form->FRates->Items(n); }
  TChannel *T(int n) { return Form->FTransmissions->Items(n - 1); }
  TChannel *Theta() { return Form->ThetaChannel; }
  // The valid values of a series as (row, value) pairs.
  static std::vector<std::pair<int, double>> Values(TChannel *c) {
    std::vector<std::pair<int, double>> v;
    for (int i = 0; i < c->Count(); ++i)
      if (c->Valid(i)) v.push_back({i, c->Values(i)});
    return v;
  }

  TempDir FRegistry;
  TMainForm *Form = nullptr;
};

TEST_F(PollSeriesTest, PointsFillTheRowsOfTheirAnglesWithTheSeriesParameters) {
  Start();
  ASSERT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(R(0)->Symbol(), "R_0");
  EXPECT_EQ(R(0)->Data(), nullptr);

  // A status record is no point.
  TXRayStatus status = Point(4.0, -1);
  Form->ProcessStatus(status);
  EXPECT_EQ(Theta()->Count(), 0);

  Form->ProcessStatus(Point(4.0, 10, 4, 0.1, 6, 2));
  Form->ProcessStatus(Point(4.1, 20, 4, 0.1, 6, 2));
  Form->ProcessStatus(Point(4.3, 40, 4, 0.1, 6, 2));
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

  // Not measuring: points change nothing.
  Stop();
  Form->ProcessStatus(Point(4.2, 99));
  EXPECT_FALSE(R(0)->Valid(2));
}

TEST_F(PollSeriesTest, StartingTwiceWithoutAPointKeepsOneSeries) {
  Start();
  Stop();
  Start();
  EXPECT_EQ(Form->FRates->Count(), 1);
  EXPECT_EQ(Form->FTransmissions->Count(), 0);

  Form->ProcessStatus(Point(4.0, 10));
  Stop();
  Start();
  ASSERT_EQ(Form->FRates->Count(), 2);
  ASSERT_EQ(Form->FTransmissions->Count(), 1);
  EXPECT_EQ(R(1)->Symbol(), "R_1");
  EXPECT_EQ(T(1)->Symbol(), "T_1");
  EXPECT_EQ(T(1)->Units(), "%");
}

TEST_F(PollSeriesTest, TransmissionFollowsTheFirstSeries) {
  Start();
  Form->ProcessStatus(Point(4.0, 200));
  Form->ProcessStatus(Point(4.1, 0));  // R_0 is 0 here
  // Row 2 of R_0 stays empty.
  Stop();
  Start();
  Form->ProcessStatus(Point(4.0, 50));
  Form->ProcessStatus(Point(4.1, 30));
  Form->ProcessStatus(Point(4.2, 40));
  EXPECT_EQ(Values(R(1)), (std::vector<std::pair<int, double>>{{0, 50}, {1, 30}, {2, 40}}));
  EXPECT_EQ(Values(T(1)), (std::vector<std::pair<int, double>>{{0, 25}}));
}

TEST_F(PollSeriesTest, GateTimeSetsTheDecimalsOfTheSeries) {
  const std::pair<double, int> cases[] = {{0.1, 0}, {0.5, 0}, {1, 0}, {5, 1}, {10, 1}, {50, 2}, {100, 2}, {200, 3}};
  int n = 0;
  for (auto [gate, dec] : cases) {
    Start();
    Form->ProcessStatus(Point(4.0, 100, 4, 0.1, 6, gate));
    Stop();
    EXPECT_EQ(R(n)->Dec(), dec) << "gate time " << gate;
    EXPECT_DOUBLE_EQ(R(n)->Values(0), 100 / gate);
    ++n;
  }
}

TEST_F(PollSeriesTest, AFinerOrDifferentStepReGridsEverySeries) {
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
    Form->FRates->Clear();
    Form->FTransmissions->Clear();
    Theta()->Clear();
    Start();
    for (int i = 0; i < 3; ++i) Form->ProcessStatus(Point(4 + i * c.first, 100 + i, 4, c.first));
    Stop();
    Start();
    Form->ProcessStatus(Point(4 + c.second, 7, 4, c.second));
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

TEST_F(PollSeriesTest, ALowerStartShiftsEverySeriesDown) {
  Start();
  Form->ProcessStatus(Point(4.0, 10));
  Form->ProcessStatus(Point(4.1, 11));
  Stop();
  Start();
  Form->ProcessStatus(Point(3.0, 5, 3.0));
  ASSERT_EQ(Theta()->Count(), 12);
  for (int h = 0; h < 12; ++h) EXPECT_NEAR(Theta()->Values(h), 3.0 + 0.1 * h, 1e-9);
  EXPECT_EQ(Values(R(0)), (std::vector<std::pair<int, double>>{{10, 10}, {11, 11}}));
  EXPECT_EQ(Values(R(1)), (std::vector<std::pair<int, double>>{{0, 5}}));
  EXPECT_EQ(Values(T(1)), (std::vector<std::pair<int, double>>{}));
}

TEST_F(PollSeriesTest, TheAxisStartsAtTheTenBelowTheScan) {
  const std::pair<double, double> cases[] = {{0, 0},   {4, 0},       {10, 10},   {15.5, 10},
                                             {-0.1, -10}, {-10, -10}, {-10.5, -20}};
  for (auto [betaMin, lo] : cases) {
    Theta()->Clear();
    ASSERT_TRUE(Form->AdjustThetaChannel(0.1, betaMin + 1, betaMin));
    EXPECT_EQ(Theta()->Min(), lo) << betaMin;
    EXPECT_EQ(Theta()->Values(0), betaMin);
  }
  // A scan beyond the axis widens it.
  ASSERT_TRUE(Form->AdjustThetaChannel(0.1, 75, -10.5));
  EXPECT_EQ(Theta()->Max(), 75);
}

TEST_F(PollSeriesTest, GcdOfTheSteps) {
  const int cases[][3] = {{20, 10, 10}, {10, 20, 10}, {30, 20, 10}, {7, 7, 7}, {5, 0, 5}, {100, 7, 1}};
  for (auto &c : cases) EXPECT_EQ(TMainForm::Gcd(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST_F(PollSeriesTest, RecordsTheGridCannotHoldAreDropped) {
  Start();
  Form->ProcessStatus(Point(4.0, 10));
  Form->ProcessStatus(Point(4.1, 11));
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
    Form->ProcessStatus(c.s);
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
  Form->ProcessStatus(Point(4.2, 12));
  EXPECT_EQ(Values(R(0)).size(), 3u);
}

TEST_F(PollSeriesTest, AGridThatWouldExplodeIsRefused) {
  Start();
  // 1401 rows of 1°, then a scan in 0.01° steps would need 140001 rows.
  Form->ProcessStatus(Point(700, 1, -700, 1, 700));
  ASSERT_EQ(Theta()->Count(), 1401);
  Stop();
  Start();
  Form->ProcessStatus(Point(0, 5, -700, 0.01, 700));
  EXPECT_EQ(Theta()->Count(), 1401);
  EXPECT_EQ(Theta()->dt(), 1);
  EXPECT_EQ(R(1)->Count(), 0);
}

TEST_F(PollSeriesTest, CommonRangeOfTheSeriesAndAutoScale) {
  Start();
  Form->ProcessStatus(Point(4.0, 100));
  Form->ProcessStatus(Point(4.1, 500));
  Stop();
  Start();
  Form->ProcessStatus(Point(4.0, 40));

  // A range reported by a series goes to every series and to the template.
  R(1)->SetMin(1);
  R(1)->SetMax(2);
  Form->RateOutOfRange(R(1), -5, 700);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(R(n)->Min(), -5);
    EXPECT_EQ(R(n)->Max(), 700);
  }
  EXPECT_EQ(Form->RateTemplateChannel->Symbol(), "R");
  // The template takes the sender's display properties.
  EXPECT_EQ(Form->RateTemplateChannel->Min(), -5);
  EXPECT_EQ(Form->RateTemplateChannel->Max(), 700);

  Form->AutoScaleRates();
  EXPECT_GE(Form->RateTemplateChannel->Max(), 500);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(R(n)->Symbol(), "R_" + IntToStr(n));
    EXPECT_EQ(R(n)->Min(), Form->RateTemplateChannel->Min());
    EXPECT_EQ(R(n)->Max(), Form->RateTemplateChannel->Max());
  }
  // Stopping detaches the last series with values from the common range.
  EXPECT_TRUE(static_cast<bool>(R(1)->OnOutOfRange));
  Stop();
  EXPECT_FALSE(static_cast<bool>(R(1)->OnOutOfRange));
}

}  // namespace
