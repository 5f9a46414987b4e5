// Evaluations without a display: the numerics against certified reference
// data and closed forms, the result texts in both decimal separators, the
// evaluation block of the measurement file, the list operations, and what
// happens when a channel or curve goes away under an evaluation.
#include "Evaluations.h"
#include "FakeEvaluationHost.h"
#include "Formatting.h"
#include "Integrals.h"
#include "Marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Separator {
  explicit Separator(char c) : FOld(FormatSettings().DecimalSeparator) { FormatSettings().DecimalSeparator = c; }
  ~Separator() { FormatSettings().DecimalSeparator = FOld; }
  char FOld;
};

using Host = TFakeEvaluationHost;

// A host with channels 0 (X) and 1 (Y) on its scales and one curve over
// them; NaN leaves a slot empty.
struct Fixture {
  Host host;
  TChannels channels{true};
  TChannel *x, *y;
  TCurve *curve;
  Fixture() {
    channels.Add(x = new TChannel(nullptr));
    channels.Add(y = new TChannel(nullptr));
    x->Pen()->SetColor(clRed);
    y->Pen()->SetColor(clBlue);
    host.xScale = x;
    host.yScale = y;
    host.curves.Add(curve = new TCurve(&host, x, y));
    MapCurve();
  }
  void Fill(const std::vector<double> &xs, const std::vector<double> &ys) {
    for (size_t i = 0; i < xs.size(); ++i) {
      int k = static_cast<int>(i);
      x->SetValues(k, std::isnan(xs[i]) ? 0 : xs[i]);
      if (std::isnan(xs[i])) x->SetValid(k, false);
      y->SetValues(k, std::isnan(ys[i]) ? 0 : ys[i]);
      if (std::isnan(ys[i])) y->SetValid(k, false);
    }
  }
  void Range(TChannel *c, double mn, double mx) {
    c->SetMin(mn);
    c->SetMax(mx);
    MapCurve();
  }
  // The curve maps like the host's scales (axis coordinates to pixels).
  void MapCurve() { host.MapCurve(curve); }
  int Count() const { return x->Count(); }
};

const double NaN = std::nan("");

std::vector<TXYPoint> Pairs(const std::vector<double> &u, const std::vector<double> &v) {
  std::vector<TXYPoint> p;
  for (size_t i = 0; i < u.size(); ++i) p.push_back({u[i], v[i]});
  return p;
}

template <class F> AnsiString FailureText(F &&f) {
  try {
    f();
  } catch (const Exception &e) {
    return e.Message();
  }
  return "no failure";
}

}  // namespace

// ---------------------------------------------------------------------------
// Numerics
// ---------------------------------------------------------------------------

TEST(LineFitNumerics, MeetsCertifiedReferenceData) {
  // Norris (linear, with intercept): x is the second column of the data set.
  const std::vector<double> ny = {0.1,   338.8, 118.1, 888.0, 9.2,   228.1, 668.5, 998.5, 449.1, 778.9, 559.2, 0.3,
                                  0.1,   778.1, 668.8, 339.3, 448.9, 10.8,  557.7, 228.3, 998.0, 888.8, 119.6, 0.3,
                                  0.6,   557.6, 339.3, 888.0, 998.5, 778.9, 10.2,  117.6, 228.9, 668.4, 449.2, 0.2};
  const std::vector<double> nx = {0.2,   337.4, 118.2, 884.6, 10.1,  226.5, 666.3, 996.3, 448.6, 777.0, 558.2, 0.4,
                                  0.6,   775.5, 666.9, 338.0, 447.5, 11.6,  556.0, 228.1, 995.8, 887.6, 120.2, 0.3,
                                  0.3,   556.8, 339.1, 887.2, 999.0, 779.0, 11.1,  118.3, 229.2, 669.1, 448.9, 0.5};
  ASSERT_EQ(nx.size(), 36u);
  double a = 0, b = 0;
  ASSERT_TRUE(FitLine(Pairs(nx, ny), true, a, b));
  EXPECT_NEAR(a / 1.00211681802045 - 1, 0, 1e-10);
  EXPECT_NEAR(b / -0.262323073774029 - 1, 0, 1e-10);

  // NoInt1 and NoInt2 (through the origin).
  std::vector<double> x1, y1;
  for (int k = 0; k <= 10; ++k) x1.push_back(60 + k), y1.push_back(130 + k);
  ASSERT_TRUE(FitLine(Pairs(x1, y1), false, a, b));
  EXPECT_NEAR(a / 2.07438016528926 - 1, 0, 1e-10);
  EXPECT_EQ(b, 0);
  ASSERT_TRUE(FitLine(Pairs({4, 5, 6}, {3, 4, 4}), false, a, b));
  EXPECT_NEAR(a / 0.727272727272727 - 1, 0, 1e-10);
}

TEST(LineFitNumerics, UndeterminedLinesAreRecognisedExactly) {
  double a = 7, b = 7;
  // Identical u that do not sum exactly: still no line.
  EXPECT_FALSE(FitLine(Pairs({0.1, 0.1, 0.1}, {1, 2, 3}), true, a, b));
  EXPECT_FALSE(FitLine(Pairs({5}, {1}), true, a, b));
  EXPECT_FALSE(FitLine({}, true, a, b));
  EXPECT_FALSE(FitLine(Pairs({0, 0}, {1, 2}), false, a, b));
  EXPECT_EQ(a, 7);
  // One point through the origin is enough.
  ASSERT_TRUE(FitLine(Pairs({2}, {5}), false, a, b));
  EXPECT_EQ(a, 2.5);
  // Far from 0 the centred sums keep the slope.
  ASSERT_TRUE(FitLine(Pairs({1e8, 1e8 + 1, 1e8 + 2}, {1, 3, 5}), true, a, b));
  EXPECT_DOUBLE_EQ(a, 2);
}

TEST(CentroidNumerics, SymmetricPeakOnALinearBackgroundGivesItsCentre) {
  std::vector<TXYPoint> p;
  for (int k = -10; k <= 10; ++k) {
    double x = 1000 + k;
    p.push_back({x, 3 + 0.5 * x + 100 * std::exp(-k * k / 8.0)});
  }
  TCentroid r;
  ASSERT_TRUE(PeakCentroid(p, r));
  EXPECT_NEAR(r.Mean, 1000, 1e-12 * 1000);
}

TEST(CentroidNumerics, SampledGaussianGivesItsSigma) {
  std::vector<TXYPoint> p;
  for (int k = -64; k <= 64; ++k) {
    double x = 50 + 0.25 * k;  // sigma 2, eight samples per sigma, +-8 sigma
    p.push_back({x, 500 * std::exp(-(x - 50) * (x - 50) / 8)});
  }
  TCentroid r;
  ASSERT_TRUE(PeakCentroid(p, r));
  EXPECT_NEAR(r.Mean, 50, 1e-12);
  EXPECT_NEAR(r.Sigma, 2, 1e-9);
}

TEST(CentroidNumerics, EdgeCases) {
  TCentroid r;
  // All points on the background line: no peak, even where the line's
  // values are not exact in binary.
  EXPECT_FALSE(PeakCentroid(Pairs({0.1, 0.2, 0.3, 0.4}, {0.7, 0.9, 1.1, 1.3}), r));
  // First and last x equal: a horizontal background at the first height.
  ASSERT_TRUE(PeakCentroid(Pairs({1, 2, 3, 1}, {1, 3, 1, 5}), r));
  // Heights 0, 2, 0, 0: trapezoids 1 at 1.5, 1 at 2.5, 0 at 2 -> centre 2.
  EXPECT_DOUBLE_EQ(r.Mean, 2);
  // A dip below the background: negative areas, the mean stays M / S and
  // sigma takes the absolute value.
  ASSERT_TRUE(PeakCentroid(Pairs({0, 1, 2, 3, 4}, {0, -1, -2, -1, 0}), r));
  EXPECT_DOUBLE_EQ(r.Mean, 2);
  EXPECT_NEAR(r.Sigma, std::sqrt(0.5), 1e-15);
  // Frequencies: S2 at most 1 fails.
  EXPECT_FALSE(FrequencyMean(Pairs({1, 2}, {0.5, 0.5}), r));
  ASSERT_TRUE(FrequencyMean(Pairs({1, 2, 3}, {10, 20, 10}), r));
  EXPECT_DOUBLE_EQ(r.Mean, 2);
  EXPECT_DOUBLE_EQ(r.Sigma, std::sqrt(20.0 / 39));
}

TEST(MeanNumerics, StandardErrorOfTheMean) {
  double m, s;
  ASSERT_TRUE(MeanAndError({3, 7}, m, s));
  EXPECT_EQ(m, 5);
  EXPECT_EQ(s, 2);  // |x1 - x2| / 2
  EXPECT_FALSE(MeanAndError({3}, m, s));
}

TEST(SegmentDistance, SquaredPixelDistances) {
  struct Case {
    TPoint p, a, b;
    int64_t d;
  } cases[] = {
      {{5, 3}, {0, 0}, {10, 0}, 9},
      {{5, 3}, {0, 0}, {0, 0}, 34},
      {{-3, 4}, {0, 0}, {10, 0}, 25},  // beyond an end: the end point
      {{12, 0}, {0, 0}, {10, 0}, 4},
      // A long segment: the point near its middle is 4 pixels off it.
      {{15000, 4}, {0, 0}, {30000, 0}, 16},
      // The widest coordinates: products beyond 32 bits.
      {{32000, -32000}, {-32000, -32000}, {32000, 32000}, 2048000000LL},
  };
  for (const Case &c : cases) EXPECT_EQ(SegmentDistance(c.p, c.a, c.b), c.d) << c.p.X << "," << c.p.Y;
  EXPECT_EQ(PolylineDistance({10, 5}, {0, 0}, {10, 0}, {10, 10}), 0);
  EXPECT_EQ(PolylineDistance({5, 3}, {0, 0}, {10, 0}, {10, 10}), 9);
}

// ---------------------------------------------------------------------------
// Results and their texts
// ---------------------------------------------------------------------------

TEST(EvaluationTexts, MeanXValueAndPeakCentroid) {
  struct Case {
    char sep;
    AnsiString meanStatus, meanClip, peakStatus, peakClip, poissonStatus;
  } cases[] = {
      {'.', "&l =  80.30 pm \xB1 0.12 pm", "80.30", "&l =  12.00 pm,   &s = 0.71 pm", "12.00",
       "&m = 2.0 pm,   &s = 0.7 pm"},
      {',', "&l =  80,30 pm \xB1 0,12 pm", "80,30", "&l =  12,00 pm,   &s = 0,71 pm", "12,00",
       "&m = 2,0 pm,   &s = 0,7 pm"},
  };
  for (const Case &c : cases) {
    Separator sep(c.sep);
    Fixture f;
    f.x->SetSymbol("&l");
    f.x->SetUnits("pm");
    f.x->SetDec(1);
    f.Fill({80.1, 80.3, 80.5, 10, 11, 12, 13, 14, 1, 2, 3}, {NaN, 5, 5, 0, 1, 2, 1, 0, 10, 20, 10});
    TXMeanValue mean(&f.host, f.curve, 2, 0);  // Y invalid at 0 still counts
    EXPECT_EQ(mean.ResultText(), c.meanStatus);
    EXPECT_EQ(mean.ClipboardText(), c.meanClip);
    EXPECT_EQ(f.host.status, c.meanStatus);
    EXPECT_EQ(f.host.clipboard, c.meanClip);
    EXPECT_DOUBLE_EQ(mean.ResultValue(), 80.3);
    EXPECT_FALSE(f.host.coordinates);
    EXPECT_EQ(f.x->Dec(), 1);  // the channel is never changed

    TPeakMeanValue peak(&f.host, f.curve, 3, 7);
    EXPECT_EQ(peak.ResultText(), c.peakStatus);
    EXPECT_EQ(f.host.clipboard, c.peakClip);
    EXPECT_DOUBLE_EQ(peak.Mean(), 12);
    EXPECT_EQ(f.x->Dec(), 1);

    TPoissonMeanValue poisson(&f.host, f.curve, 8, 10);
    EXPECT_EQ(poisson.ResultText(), c.poissonStatus);
  }
}

TEST(EvaluationTexts, LineFits) {
  struct Case {
    char sep;
    AnsiString fit, fitClip, origin, xfit, xfitClip, perSecond;
  } cases[] = {
      {'.', "A = 2.50,   B = 1.2   (A*x+B)", "2.50", "A = 0.0412   (10^(A*x))", "A = 0.1000 /pm,   B = 41.3 pm", "41.3",
       ",   B = 3.2 /s   (A*x+B)"},
      {',', "A = 2,50,   B = 1,2   (A*x+B)", "2,50", "A = 0,0412   (10^(A*x))", "A = 0,1000 /pm,   B = 41,3 pm", "41,3",
       ",   B = 3,2 /s   (A*x+B)"},
  };
  for (const Case &c : cases) {
    Separator sep(c.sep);
    {
      Fixture f;
      f.Range(f.x, 0, 10);
      f.Range(f.y, 0, 50);
      f.Fill({0, 1, 2, 3, 4}, {1.2, 3.7, 6.2, 8.7, 11.2});
      TLineFit fit(&f.host, f.curve, 0, 4);
      EXPECT_EQ(fit.ResultText(), c.fit);
      EXPECT_EQ(fit.ClipboardText(), c.fitClip);
      EXPECT_EQ(f.host.clipboard, c.fitClip);
      EXPECT_FALSE(f.host.coordinates);
    }
    {
      // A logarithmic Y axis: the fit of the decades, no unit.
      Fixture f;
      f.y->SetUnits("1/s");
      f.y->SetLogScale(true);
      f.Range(f.x, 0, 100);
      f.Range(f.y, 0, 3);
      f.Fill({10, 20, 30, 0, 40}, {std::pow(10, 0.412), std::pow(10, 0.824), std::pow(10, 1.236), -5, std::pow(10, 1.648)});
      TLineFitOrigin fit(&f.host, f.curve, 0, 4);
      EXPECT_EQ(fit.ResultText(), c.origin);
      EXPECT_NEAR(fit.A(), 0.0412, 1e-12);
    }
    {
      Fixture f;
      f.x->SetUnits("pm");
      f.Range(f.x, 0, 100);
      f.Range(f.y, 0, 10);
      f.Fill({51.3, 61.3, 71.3}, {1, 2, 3});
      TXLineFit fit(&f.host, f.curve, 0, 2);
      EXPECT_EQ(fit.ResultText(), c.xfit);
      EXPECT_EQ(fit.ClipboardText(), c.xfitClip);
      EXPECT_EQ(f.host.clipboard, c.xfitClip);
      EXPECT_NEAR(fit.ResultValue(), 41.3, 1e-12);
    }
    {
      Fixture f;
      f.y->SetUnits("1/s");
      f.Range(f.x, 0, 10);
      f.Range(f.y, 0, 50);
      f.Fill({0, 1, 2}, {3.2, 4.2, 5.2});
      TLineFit fit(&f.host, f.curve, 0, 2);
      const AnsiString &t = fit.ResultText();
      ASSERT_GE(t.size(), c.perSecond.size());
      EXPECT_EQ(t.substr(t.size() - c.perSecond.size()), c.perSecond) << t;
    }
  }
}

TEST(EvaluationTexts, HourScaledSlopeIsPerHourWhileAStaysPerSecond) {
  Separator sep('.');
  Fixture f;
  f.x->SetTimeScale(tscHour);
  f.Range(f.x, 0, 36000);
  f.Range(f.y, 0, 100);
  f.Fill({0, 3600, 7200}, {0, 10, 20});
  TLineFitOrigin fit(&f.host, f.curve, 0, 2);
  EXPECT_NEAR(fit.A(), 10.0 / 3600, 1e-15);
  EXPECT_NEAR(fit.ShownSlope(), 10, 1e-12);
  EXPECT_EQ(fit.ClipboardText().substr(0, 4), "10.0");
}

TEST(EvaluationFailures, ImpossibleResultsRaiseTheKindsTextAndTouchNothing) {
  Fixture f;
  f.Range(f.x, 0, 10);
  f.Range(f.y, 0, 10);
  f.Fill({1, 1, 1, 2, NaN, 5, -1, 3}, {1, 2, 3, 2, 4, NaN, 2, 3});
  auto xmean = [&](int a, int b) { return [&f, a, b] { TXMeanValue e(&f.host, f.curve, a, b); }; };
  auto peak = [&](int a, int b) { return [&f, a, b] { TPeakMeanValue e(&f.host, f.curve, a, b); }; };
  auto fit = [&](int a, int b) { return [&f, a, b] { TLineFit e(&f.host, f.curve, a, b); }; };
  auto xfit = [&](int a, int b) { return [&f, a, b] { TXLineFit e(&f.host, f.curve, a, b); }; };
  auto origin = [&](int a, int b) { return [&f, a, b] { TLineFitOrigin e(&f.host, f.curve, a, b); }; };
  EXPECT_EQ(FailureText(xmean(4, 4)), "Evaluation not valid.");     // no valid X
  EXPECT_EQ(FailureText(xmean(0, 0)), "Evaluation not valid.");     // one point
  EXPECT_EQ(FailureText(peak(5, 5)), "Evalution not valid.");       // Y invalid
  EXPECT_EQ(FailureText(peak(0, 1)), "Evalution not valid.");       // vertical two points: no area
  EXPECT_EQ(FailureText(fit(0, 2)), "Evalution not valid.");        // identical x
  EXPECT_EQ(FailureText(fit(3, 3)), "Evalution not valid.");        // one point
  EXPECT_EQ(FailureText(xfit(0, 2)), "Evalution not valid.");       // slope dy/dx infinite
  EXPECT_EQ(f.host.status, "old status");
  EXPECT_EQ(f.host.clipboard, "old clipboard");
  EXPECT_TRUE(f.host.coordinates);
  EXPECT_EQ(FailureText(origin(3, 3)), "no failure");               // one point suffices
  f.host.zoomWidth = 0;
  EXPECT_EQ(FailureText(origin(3, 3)), "Evalution not valid.");     // no visible range
  f.host.zoomWidth = 1;
  // A logarithmic X axis leaves out x <= 0; with only those the fit fails.
  f.x->SetLogScale(true);
  EXPECT_EQ(FailureText(origin(6, 6)), "Evalution not valid.");
  // A diagram without its Y scale cannot create an evaluation.
  f.host.yScale = nullptr;
  EXPECT_THROW(TLineFit(&f.host, f.curve, 0, 7), Exception);
}

TEST(EvaluationTexts, SwappedIndexesGiveTheSameResult) {
  Fixture f;
  f.Fill({1, 2, 3, 4, 5}, {2, 5, 9, 4, 1});
  TPeakMeanValue a(&f.host, f.curve, 0, 4), b(&f.host, f.curve, 4, 0);
  EXPECT_EQ(a.Mean(), b.Mean());
  EXPECT_EQ(a.Sigma(), b.Sigma());
  TLineFit c(&f.host, f.curve, 1, 3), d(&f.host, f.curve, 3, 1);
  EXPECT_EQ(c.A(), d.A());
}

TEST(EvaluationColours, ACreationTakesTheSeriesColourAtTheFirstIndex) {
  Fixture f;
  f.y->Pen()->SetColor(clRed);
  // A gap in X before row 3 moves the series on to the next palette colour.
  f.Fill({1, 2, NaN, 4, 5, 6}, {1, 2, 3, 4, 9, 4});
  TPeakMeanValue e(&f.host, f.curve, 3, 5);
  EXPECT_EQ(e.Color(), ChannelPalette[2]);
  TLineFit g(&f.host, f.curve, 0, 1);
  EXPECT_EQ(g.Color(), clRed);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TEST(EvaluationGeometry, MeanLinesStandAtTheirValuesAlsoOnLogAxes) {
  Fixture f;
  f.Range(f.x, 0, 100);
  f.Range(f.y, 0, 50);
  f.Fill({10, 20, 30}, {1, 2, 3});
  TXMeanValue m(&f.host, f.curve, 0, 2);
  m.UpdatePoints();
  EXPECT_EQ(m.P1(), TPoint(80, 400));
  EXPECT_EQ(m.P2(), TPoint(80, 0));
  // On a logarithmic X axis over 1..1000 (decades 0..3) the mean 20 stands
  // at log10(20) decades.
  f.x->SetLogScale(true);
  f.Range(f.x, 0, 3);
  m.UpdatePoints();
  EXPECT_EQ(m.P1().X, static_cast<int>(Round(400 * std::log10(20.0) / 3)));
}

TEST(EvaluationGeometry, LoadedMeanLinesAndStoredValues) {
  Fixture f;
  f.Range(f.x, 0, 100);
  f.Range(f.y, 0, 100);
  TEvaluations list(&f.host);
  TTextFile in("3\r\n10 0 C1 0 1 25\r\n14 0 C1 0 1 1 2 3\r\n13 -1 C1 0 1 50 2\r\n");
  list.LoadFromFile(in, &f.channels);
  ASSERT_EQ(list.Count(), 3);
  TEvaluationShape s;
  // The mean Y value: horizontal over the whole X range.
  list.Items(0)->GetShape(s);
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Lines[0], (std::vector<TPoint>{TPoint(0, 300), TPoint(400, 300)}));
  // Stored values only: the degenerate line at the top-left pixel.
  list.Items(1)->GetShape(s);
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Lines[0], (std::vector<TPoint>{TPoint(0, 0), TPoint(0, 0)}));
  // Without a curve a centroid draws nothing and is never hit.
  list.Items(2)->GetShape(s);
  EXPECT_TRUE(s.Lines.empty());
  TEditEvent edit;
  EXPECT_FALSE(list.Items(2)->HitTest(TPoint(200, 200), edit));
}

TEST(EvaluationGeometry, LineFitsAreCutAtTheOtherAxisRange) {
  Fixture f;
  f.Range(f.x, 0, 100);
  f.Range(f.y, 0, 100);
  f.Fill({0, 10, 20}, {0, 20, 40});
  TLineFit fit(&f.host, f.curve, 0, 2);  // y = 2x
  fit.UpdatePoints();
  EXPECT_EQ(fit.P1(), TPoint(0, 400));
  EXPECT_EQ(fit.P2(), TPoint(200, 0));  // cut where y reaches 100
  // A loaded fit of X on Y with slope 0 is the vertical line x = B.
  TTextFile file("22 0 C1 0 1 0 25\r\n");
  ReadEvaluationInteger(file);
  TXLineFit v(file, &f.host, {}, &f.channels);
  v.UpdatePoints();
  EXPECT_EQ(v.P1(), TPoint(100, 400));
  EXPECT_EQ(v.P2(), TPoint(100, 0));
  // Hit test: close to the line, not far from it.
  TEditEvent edit;
  EXPECT_TRUE(v.HitTest(TPoint(103, 200), edit));
  EXPECT_FALSE(v.HitTest(TPoint(106, 200), edit));
  f.curve->SetVisible(false);
  EXPECT_FALSE(v.HitTest(TPoint(100, 200), edit));
}

// ---------------------------------------------------------------------------
// The evaluation block
// ---------------------------------------------------------------------------

TEST(EvaluationBlock, EveryKindRoundTrips) {
  const AnsiString lines =
      "10 0 C1 0 1 12.5\r\n"
      "11 0 C2 0 1 80.3\r\n"
      "12 0 C3 1 0 2 0.5\r\n"
      "13 0 C0 0 1 12 0.7071067812\r\n"
      "14 -1 C5 0 1 1 2 3\r\n"
      "15 0 C7 1 1 0.5 -1.5 2.5E-7\r\n"
      "20 0 C1 0 1 2.5 1.2\r\n"
      "21 0 C4 0 1 0.0412 0\r\n"
      "22 0 C6 0 1 10 41.3\r\n"
      "0 0 C1 0 1 S14 O1 12.5 300 K&a\r\n"
      "0 -1 C2 0 1 O-1 -0.000015 2 two  words \r\n"
      "0 0 C3 1 0 S20 1 2 \r\n"
      "1 0 C1 0 1 5\r\n"
      "2 0 C3 0 1 -7.25\r\n"
      "3 0 C4 0 1 1 2 3 4\r\n"
      "50 0 C1 0 1 2 9\r\n"
      "51 0 C1 0 1 0 3\r\n"
      "55 0 C5 0 1 3 7\r\n"
      "56 -1 C6 0 1 -4 2000000000\r\n"
      "60 0 C1 0 1 1 2 3 4 0\r\n"
      "61 0 C2 0 1 0.5 2.5\r\n";
  Fixture f;
  TEvaluations list(&f.host);
  TTextFile in("21\r\n" + lines);
  list.LoadFromFile(in, &f.channels);
  ASSERT_EQ(list.Count(), 21);
  const int codes[21] = {10, 11, 12, 13, 14, 15, 20, 21, 22, 0, 0, 0, 1, 2, 3, 50, 51, 55, 56, 60, 61};
  for (int i = 0; i < 21; ++i) EXPECT_EQ(list.Items(i)->TypeCode(), codes[i]);
  EXPECT_EQ(list.Items(4)->Curve(), nullptr);
  EXPECT_EQ(list.Items(2)->XChannel(), f.y);
  TTextFile out;
  list.SaveToFile(out, &f.channels);
  EXPECT_EQ(out.Text(), "21\r\n" + lines);

  // The fields as read.
  auto *text = dynamic_cast<TTextMark *>(list.Items(9));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Size(), 14);
  EXPECT_EQ(text->Orientation(), 1);
  EXPECT_EQ(text->X(), 12.5);
  EXPECT_EQ(text->Y(), 300);
  EXPECT_EQ(text->Text(), "K&a");
  EXPECT_EQ(text->Extent(), TPoint(0, 0));
  auto *turned = dynamic_cast<TTextMark *>(list.Items(10));
  EXPECT_EQ(turned->Size(), 9);
  EXPECT_EQ(turned->Orientation(), -1);
  EXPECT_EQ(turned->Text(), "two  words ");
  EXPECT_EQ(dynamic_cast<TTextMark *>(list.Items(11))->Text(), "");
  EXPECT_EQ(dynamic_cast<TVertMark *>(list.Items(12))->X(), 5);
  EXPECT_EQ(dynamic_cast<THorzMark *>(list.Items(13))->Y(), -7.25);
  auto *dist = dynamic_cast<TDistMark *>(list.Items(14));
  EXPECT_EQ(dist->X1() + dist->Y1() * 10 + dist->X2() * 100 + dist->Y2() * 1000, 4321);
  auto *sum = dynamic_cast<TPeakSum *>(list.Items(17));
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->FirstIndex(), 3);
  EXPECT_EQ(sum->LastIndex(), 7);
  EXPECT_EQ(sum->ResultText(), "");  // a loaded integral has no number
  ASSERT_NE(dynamic_cast<TPeakIntegral *>(list.Items(15)), nullptr);
  ASSERT_NE(dynamic_cast<TXIntegral *>(list.Items(16)), nullptr);
  ASSERT_NE(dynamic_cast<TXSum *>(list.Items(18)), nullptr);
  auto *equiv = dynamic_cast<TEquivPoint *>(list.Items(19));
  ASSERT_NE(equiv, nullptr);
  EXPECT_EQ(equiv->HasSecond(), 0);
  EXPECT_EQ(equiv->X2(), 3);  // kept although not shown
  EXPECT_EQ(equiv->Y2(), 4);
  auto *sd = dynamic_cast<TSystoleDiastole *>(list.Items(20));
  ASSERT_NE(sd, nullptr);
  EXPECT_EQ(sd->X2(), 2.5);
  // The loaded marks get their actions, the distance mark and the
  // integrals none.
  EXPECT_TRUE(static_cast<bool>(text->OnEdit()));
  EXPECT_TRUE(static_cast<bool>(list.Items(12)->OnEdit()));
  EXPECT_FALSE(static_cast<bool>(dist->OnEdit()));
  EXPECT_FALSE(static_cast<bool>(sum->OnEdit()));

  // The kinds this system creates store what they computed.
  f.Fill({1, 2, 3, 4}, {1, 3, 2, 5});
  TEvaluations made(&f.host);
  made.Add(new TXMeanValue(&f.host, f.curve, 0, 3));
  made.Add(new TPeakMeanValue(&f.host, f.curve, 0, 3));
  made.Add(new TLineFit(&f.host, f.curve, 0, 3));
  made.Add(new TLineFitOrigin(&f.host, f.curve, 0, 3));
  made.Add(new TXLineFit(&f.host, f.curve, 0, 3));
  f.Range(f.x, 0, 10);
  f.Range(f.y, 0, 10);
  made.Add(new TTextMark(&f.host, f.curve, {}, TPoint(40, 40), "a  b", 14, -1));
  made.Add(new TVertMark(&f.host, nullptr, {}, TPoint(123, 0)));
  made.Add(new THorzMark(&f.host, f.curve, {}, TPoint(0, 321)));
  made.Add(new TDistMark(&f.host, f.curve, TPoint(10, 20), TPoint(30, 40)));
  made.Add(new TPeakIntegral(&f.host, f.curve, 3, 0));
  made.Add(new TXIntegral(&f.host, f.curve, 0, 3));
  made.Add(new TPeakSum(&f.host, f.curve, 0, 3));
  made.Add(new TXSum(&f.host, f.curve, 0, 3));
  TTextFile saved;
  made.SaveToFile(saved, &f.channels);
  TEvaluations again(&f.host);
  TTextFile back(saved.Text());
  again.LoadFromFile(back, &f.channels);
  ASSERT_EQ(again.Count(), 13);
  TTextFile resaved;
  again.SaveToFile(resaved, &f.channels);
  EXPECT_EQ(resaved.Text(), saved.Text());
  auto *fit = dynamic_cast<TLineFit *>(again.Items(2));
  ASSERT_NE(fit, nullptr);
  EXPECT_NEAR(fit->A(), dynamic_cast<TLineFit *>(made.Items(2))->A(), 1e-9);
  EXPECT_EQ(saved.Text().substr(4, 11), "11 0 C2 0 1");  // the head: code, curve, colour, channels
}

TEST(EvaluationBlock, BadLinesAreSkippedAndExactlyNLinesRead) {
  Fixture f;
  f.y->Pen()->SetColor(clPurple);
  TEvaluations list(&f.host);
  int added = 0;
  list.OnItemAdded = TItemAddedEvent(std::function<void(TPersistent *)>([&](TPersistent *) { ++added; }));
  TTextFile in(
      "8 trailing text\r\n"
      "99 0 C1 0 1 5\r\n"           // unknown code
      "11 0 C1 0 1 abc\r\n"         // unreadable number
      "30 0 C1 0 1 5 text\r\n"      // a parabola whose second field is no number
      "11 0 C1 -1 1 7\r\n"          // X channel not in the list
      "11 0 0 1 80.5\r\n"           // old head: colour from the curve
      "11 5 C1 0 1 9\r\n"           // curve index gone: no curve
      "11 0 C-1 1.0 1 3\r\n"        // a real where the integer must be
      "11 0 C1\t0\t1\t4\n"          // TABs and a bare LF
      "11 0 C1 0 1 6\r\n");         // beyond the count: left for the next reader
  list.LoadFromFile(in, &f.channels);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(added, 0);
  auto mean = [&](int i) { return dynamic_cast<TXMeanValue *>(list.Items(i))->Mean(); };
  EXPECT_EQ(mean(0), 80.5);
  EXPECT_EQ(list.Items(0)->Color(), clPurple);
  EXPECT_EQ(list.Items(0)->XChannel(), f.x);
  EXPECT_EQ(mean(1), 9);
  EXPECT_EQ(list.Items(1)->Curve(), nullptr);
  EXPECT_EQ(list.Items(1)->Color(), clRed);
  EXPECT_EQ(mean(2), 4);
  EXPECT_EQ(in.ReadLine(), "11 0 C1 0 1 6");
  // A count far beyond the lines of a damaged file ends with the file.
  TEvaluations rest(&f.host);
  TTextFile huge("2000000000\r\n11 0 C1 0 1 5\r\n");
  rest.LoadFromFile(huge, &f.channels);
  EXPECT_EQ(rest.Count(), 1);
  EXPECT_TRUE(huge.Eof());
  // The handler is back after the load.
  f.Fill({1, 2}, {1, 2});
  list.Add(new TXMeanValue(&f.host, f.curve, 0, 1));
  EXPECT_EQ(added, 1);
}

TEST(EvaluationBlock, AShortLineCostsItselfAndNoFieldOfTheNextLine) {
  // Each short line stops somewhere in the head or the kind's fields; the
  // good line after it must load whole.
  const char *shortLines[] = {"", "11", "11 0", "11 0 C1", "11 0 C1 0", "11 0 C1 0 1", "11 0 0"};
  for (const char *bad : shortLines) {
    SCOPED_TRACE(std::string("short line \"") + bad + "\"");
    Fixture f;
    TEvaluations list(&f.host);
    TTextFile in("2\r\n" + AnsiString(bad) + "\r\n11 0 C1 0 1 5\r\nnext section\r\n");
    list.LoadFromFile(in, &f.channels);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(dynamic_cast<TXMeanValue *>(list.Items(0))->Mean(), 5);
    EXPECT_EQ(list.Items(0)->Color(), clRed);
    EXPECT_EQ(in.ReadLine(), "next section") << "exactly two lines were read";
  }
}

TEST(EvaluationBlock, ColoursOutsideThePaletteAndMissingChannelLists) {
  Fixture f;
  f.Fill({1, 2}, {1, 2});
  f.y->Pen()->SetColor(clNavy);
  TEvaluations list(&f.host);
  auto *e = new TLineFitOrigin(&f.host, f.curve, 0, 1);
  e->SetColor(clGreen);
  list.Add(e);
  TTextFile out;
  list.SaveToFile(out, &f.channels);
  EXPECT_EQ(out.Text().substr(0, 15), "1\r\n21 0 C-1 0 1");
  TEvaluations back(&f.host);
  TTextFile in(out.Text());
  back.LoadFromFile(in, &f.channels);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0)->Color(), clNavy);  // the curve's pen
  // Without a channel list the indexes are -1 and the channels nil.
  TTextFile bare;
  list.SaveToFile(bare, nullptr);
  EXPECT_EQ(bare.Text().substr(0, 18), "1\r\n21 0 C-1 -1 -1 ");
  TEvaluations loose(&f.host);
  TTextFile in2(bare.Text());
  loose.LoadFromFile(in2, nullptr);
  ASSERT_EQ(loose.Count(), 1);
  EXPECT_EQ(loose.Items(0)->XChannel(), nullptr);
}

namespace {
// A kind of another module, registered through the seam.
class TTestMark : public TEvaluation {
public:
  TTestMark(TTextFile &F, TEvaluationHost *D, const TEditEvent &E, const TChannels *C) : TEvaluation(1, F, D, E, C) {
    F.SkipLine();
  }
};
}  // namespace

TEST(EvaluationBlock, FurtherKindsRegisterByTypeCode) {
  EXPECT_FALSE(RegisterEvaluationLoader(99, [](TTextFile &F, TEvaluationHost *D, const TEditEvent &E, const TChannels *C) {
    return static_cast<TEvaluation *>(new TTestMark(F, D, E, C));
  }));
  EXPECT_FALSE(FindEvaluationLoader(99));
  EXPECT_TRUE(FindEvaluationLoader(30));  // the fits register themselves
  EXPECT_STREQ(FindEvaluationType(30)->ClassName, "TParabolaFit");
  EXPECT_EQ(sizeof(EvaluationTypes) / sizeof(EvaluationTypes[0]), 28u);
  // The vertical mark's own loader comes back at the end, for the tests
  // that follow.
  struct TRestore {
    TEvaluationLoader saved = FindEvaluationLoader(1);
    ~TRestore() { RegisterEvaluationLoader(1, saved); }
  } restore;
  ASSERT_TRUE(static_cast<bool>(restore.saved));
  ASSERT_TRUE(RegisterEvaluationLoader(1, [](TTextFile &F, TEvaluationHost *D, const TEditEvent &E, const TChannels *C) {
    return static_cast<TEvaluation *>(new TTestMark(F, D, E, C));
  }));
  Fixture f;
  TEvaluations list(&f.host);
  TTextFile in("2\r\n1 0 C1 0 1 50\r\n99 0 C1 0 1\r\n");
  list.LoadFromFile(in, &f.channels);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Color(), clRed);
  ASSERT_TRUE(static_cast<bool>(list.Items(0)->OnEdit()));
  list.Items(0)->OnEdit()();
  EXPECT_EQ(f.host.vertMarks, 1);
}

// ---------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------

TEST(EvaluationList, DeletingSparesEvaluationsOfHiddenCurves) {
  Fixture f;
  f.Fill({1, 2, 3}, {1, 2, 3});
  TCurve *hidden = new TCurve(&f.host, f.x, f.y);
  f.host.curves.Add(hidden);
  TEvaluations list(&f.host);
  int removed = 0;
  list.OnItemRemoved = TItemRemovedEvent(std::function<void(TPersistent *)>([&](TPersistent *) { ++removed; }));
  auto *a = new TLineFitOrigin(&f.host, f.curve, 0, 2);
  auto *b = new TLineFitOrigin(&f.host, f.curve, 0, 2);
  auto *h = new TLineFitOrigin(&f.host, hidden, 0, 2);
  list.Add(a);
  list.Add(b);
  list.Add(h);
  hidden->SetVisible(false);
  EXPECT_EQ(list.DeletableCount(), 2);
  f.host.modified = false;
  list.DeleteLast();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0), a);
  EXPECT_EQ(list.Items(1), h);
  EXPECT_TRUE(f.host.modified);
  list.DeleteAll();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), h);
  f.host.modified = false;
  int before = f.host.invalidated;
  list.DeleteCurveEvaluations(f.curve);  // none left: still modified
  EXPECT_TRUE(f.host.modified);
  EXPECT_GT(f.host.invalidated, before);
  list.DeleteCurveEvaluations(hidden);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(removed, 3);
}

TEST(EvaluationList, AChannelOrCurveThatGoesAwayIsNeverTouched) {
  Fixture f;
  f.Fill({1, 2, 3}, {1, 2, 3});
  TEvaluations list(&f.host);
  list.Add(new TLineFit(&f.host, f.curve, 0, 2));
  TEvaluation *e = list.Items(0);
  // The Y channel is deleted: the curve and the evaluation forget it.
  TChannel *y = f.y;
  f.host.yScale = nullptr;
  f.channels.SetItems(1, nullptr);  // the owning list frees it
  (void)y;
  EXPECT_EQ(e->YChannel(), nullptr);
  EXPECT_FALSE(e->Showing());
  TEditEvent edit;
  EXPECT_FALSE(e->HitTest(TPoint(0, 0), edit));
  TTextFile out;
  list.SaveToFile(out, &f.channels);
  EXPECT_EQ(out.Text().substr(0, 16), "1\r\n20 0 C2 0 -1 ");
  // The curve goes without its evaluations being deleted first: the
  // evaluation counts as one without curve and never looks at it.
  f.host.curves.SetItems(0, nullptr);
  EXPECT_FALSE(e->CurveInDiagram());
  EXPECT_EQ(list.DeletableCount(), 1);
  TTextFile out2;
  list.SaveToFile(out2, nullptr);
  EXPECT_EQ(out2.Text().substr(0, 9), "1\r\n20 -1 ");
  list.DeleteAll();
  EXPECT_EQ(list.Count(), 0);
}

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------

namespace {
// The fixture over x 0..100 and y 0..100 (4 pixels per unit, Y upwards).
struct MarkFixture : Fixture {
  MarkFixture() {
    Range(x, 0, 100);
    Range(y, 0, 100);
  }
};

AnsiString Stored(const TEvaluation &E, const TChannels *Channels) {
  TTextFile out;
  E.Store(out, Channels);
  return out.Text();
}
}  // namespace

TEST(Marks, ATextMarkIsAnchoredAtTheDataPointAndStoredWithItsGroups) {
  struct Case {
    int size, orientation;
    AnsiString line;
  } cases[] = {
      {9, 0, "0 0 C1 0 1 25 75 K&a 2\r\n"},
      {14, 1, "0 0 C1 0 1 S14 O1 25 75 K&a 2\r\n"},
      {20, -1, "0 0 C1 0 1 S20 O-1 25 75 K&a 2\r\n"},
      {9, 1, "0 0 C1 0 1 O1 25 75 K&a 2\r\n"},
  };
  for (const Case &c : cases) {
    MarkFixture f;
    TTextMark m(&f.host, f.curve, {}, TPoint(100, 100), "K&a 2", c.size, c.orientation);
    m.SetColor(clRed);
    EXPECT_EQ(m.TypeCode(), 0);
    EXPECT_EQ(m.X(), 25);
    EXPECT_EQ(m.Y(), 75);
    EXPECT_EQ(Stored(m, &f.channels), c.line);
    EXPECT_EQ(f.host.status, "old status");  // a text mark reports nothing
    EXPECT_EQ(f.host.clipboard, "old clipboard");
  }
  // Groups with the default values are read and not written again; blanks
  // before the text go, those inside it stay.
  MarkFixture f;
  TTextFile in("-1 C1 0 1 S9 O0 1 2    abc  d\r\nnext");
  TTextMark back(in, &f.host, {}, &f.channels);
  EXPECT_EQ(back.Size(), 9);
  EXPECT_EQ(back.Orientation(), 0);
  EXPECT_EQ(back.Text(), "abc  d");
  EXPECT_EQ(in.ReadLine(), "next");
  EXPECT_EQ(Stored(back, &f.channels), "0 -1 C1 0 1 1 2 abc  d\r\n");
}

TEST(Marks, ATextMarkIsHitOverTheBoxOfItsLastScreenPaint) {
  MarkFixture f;
  int edits = 0;
  TEditEvent edit(std::function<void()>([&] { ++edits; }));
  TTextMark m(&f.host, nullptr, edit, TPoint(100, 100), "text", 14, 1);
  TEditEvent got;
  // Never painted: only the neighbourhood of the anchor.
  EXPECT_TRUE(m.HitTest(TPoint(103, 103), got));
  EXPECT_EQ(f.host.prefill, "text|14|1");
  f.host.prefill = "";
  EXPECT_FALSE(m.HitTest(TPoint(100, 95), got));
  EXPECT_FALSE(m.HitTest(TPoint(110, 90), got));
  EXPECT_EQ(f.host.prefill, "");
  // Turned by +90 degrees, a text 40 wide and 12 high extends 12 to the
  // right and 40 upwards.
  m.TextsMeasured({TPoint(12, -40)});
  EXPECT_EQ(m.Extent(), TPoint(12, -40));
  struct Case {
    TPoint p;
    bool hit;
  } cases[] = {
      {{106, 80}, true},  {{112, 60}, true}, {{100, 100}, true}, {{116, 80}, true},  // inside, corner, 4 beyond the edge
      {{117, 80}, false}, {{106, 105}, false}, {{106, 54}, false}, {{90, 80}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(m.HitTest(c.p, got), c.hit) << c.p.X << "," << c.p.Y;
  ASSERT_TRUE(static_cast<bool>(got));
  got();
  EXPECT_EQ(edits, 1);
  // Without an action nothing is offered to the dialog.
  TTextMark plain(&f.host, nullptr, {}, TPoint(100, 100), "x", 9, 0);
  f.host.prefill = "";
  EXPECT_TRUE(plain.HitTest(TPoint(100, 100), got));
  EXPECT_EQ(f.host.prefill, "");
  // Hidden while the diagram shows other channels.
  f.host.xScale = f.y;
  EXPECT_FALSE(m.HitTest(TPoint(106, 80), got));
}

TEST(Marks, VerticalAndHorizontalLinesCopyTheValueAlone) {
  struct Case {
    char sep;
    AnsiString vert, horz;
  } cases[] = {{'.', "25.0", "75.00"}, {',', "25,0", "75,00"}};
  for (const Case &c : cases) {
    Separator sep(c.sep);
    MarkFixture f;
    f.x->SetSymbol("x");
    f.x->SetUnits("mm");
    f.x->SetDec(1);
    f.y->SetUnits("1/s");
    f.y->SetDec(2);
    TVertMark v(&f.host, f.curve, {}, TPoint(100, 100));
    EXPECT_EQ(v.X(), 25);
    EXPECT_EQ(f.host.clipboard, c.vert);
    EXPECT_EQ(v.ClipboardText(), c.vert);
    EXPECT_EQ(v.ResultValue(), 25);
    EXPECT_EQ(f.host.status, "old status");
    THorzMark h(&f.host, f.curve, {}, TPoint(100, 100));
    EXPECT_EQ(h.Y(), 75);
    EXPECT_EQ(f.host.clipboard, c.horz);
    EXPECT_EQ(Stored(v, &f.channels), "1 0 C2 0 1 25\r\n");
    EXPECT_EQ(Stored(h, &f.channels), "2 0 C2 0 1 75\r\n");
    EXPECT_EQ(f.x->Dec(), 1);
    EXPECT_EQ(f.y->Dec(), 2);
  }
  // An hour-scaled X channel copies its own time format.
  MarkFixture f;
  f.x->SetTimeScale(tscHour);
  f.Range(f.x, 0, 7450);
  TVertMark v(&f.host, nullptr, {}, TPoint(200, 0));
  EXPECT_EQ(v.X(), 3725);
  EXPECT_EQ(f.host.clipboard, "1:02:05");
}

TEST(Marks, LinesSpanTheWholeOtherRangeAlsoInPolarMode) {
  MarkFixture f;
  TVertMark v(&f.host, f.curve, {}, TPoint(100, 0));
  THorzMark h(&f.host, nullptr, {}, TPoint(0, 300));
  v.UpdatePoints();
  h.UpdatePoints();
  EXPECT_EQ(v.P1(), TPoint(100, 0));
  EXPECT_EQ(v.P2(), TPoint(100, 400));
  EXPECT_EQ(h.P1(), TPoint(400, 300));
  EXPECT_EQ(h.P2(), TPoint(0, 300));
  // They follow a range change.
  f.Range(f.x, 0, 50);
  f.host.polar = f.x;  // polar: from Max down to 2 Min - Max
  f.Range(f.y, 50, 100);
  v.UpdatePoints();
  h.UpdatePoints();
  EXPECT_EQ(v.P1(), TPoint(200, 0));
  EXPECT_EQ(v.P2(), TPoint(200, 800));  // y = 0 lies a range below the bottom
  EXPECT_EQ(h.P1(), TPoint(400, h.P1().Y));
  EXPECT_EQ(h.P2(), TPoint(-400, h.P1().Y));
}

TEST(Marks, ADistanceMarkJoinsTwoDataPointsAndReportsNothing) {
  MarkFixture f;
  TDistMark d(&f.host, f.curve, TPoint(40, 360), TPoint(200, 200));
  EXPECT_EQ(d.TypeCode(), 3);
  EXPECT_EQ(d.X1(), 10);
  EXPECT_EQ(d.Y1(), 10);
  EXPECT_EQ(d.X2(), 50);
  EXPECT_EQ(d.Y2(), 50);
  EXPECT_FALSE(static_cast<bool>(d.OnEdit()));
  EXPECT_EQ(f.host.status, "old status");
  EXPECT_EQ(f.host.clipboard, "old clipboard");
  EXPECT_TRUE(f.host.coordinates);
  f.Range(f.x, 0, 50);
  d.UpdatePoints();
  EXPECT_EQ(d.P1(), TPoint(80, 360));
  EXPECT_EQ(d.P2(), TPoint(400, 200));
  TEditEvent got;
  EXPECT_TRUE(d.HitTest(TPoint(240, 283), got));
  EXPECT_FALSE(static_cast<bool>(got));
  EXPECT_EQ(Stored(d, &f.channels), "3 0 C2 0 1 10 10 50 50\r\n");
}

// ---------------------------------------------------------------------------
// Integrals and sums
// ---------------------------------------------------------------------------

TEST(IntegralNumerics, SumsAndAreas) {
  struct Case {
    int code;
    std::vector<TXYPoint> points;
    double result;
  } cases[] = {
      {55, {{0, 1}, {1, 5}, {2, 1}}, 4},              // 7 - 1 * 3
      {55, {{0, 3}}, 0},                              // y - y * 1
      {55, {}, 0},
      {56, {{0, 1}, {1, 5}, {2, 1}}, 7},
      {56, {}, 0},
      {51, {{0, 0}, {1, 2}, {3, 2}}, 5},              // 1 + 4
      {51, {{0, 0}, {1, -2}, {2, 0}}, -2},            // keeps its sign
      {50, {{0, 1}, {1, 3}, {2, 1}}, 2},              // 4 - 2 under the chord
      {50, {{0, 1}, {1, -1}, {2, 1}}, 2},             // never negative
      {50, {{0, 0}, {2, 4}}, 0},
  };
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(TIntegrals::Compute(c.code, c.points), c.result) << c.code;
}

TEST(IntegralTexts, SumsAndIntegralsInBothSeparators) {
  struct Case {
    char sep;
    AnsiString sumStatus, sumClip, areaStatus, areaClip;
  } cases[] = {
      {'.', "I = 1234.5 /s", "1234.5", "I = 7.50 mm/s", "7.50"},
      {',', "I = 1234,5 /s", "1234,5", "I = 7,50 mm/s", "7,50"},
  };
  for (const Case &c : cases) {
    Separator sep(c.sep);
    MarkFixture f;
    f.x->SetUnits("mm");
    f.x->SetDec(2);
    f.y->SetUnits("1/s");
    f.y->SetDec(1);
    // Invalid entries inside the range are skipped.
    f.Fill({0, 1, NaN, 2, 3, 4}, {0, 1234.5, 7, NaN, 0, 2.5});
    TPeakSum sum(&f.host, f.curve, 4, 0);
    EXPECT_EQ(sum.FirstIndex(), 0);
    EXPECT_EQ(sum.LastIndex(), 4);
    EXPECT_EQ(sum.ResultText(), c.sumStatus);
    EXPECT_EQ(sum.ClipboardText(), c.sumClip);
    EXPECT_DOUBLE_EQ(sum.ResultValue(), 1234.5);
    EXPECT_EQ(f.host.status, c.sumStatus);
    EXPECT_EQ(f.host.clipboard, c.sumClip);
    EXPECT_FALSE(f.host.coordinates);
    EXPECT_EQ(Stored(sum, &f.channels), "55 0 C2 0 1 0 4\r\n");
    // Trapezoids 1.25 + 2.5 + 2.5 + 1.25; the decimals suit a ten-thousandth
    // of the visible area (10 mm by 10 /s).
    f.Fill({0, 1, 2, 3, 4, 5}, {0, 2.5, 2.5, 2.5, 0, 0});
    f.Range(f.x, 0, 10);
    f.Range(f.y, 0, 10);
    TXIntegral area(&f.host, f.curve, 0, 4);
    EXPECT_EQ(area.ResultText(), c.areaStatus);
    EXPECT_EQ(area.ClipboardText(), c.areaClip);
    EXPECT_EQ(f.host.clipboard, c.areaClip);
    EXPECT_EQ(f.x->Dec(), 2);  // the channels are never changed
    EXPECT_EQ(f.y->Dec(), 1);
  }
}

TEST(IntegralTexts, AnEmptyVisibleRangeFailsOnlyTheIntegrals) {
  MarkFixture f;
  f.Fill({0, 1, 2}, {1, 2, 1});
  f.host.zoomWidth = 0;
  for (int code : {50, 51}) {
    EXPECT_EQ(FailureText([&] {
                if (code == 50) TPeakIntegral(&f.host, f.curve, 0, 2);
                else TXIntegral(&f.host, f.curve, 0, 2);
              }),
              "Evaluation not valid.");
  }
  EXPECT_EQ(f.host.status, "old status");
  EXPECT_EQ(f.host.clipboard, "old clipboard");
  TXSum sum(&f.host, f.curve, 0, 2);
  EXPECT_EQ(sum.ResultValue(), 4);
  // A range with no valid index sums to 0.
  TPeakSum none(&f.host, f.curve, 10, 20);
  EXPECT_EQ(none.ResultValue(), 0);
}

TEST(IntegralShapes, TheOutlineClosesAlongTheChordOrDropsToZero) {
  MarkFixture f;
  f.Fill({10, 20, NaN, 30}, {10, 50, 70, 20});
  TEvaluations list(&f.host);
  TTextFile in(
      "4\r\n55 0 C1 0 1 0 3\r\n56 0 C1 0 1 0 3\r\n50 0 C1 0 1 5 9\r\n51 -1 C1 0 1 0 3\r\n");
  list.LoadFromFile(in, &f.channels);
  ASSERT_EQ(list.Count(), 4);
  TEvaluationShape peak, toZero, empty, loose;
  list.Items(0)->GetShape(peak);
  list.Items(1)->GetShape(toZero);
  list.Items(2)->GetShape(empty);
  list.Items(3)->GetShape(loose);
  ASSERT_EQ(peak.Areas.size(), 1u);
  EXPECT_TRUE(peak.Lines.empty());
  const std::vector<TPoint> chord = {{40, 360}, {40, 360}, {80, 200}, {120, 320}, {40, 360}};
  EXPECT_EQ(peak.Areas[0], chord);
  ASSERT_EQ(toZero.Areas.size(), 1u);
  const std::vector<TPoint> zero = {{40, 400}, {40, 360}, {80, 200}, {120, 320}, {120, 400}};
  EXPECT_EQ(toZero.Areas[0], zero);
  EXPECT_TRUE(empty.Areas.empty());  // no valid index in the range
  EXPECT_TRUE(loose.Areas.empty());  // no curve
  // The shading is never hit; it follows the curve's values.
  TEditEvent got;
  EXPECT_FALSE(list.Items(0)->HitTest(TPoint(80, 300), got));
  f.y->SetValues(1, 25);
  list.Items(0)->GetShape(peak);
  EXPECT_EQ(peak.Areas[0][2], TPoint(80, 300));
}

TEST(IntegralShapes, EquivalencePointsAndSystoleDiastoleLines) {
  MarkFixture f;
  TEvaluations list(&f.host);
  TTextFile in(
      "4\r\n60 0 C1 0 1 20 50 60 25 0\r\n60 0 C1 0 1 20 50 60 25 1\r\n61 0 C1 0 1 10 90\r\n"
      "60 -1 C1 0 1 20 50 60 25 1\r\n");
  list.LoadFromFile(in, &f.channels);
  ASSERT_EQ(list.Count(), 4);
  TEvaluationShape one, two, sd, loose;
  list.Items(0)->GetShape(one);
  list.Items(1)->GetShape(two);
  list.Items(2)->GetShape(sd);
  list.Items(3)->GetShape(loose);
  using L = std::vector<std::vector<TPoint>>;
  EXPECT_EQ(one.Lines, (L{{{0, 200}, {80, 200}}, {{80, 200}, {80, 400}}}));
  EXPECT_EQ(two.Lines, (L{{{0, 200}, {80, 200}}, {{80, 200}, {80, 400}}, {{0, 300}, {240, 300}}, {{240, 300}, {240, 400}}}));
  EXPECT_EQ(sd.Lines, (L{{{40, 400}, {40, 0}}, {{360, 400}, {360, 0}}}));
  EXPECT_TRUE(loose.Lines.empty());
  TEditEvent got;
  EXPECT_FALSE(list.Items(0)->HitTest(TPoint(240, 350), got));  // the second point is not shown
  EXPECT_TRUE(list.Items(1)->HitTest(TPoint(240, 350), got));
  EXPECT_TRUE(list.Items(2)->HitTest(TPoint(362, 100), got));
  EXPECT_FALSE(list.Items(3)->HitTest(TPoint(80, 300), got));
  // Painting state is not kept: the shapes are the same every time.
  list.Items(1)->GetShape(two);
  EXPECT_EQ(two.Lines.size(), 4u);
}
