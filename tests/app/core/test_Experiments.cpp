// The experiments on the document: which channels each tab shows, the fixed
// curve layout and how an existing curve list is brought into it, the
// series' colours, the derived columns of the Planck and Moseley tables,
// and the results that real evaluations give the tables and the status line.
#include "Experiments.h"
#include "FakeEvaluationHost.h"
#include "Formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

struct Separator {
  explicit Separator(char c) : FOld(FormatSettings().DecimalSeparator) { FormatSettings().DecimalSeparator = c; }
  ~Separator() { FormatSettings().DecimalSeparator = FOld; }
  char FOld;
};

using Host = TFakeEvaluationHost;

// The values of a channel, empty slots as nullopt.
std::vector<std::optional<double>> Column(const TChannel *c) {
  std::vector<std::optional<double>> v;
  for (int i = 0; i < c->Count(); ++i) {
    double x;
    v.push_back(c->TryValue(i, x) ? std::optional<double>(x) : std::nullopt);
  }
  return v;
}

void Fill(TChannel *c, const std::vector<std::optional<double>> &values) {
  c->Clear();
  for (size_t i = 0; i < values.size(); ++i) {
    const int row = static_cast<int>(i);
    c->SetValues(row, values[i].value_or(0));
    if (!values[i]) c->SetValid(row, false);
  }
}

void ExpectColumn(const TChannel *c, const std::vector<std::optional<double>> &want, const char *what) {
  const auto got = Column(c);
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].has_value(), want[i].has_value()) << what << ", row " << i;
    if (want[i]) {
      EXPECT_NEAR(*got[i], *want[i], 1e-9 * std::fabs(*want[i]) + 1e-12) << what << ", row " << i;
    }
  }
}

class ExperimentsTest : public ::testing::Test {
protected:
  // A document with n rate series (R_i with n·lambda rows 30..60 pm, each
  // rising linearly above 40 pm, measured at Voltages[i]) and their
  // transmission series, on a crystal of 2d = 564 pm.
  void Series(int n, const std::vector<double> &voltages = {}) {
    Doc.SetCrystalTwoD(564);
    for (int row = 0; row <= 30; ++row) {
      Doc.ThetaChannel->SetValues(row, 3 + 0.1 * row);
      Doc.LambdaChannel->SetValues(row, 30 + row);
      Doc.EnergyChannel->SetValues(row, 1239.842 / (30 + row));
    }
    for (int i = 0; i < n; ++i) {
      Doc.BeginSeries();
      TChannel *r = Doc.Rates()->Items(i);
      for (int row = 0; row <= 30; ++row) r->SetValues(row, row <= 10 ? 5 : 10.0 * (row - 10));
      r->Setdt(i < static_cast<int>(voltages.size()) ? voltages[static_cast<size_t>(i)] : 0);
    }
    for (int j = 0; j < Doc.Transmissions()->Count(); ++j) {
      TChannel *t = Doc.Transmissions()->Items(j);
      for (int row = 0; row <= 30; ++row) t->SetValues(row, row < 15 ? 80 : 20);
    }
  }
  // A curve of Y over X in the host, with the scales on X and yScale.
  TCurve *Curve(TChannel *x, TChannel *y, TChannel *yScale = nullptr) {
    H.xScale = x;
    H.yScale = yScale ? yScale : y;
    auto *c = new TCurve(&H, x, y);
    H.curves.Add(c);
    return c;
  }
  // The evaluation goes through the document; the status line it left is
  // replaced when the document says so.
  TExperimentResult Take(TEvaluation *e) {
    std::unique_ptr<TEvaluation> owned(e);
    AnsiString s;
    const TExperimentResult r = TakeEvaluationResult(Doc, e, s);
    if (!s.empty()) H.status = s;
    return r;
  }

  TXRayDocument Doc;
  Host H;
};

TEST_F(ExperimentsTest, TheXChannelFollowsCrystalAndAnodeAndEachTabShowsItsChannels) {
  struct Case {
    double twoD;
    int anode;
    TChannel *TXRayDocument::*x;
  } cases[] = {
      {0, 0, &TXRayDocument::ThetaChannel},
      {0, 1, &TXRayDocument::ThetaChannel},
      {564, 0, &TXRayDocument::LambdaChannel},
      {564, 2, &TXRayDocument::EnergyChannel},
  };
  Series(2);
  for (const Case &c : cases) {
    Doc.SetCrystalTwoD(c.twoD);
    Doc.SetAnode(c.anode);
    TChannel *x = Doc.*c.x;
    SCOPED_TRACE(x->Name());
    EXPECT_EQ(Doc.XChannel(), x);
    TExperimentView bragg = ExperimentView(Doc, expBragg);
    EXPECT_EQ(bragg.Columns, (std::vector<TChannel *>{x, Doc.Rates()->Items(0), Doc.Rates()->Items(1)}));
    EXPECT_EQ(bragg.X, x);
    EXPECT_EQ(bragg.Y, Doc.RateTemplateChannel);
    TExperimentView trans = ExperimentView(Doc, expTransmission);
    EXPECT_EQ(trans.Columns, (std::vector<TChannel *>{x, Doc.Transmissions()->Items(0)}));
    EXPECT_EQ(trans.X, x);
    EXPECT_EQ(trans.Y, Doc.TransTemplateChannel);
  }
  TExperimentView planck = ExperimentView(Doc, expPlanck);
  EXPECT_EQ(planck.Columns, (std::vector<TChannel *>{Doc.UChannel, Doc.LambdaMinChannel}));
  EXPECT_EQ(planck.X, Doc.U1Channel);
  EXPECT_EQ(planck.Y, Doc.LambdaMinChannel);
  TExperimentView moseley = ExperimentView(Doc, expMoseley);
  EXPECT_EQ(moseley.Columns, (std::vector<TChannel *>{Doc.ZChannel, Doc.LambdaKChannel}));
  EXPECT_EQ(moseley.X, Doc.Z1Channel);
  EXPECT_EQ(moseley.Y, Doc.LambdaK1Channel);
}

TEST_F(ExperimentsTest, TwoRateAndOneTransmissionSeriesGiveSevenCurvesEachVisibleOnItsTab) {
  Series(2);
  ASSERT_EQ(Doc.Transmissions()->Count(), 1);
  TChannel *r0 = Doc.Rates()->Items(0), *r1 = Doc.Rates()->Items(1), *t1 = Doc.Transmissions()->Items(0);
  TChannel *x = Doc.LambdaChannel;
  struct Want {
    TChannel *x, *y;
    int tab;
  } want[] = {{x, r0, 0},
              {x, r1, 0},
              {x, r0, -1},
              {x, r1, -1},
              {Doc.U1Channel, Doc.LambdaMinChannel, 1},
              {x, t1, 2},
              {Doc.Z1Channel, Doc.LambdaK1Channel, 3}};
  for (int tab = 0; tab < kExperimentCount; ++tab) {
    ArrangeCurves(&H.curves, &H, CurveLayout(Doc), tab);
    ASSERT_EQ(H.curves.Count(), 7);
    for (int k = 0; k < 7; ++k) {
      TCurve *c = H.curves.Items(k);
      EXPECT_EQ(c->XAxis(), want[k].x) << "curve " << k;
      EXPECT_EQ(c->YAxis(), want[k].y) << "curve " << k;
      EXPECT_EQ(c->Visible(), want[k].tab == tab) << "curve " << k << " on tab " << tab;
    }
  }
}

TEST_F(ExperimentsTest, ArrangingKeepsTheCurvesThatFitAndTheirEvaluations) {
  Series(1);
  ArrangeCurves(&H.curves, &H, CurveLayout(Doc), expBragg);
  ASSERT_EQ(H.curves.Count(), 4);  // R_0, R_0, lambda_min, Moseley
  TCurve *r0 = H.curves.Items(0), *r0Again = H.curves.Items(1), *planck = H.curves.Items(2),
         *moseley = H.curves.Items(3);
  r0->SetStyle(cstDots);

  // A second scan: R_1 and T_1 join; the curves there move up.
  Doc.BeginSeries();
  EXPECT_EQ(ArrangeCurves(&H.curves, &H, CurveLayout(Doc), expBragg), 3);
  ASSERT_EQ(H.curves.Count(), 7);
  EXPECT_EQ(H.curves.Items(0), r0);
  EXPECT_EQ(r0->Style(), cstDots);
  EXPECT_EQ(H.curves.Items(2), r0Again);
  EXPECT_EQ(H.curves.Items(4), planck);
  EXPECT_EQ(H.curves.Items(6), moseley);
  // Nothing to do the second time.
  EXPECT_EQ(ArrangeCurves(&H.curves, &H, CurveLayout(Doc), expPlanck), 0);

  // Another x channel: the series' curves are made anew, the Planck and
  // Moseley curves stay.
  Doc.SetAnode(1);
  EXPECT_EQ(ArrangeCurves(&H.curves, &H, CurveLayout(Doc), expBragg), 5);
  EXPECT_EQ(H.curves.Items(0)->XAxis(), Doc.EnergyChannel);
  EXPECT_EQ(H.curves.Items(4), planck);
  EXPECT_EQ(H.curves.Items(6), moseley);

  // R_1 and T_1 go: the curves behind theirs keep their places in the
  // layout; then every series goes.
  Doc.Transmissions()->SetItems(0, nullptr);
  Doc.Rates()->SetItems(1, nullptr);
  ArrangeCurves(&H.curves, &H, CurveLayout(Doc), expBragg);
  ASSERT_EQ(H.curves.Count(), 4);
  EXPECT_EQ(H.curves.Items(2), planck);
  EXPECT_EQ(H.curves.Items(3), moseley);
  Doc.Rates()->Clear();
  ArrangeCurves(&H.curves, &H, CurveLayout(Doc), expBragg);
  ASSERT_EQ(H.curves.Count(), 2);
  EXPECT_EQ(H.curves.Items(0), planck);
  EXPECT_EQ(H.curves.Items(1), moseley);
}

TEST_F(ExperimentsTest, TransmissionSeriesTakeTheColourOfTheirRateSeries) {
  Series(4);
  for (int i = 0; i < Doc.Rates()->Count(); ++i) Doc.Rates()->Items(i)->Pen()->SetColor(clBlack);
  Doc.SetSeriesColors();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Doc.Rates()->Items(i)->Pen()->Color(), ChannelPalette[i]);
  ASSERT_EQ(Doc.Transmissions()->Count(), 3);
  for (int j = 1; j <= 3; ++j)
    EXPECT_EQ(Doc.Transmissions()->Items(j - 1)->Pen()->Color(), Doc.Rates()->Items(j)->Pen()->Color()) << "T_" << j;
}

TEST_F(ExperimentsTest, DerivedColumnsFollowTheirSources) {
  using V = std::vector<std::optional<double>>;
  const std::nullopt_t no = std::nullopt;
  struct Case {
    TChannel *TXRayDocument::*source, *TXRayDocument::*target;
    V in, out;
  } cases[] = {
      {&TXRayDocument::UChannel, &TXRayDocument::U1Channel, {35, 0, no, -20, 25}, {1 / 35.0, no, no, -0.05, 0.04}},
      {&TXRayDocument::LambdaKChannel, &TXRayDocument::LambdaK1Channel, {64, 0, -1, no, 100}, {0.125, no, no, no, 0.1}},
      {&TXRayDocument::ZChannel, &TXRayDocument::Z1Channel, {40, no, 0, 47}, {40, no, 0, 47}},
  };
  for (const Case &c : cases) {
    TChannel *source = Doc.*c.source, *target = Doc.*c.target;
    SCOPED_TRACE(source->Name());
    Fill(source, c.in);
    ExpectColumn(target, c.out, "after filling");
    // Emptying a row empties its derived row; a changed value is derived again.
    source->SetValid(0, false);
    V out = c.out;
    out[0] = no;
    ExpectColumn(target, out, "after emptying row 0");
    source->Clear();
    EXPECT_EQ(target->Count(), 0);
  }
}

// --- results of evaluations -------------------------------------------------

TEST_F(ExperimentsTest, ALineFitOverTheWavelengthFillsThePlanckRowOfItsVoltage) {
  using V = std::vector<std::optional<double>>;
  const std::nullopt_t no = std::nullopt;
  // The edge of the series rises linearly from 40 pm on: lambda_min = 40.
  struct Case {
    const char *what;
    V uBefore, lambdaBefore;
    V uAfter, lambdaAfter;
  } cases[] = {
      {"empty table", {}, {}, {35}, {40}},
      {"the row that holds 35 kV", {30, 35}, {41, 35.5}, {30, 35}, {41, 40}},
      {"35 kV found behind an empty row", {30, no, 35}, {41, no, 35.5}, {30, no, 35}, {41, no, 40}},
      {"else the first empty row", {30, no, 25}, {41, 38, 50}, {30, 35, 25}, {41, 40, 50}},
      {"else a new row", {30, 25}, {41, 50}, {30, 25, 35}, {41, 50, 40}},
  };
  Separator sep('.');
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Series(1, {35});
    Fill(Doc.UChannel, c.uBefore);
    Fill(Doc.LambdaMinChannel, c.lambdaBefore);
    TCurve *curve = Curve(Doc.LambdaChannel, Doc.Rates()->Items(0), Doc.RateTemplateChannel);
    EXPECT_EQ(Take(new TXLineFit(&H, curve, 12, 30)), TExperimentResult::LambdaMin);
    ExpectColumn(Doc.UChannel, c.uAfter, "U");
    ExpectColumn(Doc.LambdaMinChannel, c.lambdaAfter, "lambda_min");
    // 1/U follows the voltages.
    V u1;
    for (const auto &u : c.uAfter) u1.push_back(u && *u != 0 ? std::optional<double>(1 / *u) : no);
    ExpectColumn(Doc.U1Channel, u1, "1/U");
    EXPECT_EQ(H.status, "&lmin = 40.0 pm");
    H.curves.Clear();
    Doc.Rates()->Clear();
    Doc.Transmissions()->Clear();
  }
}

TEST_F(ExperimentsTest, ASecondFitAtTheSameVoltageOverwritesItsRow) {
  Series(2, {35, 35});
  TCurve *c0 = Curve(Doc.LambdaChannel, Doc.Rates()->Items(0), Doc.RateTemplateChannel);
  TCurve *c1 = Curve(Doc.LambdaChannel, Doc.Rates()->Items(1), Doc.RateTemplateChannel);
  Doc.Rates()->Items(1)->SetValues(30, 100);  // a steeper last point: another intercept
  Take(new TXLineFit(&H, c0, 12, 30));
  Take(new TXLineFit(&H, c1, 12, 30));
  ASSERT_EQ(Doc.UChannel->Count(), 1);
  EXPECT_EQ(Doc.UChannel->Values(0), 35);
  EXPECT_NE(Doc.LambdaMinChannel->Values(0), 40);
}

TEST_F(ExperimentsTest, AKEdgeOverTheWavelengthOfATransmissionSeriesFillsTheMoseleyTable) {
  using V = std::vector<std::optional<double>>;
  const std::nullopt_t no = std::nullopt;
  Series(2);
  Fill(Doc.LambdaKChannel, {60, no, 40});
  TCurve *t1 = Curve(Doc.LambdaChannel, Doc.Transmissions()->Items(0), Doc.TransTemplateChannel);
  // Rows 14 and 15 (44 and 45 pm) across the edge: lambda_K = 44.5 pm.
  EXPECT_EQ(Take(new TXMeanValue(&H, t1, 14, 15)), TExperimentResult::KEdge);
  ExpectColumn(Doc.LambdaKChannel, {60, 44.5, 40}, "first empty row");
  EXPECT_EQ(Take(new TXMeanValue(&H, t1, 13, 16)), TExperimentResult::KEdge);
  ExpectColumn(Doc.LambdaKChannel, {60, 44.5, 40, 44.5}, "a new row");
  ExpectColumn(Doc.LambdaK1Channel, V{1 / std::sqrt(60.0), 1 / std::sqrt(44.5), 1 / std::sqrt(40.0), 1 / std::sqrt(44.5)},
               "1/sqrt(lambda_K)");
  // The mean value's own result stays in the status line.
  EXPECT_EQ(H.status.find("n&l"), 0u) << H.status;
}

TEST_F(ExperimentsTest, EvaluationsThatGiveNoResultChangeNoTable) {
  Series(2, {35, 35});
  TChannel *r0 = Doc.Rates()->Items(0), *t1 = Doc.Transmissions()->Items(0);
  struct Case {
    const char *what;
    std::function<TEvaluation *()> make;
  } cases[] = {
      {"a K edge on a rate series",
       [&] { return new TXMeanValue(&H, Curve(Doc.LambdaChannel, r0, Doc.RateTemplateChannel), 14, 15); }},
      {"a K edge over the angle",
       [&] { return new TXMeanValue(&H, Curve(Doc.ThetaChannel, t1, Doc.TransTemplateChannel), 14, 15); }},
      {"a K edge over the energy",
       [&] { return new TXMeanValue(&H, Curve(Doc.EnergyChannel, t1, Doc.TransTemplateChannel), 14, 15); }},
      {"an x-on-y fit over the angle",
       [&] { return new TXLineFit(&H, Curve(Doc.ThetaChannel, r0, Doc.RateTemplateChannel), 12, 30); }},
      {"a y-on-x fit over the wavelength",
       [&] { return new TLineFit(&H, Curve(Doc.LambdaChannel, r0, Doc.RateTemplateChannel), 12, 30); }},
      {"an x-on-y fit of a series without voltage",
       [&] {
         TChannel *r1 = Doc.Rates()->Items(1);
         r1->Setdt(0);
         return new TXLineFit(&H, Curve(Doc.LambdaChannel, r1, Doc.RateTemplateChannel), 12, 30);
       }},
      {"a fit through the origin over the wavelength",
       [&] { return new TLineFitOrigin(&H, Curve(Doc.LambdaChannel, r0, Doc.RateTemplateChannel), 12, 30); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TEvaluation *e = c.make();
    const AnsiString status = H.status;
    EXPECT_EQ(Take(e), TExperimentResult::None);
    EXPECT_EQ(H.status, status);
    for (TChannel *t : {Doc.UChannel, Doc.LambdaMinChannel, Doc.LambdaKChannel, Doc.ZChannel})
      EXPECT_EQ(t->Count(), 0) << t->Name();
  }
  EXPECT_EQ(ExperimentResultOf(nullptr), TExperimentResult::None);
}

TEST_F(ExperimentsTest, AFitOfLambdaMinOverOneByUGivesPlanckConstant) {
  // lambda_min = 1239.842 pm·kV / U.
  const double us[] = {35, 31, 27, 23};
  for (int i = 0; i < 4; ++i) {
    Doc.UChannel->SetValues(i, us[i]);
    Doc.LambdaMinChannel->SetValues(i, 1239.842 / us[i]);
  }
  struct Case {
    char separator;
    bool origin;
    const char *h;
  } cases[] = {{',', false, "6,63"}, {'.', false, "6.63"}, {',', true, "6,63"}};
  for (const Case &c : cases) {
    Separator sep(c.separator);
    TCurve *curve = Curve(Doc.U1Channel, Doc.LambdaMinChannel);
    TEvaluation *e = c.origin ? static_cast<TEvaluation *>(new TLineFitOrigin(&H, curve, 0, 3))
                              : static_cast<TEvaluation *>(new TLineFit(&H, curve, 0, 3));
    EXPECT_NEAR(static_cast<TLineFits *>(e)->ShownSlope(), 1239.842, 1e-6);
    const AnsiString fitText = e->ResultText();
    EXPECT_EQ(Take(e), TExperimentResult::PlanckConstant);
    EXPECT_EQ(H.status, fitText + "   (h = " + c.h + "*10^-34 Js)");
  }
  // The clipboard plays no part: another program may have changed it.
  Separator sep(',');
  H.clipboard = "not a number";
  TCurve *curve = Curve(Doc.U1Channel, Doc.LambdaMinChannel);
  auto *e = new TLineFit(&H, curve, 0, 3);
  H.clipboard = "12";
  Take(e);
  EXPECT_NE(H.status.find("(h = 6,63*10^-34 Js)"), AnsiString::npos) << H.status;
}

TEST_F(ExperimentsTest, AnXOnYFitOverZGivesTheRydbergConstantAndTheScreeningConstant) {
  // 1/sqrt(lambda_K) = 0.0033 (Z - 3).
  const double zs[] = {30, 40, 50};
  for (int i = 0; i < 3; ++i) {
    Doc.ZChannel->SetValues(i, zs[i]);
    Doc.LambdaKChannel->SetValues(i, 1 / std::pow(0.0033 * (zs[i] - 3), 2));
  }
  ExpectColumn(Doc.Z1Channel, {30, 40, 50}, "Z");
  struct Case {
    char separator;
    const char *status;
  } cases[] = {{',', "R = 1,089*10^7 /m,   &s_K = 3,0"}, {'.', "R = 1.089*10^7 /m,   &s_K = 3.0"}};
  for (const Case &c : cases) {
    Separator sep(c.separator);
    TCurve *curve = Curve(Doc.Z1Channel, Doc.LambdaK1Channel);
    auto *e = new TXLineFit(&H, curve, 0, 2);
    EXPECT_NEAR(e->ShownSlope(), 0.0033, 1e-12);
    EXPECT_EQ(Take(e), TExperimentResult::RydbergConstant);
    EXPECT_EQ(H.status, c.status);
  }
}

}  // namespace
