// Curves without a display: the value-to-pixel mapping (linear, log, polar,
// clamped), the nearest point with the bars and segment rules, series
// colours across gaps, the smallest X step and the style rule.
#include "Curves.h"
#include "Formatting.h"
#include "ScaleMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct Host : TCurveHost {
  int FScrollX = 0, FScrollY = 0;
  TChannel *FPolar = nullptr;
  bool FMath = true;
  TChannel *FXScale = nullptr, *FYScale = nullptr;
  bool Modified = false;
  int ScrollX() const override { return FScrollX; }
  int ScrollY() const override { return FScrollY; }
  TChannel *PolarChannel() const override { return FPolar; }
  bool PolarMathDirection() const override { return FMath; }
  TChannel *XScaleChannel() const override { return FXScale; }
  TChannel *YScaleChannel() const override { return FYScale; }
  void SetModified(bool B) override { Modified = B; }
  int LineWidth() const override { return 1; }
  TCurveStyle Style() const override { return cstLines; }
  bool AutoBarWidth() const override { return false; }
  double DefaultBarWidth() const override { return 1; }
};

// A curve over two channels; NaN rows are left empty.
struct Fixture {
  Host host;
  TChannel x{nullptr}, y{nullptr};
  std::unique_ptr<TCurve> curve;
  Fixture(const std::vector<double> &xs, const std::vector<double> &ys) {
    Fill(xs, ys);
    curve = std::make_unique<TCurve>(&host, &x, &y);
  }
  void Fill(const std::vector<double> &xs, const std::vector<double> &ys) {
    for (size_t i = 0; i < xs.size(); ++i)
      if (!std::isnan(xs[i])) x.SetValues(static_cast<int>(i), xs[i]);
    for (size_t i = 0; i < ys.size(); ++i)
      if (!std::isnan(ys[i])) y.SetValues(static_cast<int>(i), ys[i]);
    // Empty slots up to the full length.
    for (size_t i = xs.size(); i < ys.size(); ++i) x.SetValues(static_cast<int>(i), 0), x.SetValid(static_cast<int>(i), false);
  }
  // Identity-like mapping: one pixel per unit, Y downwards from 0.
  void Unit() { curve->SetTransforms(0, 1, 0, -1); }
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(ScaleMap, FitsRangesAndClampsPixels) {
  struct Case {
    int n;
    double mn, mx, z1, z2;
    bool vertical, polar;
    double value;
    int pixel;
  } cases[] = {
      {400, 0, 100, 0, 1, false, false, 25, 100},
      {400, 0, 100, 0, 1, true, false, 100, 0},       // Max at the top
      {400, 0, 100, 0, 1, true, false, 0, 400},
      {400, 0, 100, 0.25, 0.75, false, false, 25, 0},  // the zoom window starts at 25
      {400, 0, 100, 0.25, 0.75, false, false, 75, 400},
      {400, 0, 100, 0.25, 0.75, true, false, 75, 0},
      {400, 0, 100, 0, 1, false, true, 0, 200},       // polar: the pole in the middle
      {400, 0, 100, 0, 1, false, true, 100, 400},
      {400, 0, 100, 0, 1, true, true, 0, 200},
      {400, 0, 100, 0, 1, false, false, 1e9, 32000},  // far outside: clamped
      {400, 0, 100, 0, 1, false, false, -1e9, -32000},
      {400, 0, 100, 0, 1, false, false, NaN, -32000},
      {400, 5, 5, 0, 1, false, false, 5, 0},          // empty range: no mapping
      {0, 0, 100, 0, 1, false, false, 50, 0},         // no pixels: no mapping
      // One pixel per unit: halves go to the even pixel, anything else to
      // the nearest.
      {10, 0, 10, 0, 1, false, false, 2.5, 2},
      {10, 0, 10, 0, 1, false, false, 3.5, 4},
      {10, 0, 10, 0, 1, false, false, -2.5, -2},
      {10, 0, 10, 0, 1, false, false, -3.5, -4},
      {10, 0, 10, 0, 1, false, false, 2.5000000000000004, 3},
      {10, 0, 10, 0, 1, false, false, 0.49999999999999994, 0},
      {10, 0, 10, 0, 1, false, false, 31998.5, 31998},
      {10, 0, 10, 0, 1, false, false, -31999.5, -32000},
  };
  for (const Case &c : cases) {
    TScaleMap m;
    m.Fit(c.n, c.mn, c.mx, c.z1, c.z2, c.vertical, c.polar);
    EXPECT_EQ(m.Pixel(c.value), c.pixel) << c.mn << ".." << c.mx << " zoom " << c.z1 << ".." << c.z2
                                         << (c.vertical ? " vertical" : "") << (c.polar ? " polar" : "") << " v=" << c.value;
    if (m.Factor != 0 && std::isfinite(c.value) && std::floor(c.value) == c.value && std::abs(c.pixel) < 32000) {
      EXPECT_NEAR(m.Value(c.pixel), c.value, 1e-9);
    }
  }
}

TEST(ScaleMap, PolarConversionsAreInverse) {
  struct Case {
    double angle, radius, rmin;
    bool math;
    double x, y;
  } cases[] = {
      {90, 10, 0, true, 0, 10},    // counter-clockwise from the right: straight up
      {0, 10, 0, false, 0, 10},    // clockwise from the top: straight up
      {90, 10, 0, false, 10, 0},   // a quarter turn clockwise: to the right
      {180, 3, 1, true, -1, 1},    // radius 3 around the pole (1, 1)
      {-45, std::sqrt(2.0), 0, true, 1, -1},
  };
  for (const Case &c : cases) {
    double x = c.angle, y = c.radius;
    PolarToCartesianValues(x, y, c.rmin, c.math);
    EXPECT_NEAR(x, c.x, 1e-9) << c.angle;
    EXPECT_NEAR(y, c.y, 1e-9) << c.angle;
    CartesianToPolarValues(x, y, c.rmin, c.math);
    EXPECT_NEAR(std::remainder(x - c.angle, 360), 0, 1e-9) << c.angle;
    EXPECT_NEAR(y, c.radius, 1e-9) << c.angle;
  }
  // A radius below a nonzero pole radius is cut to the pole.
  double x = 30, y = 0.5;
  PolarToCartesianValues(x, y, 1, true);
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
}

TEST(CurveMapping, ValueToPointLinearLogAndPolar) {
  Fixture f({}, {});
  TCurve &c = *f.curve;
  struct Case {
    const char *what;
    bool xlog, ylog, polar, math;
    int scrollX, scrollY;
    double xo, xf, yo, yf;
    double x, y;
    TPoint p;
  } cases[] = {
      {"linear", false, false, false, true, 0, 0, 10, 2, 100, -1, 5, 30, {20, 70}},
      {"scrolled", false, false, false, true, 7, 3, 10, 2, 100, -1, 5, 30, {13, 67}},
      {"log x", true, false, false, true, 0, 0, 0, 100, 0, 1, 1000, 4, {300, 4}},
      {"log x of 0", true, false, false, true, 0, 0, 0, 100, 0, 1, 0, 4, {-1000, 4}},
      {"log y", false, true, false, true, 0, 0, 0, 1, 0, -100, 4, 0.01, {4, 200}},
      {"clamped", false, false, false, true, 0, 0, 0, 1e9, 0, -1e9, 1, 1, {32000, -32000}},
      {"no factor", false, false, false, true, 0, 0, 10, 0, 10, 0, 1, 1, {0, 0}},
      // A 101-pixel polar plot of radii 0..10: 90 degrees at radius 10 is the top centre.
      {"polar", false, false, true, true, 0, 0, 50, 5, 50, -5, 90, 10, {50, 0}},
      {"polar clockwise", false, false, true, false, 0, 0, 50, 5, 50, -5, 0, 10, {50, 0}},
      {"polar clockwise 90", false, false, true, false, 0, 0, 50, 5, 50, -5, 90, 10, {100, 50}},
      // In a polar diagram a log X channel is an angle all the same.
      {"polar log x", true, false, true, true, 0, 0, 50, 5, 50, -5, 90, 10, {50, 0}},
  };
  TChannel polar(nullptr);
  for (const Case &k : cases) {
    f.x.SetLogScale(k.xlog);
    f.y.SetLogScale(k.ylog);
    f.y.SetMin(0);
    f.y.SetMax(10);
    f.host.FPolar = k.polar ? &polar : nullptr;
    f.host.FMath = k.math;
    f.host.FScrollX = k.scrollX;
    f.host.FScrollY = k.scrollY;
    c.SetTransforms(k.xo, k.xf, k.yo, k.yf);
    TPoint p;
    c.ValueToPoint(k.x, k.y, p);
    EXPECT_EQ(p, k.p) << k.what << ": " << p.X << "," << p.Y;
  }
  // PixelToX inverts the column mapping, with 10^x on a log channel.
  f.host.FPolar = nullptr;
  f.host.FScrollX = 4;
  c.SetTransforms(0, 100, 0, 1);
  f.x.SetLogScale(true);
  EXPECT_NEAR(c.PixelToX(296), 1000, 1e-9);
  f.x.SetLogScale(false);
  EXPECT_NEAR(c.PixelToX(296), 3, 1e-12);
  c.SetTransforms(0, 0, 0, 1);
  EXPECT_EQ(c.PixelToX(296), 0);
}

TEST(CurveNearestPoint, BarsFindTheColumnLinesTheSegment) {
  // Points A (0,0), B (5,60), C (50,0), one pixel per unit (Y upwards).
  struct Case {
    const char *what;
    TCurveStyle style;
    TPoint pt;
    int index;
    int64_t best;
  } cases[] = {
      // Bars: the bar in the mouse's column wins over a point that is nearer
      // but five columns away (dx^2 + |dy|: 40 against 25 + 20).
      {"bars", cstBars, {0, -40}, 0, 40},
      {"markers", cstSquares | cstLines, {0, -40}, 1, 25 + 400},
      // Near the line from A to B: the squared distance to the line
      // (200^2 div 3625) and the nearer end, B.
      {"segment", cstLines, {0, -40}, 1, 11},
      // Near A on the same line: the nearer end is the previous point.
      {"segment near its start", cstLines, {1, -5}, 0, 0},
      {"no segment with markers", cstLines | cstCircles, {1, -5}, 0, 26},
  };
  for (const Case &k : cases) {
    Fixture f({0, 5, 50}, {0, 60, 0});
    f.Unit();
    f.curve->SetStyle(k.style);
    int index = -1;
    int64_t best = std::numeric_limits<int64_t>::max();
    EXPECT_TRUE(f.curve->NearestPoint(k.pt, -1, index, best)) << k.what;
    EXPECT_EQ(index, k.index) << k.what;
    EXPECT_EQ(best, k.best) << k.what;
  }
}

TEST(CurveNearestPoint, FarPixelsDoNotOverflow) {
  // One curve's only point is clamped to (32000, -32000); a second curve's
  // point lies 100 pixels from the mouse. Squared distances of the far point
  // exceed 32 bits and must not wrap round to a small number.
  Fixture far({1e9}, {1e9});
  far.Unit();
  Fixture nearby({0}, {100});
  nearby.Unit();
  TPoint pt(-32000, 0);
  int index = -1;
  int64_t best = std::numeric_limits<int64_t>::max();
  EXPECT_TRUE(far.curve->NearestPoint(pt, -1, index, best));
  EXPECT_EQ(best, int64_t(64000) * 64000 + int64_t(32000) * 32000);
  EXPECT_TRUE(nearby.curve->NearestPoint(pt, -1, index, best));
  EXPECT_EQ(best, int64_t(32000) * 32000 + 100 * 100);
  // Lines through the clamped point: its segment products exceed 32 bits.
  Fixture line({-1e9, 1e9}, {0, 1e9});
  line.Unit();
  index = -1;
  best = std::numeric_limits<int64_t>::max();
  EXPECT_TRUE(line.curve->NearestPoint(TPoint(0, 5), -1, index, best));
  EXPECT_GE(best, 0);
  EXPECT_LE(best, int64_t(32000) * 32000 + 5 * 5);
}

TEST(CurveNearestPoint, StartIndexKeepsToItsRun) {
  // Three runs: rows 0-2, 4-6 and 8-10 (rows 3 and 7 have no X). Every run
  // has a point right under the mouse; with StartIndex in the second run
  // only that run answers.
  std::vector<double> xs = {0, 1, 2, NaN, 0, 1, 2, NaN, 0, 1, 2};
  std::vector<double> ys = {5, 5, 5, 5, 9, 9, 9, 9, 5, 5, 5};
  for (int start : {4, 5, 6}) {
    Fixture f(xs, ys);
    f.Unit();
    f.curve->SetStyle(cstDots);
    int index = -1;
    int64_t best = std::numeric_limits<int64_t>::max();
    EXPECT_TRUE(f.curve->NearestPoint(TPoint(1, -5), start, index, best)) << start;
    EXPECT_GE(index, 4) << start;
    EXPECT_LE(index, 6) << start;
    EXPECT_EQ(best, 16) << start;
  }
  // Without StartIndex the first exact hit wins.
  Fixture f(xs, ys);
  f.Unit();
  f.curve->SetStyle(cstDots);
  int index = -1;
  int64_t best = std::numeric_limits<int64_t>::max();
  EXPECT_TRUE(f.curve->NearestPoint(TPoint(1, -5), -1, index, best));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(best, 0);
}

TEST(CurveNearestPoint, TheCurveOnTheYScaleIsPreferred) {
  Fixture a({0}, {0});
  Fixture b({0}, {0});
  a.Unit();
  b.Unit();
  b.host.FYScale = &b.y;
  int index = -1;
  int64_t best = std::numeric_limits<int64_t>::max();
  EXPECT_TRUE(a.curve->NearestPoint(TPoint(3, 0), -1, index, best));
  EXPECT_EQ(best, 9);
  EXPECT_TRUE(b.curve->NearestPoint(TPoint(3, 0), -1, index, best));
  EXPECT_EQ(best, 9 - 16);
  // Invisible curves and curves without channels give nothing.
  a.curve->SetVisible(false);
  best = 1000;
  EXPECT_FALSE(a.curve->NearestPoint(TPoint(0, 0), -1, index, best));
  EXPECT_EQ(best, 1000);
}

TEST(CurveSeriesColor, EveryGapInXAdvancesThePalette) {
  struct Case {
    std::vector<double> xs;
    int index;
    TColor color, expected;
  } cases[] = {
      {{0, 1, 2, 3, 4, NaN, NaN, 7, 8}, 7, clRed, clBlue},
      {{0, 1, 2, 3, 4, NaN, NaN, 7, 8}, 3, clRed, clRed},
      {{0, 1, 2, 3, 4, NaN, NaN, 7, 8}, 5, clRed, clBlue},      // the gap row itself
      {{0, 1, 2, 3, 4, NaN, NaN, 7, 8}, 7, clGreen, clGreen},   // no palette colour
      {{0, 1, 2, 3, 4, NaN, NaN, 7, 8}, 9, clRed, clRed},       // outside the table
      {{0, 1, 2, 3, 4, NaN, NaN, 7, 8}, -1, clRed, clRed},
      {{NaN, NaN, 2, 3}, 3, clRed, clRed},                      // leading gaps do not count
      {{0, NaN, 2, NaN, 4}, 4, clRed, clPurple},                // two gaps
      {{0, NaN, 2}, 2, clMaroon, clBlack},                      // the palette wraps
  };
  for (const Case &c : cases) {
    Fixture f(c.xs, std::vector<double>(c.xs.size(), 1));
    EXPECT_EQ(f.curve->SeriesColor(c.index, c.color), c.expected) << c.index;
  }
  Fixture f({0, NaN, 2}, {1, 1, 1});
  f.curve->SetVisible(false);
  EXPECT_EQ(f.curve->SeriesColor(2, clRed), clRed);
}

TEST(CurveSmallestXStep, RunsAndGaps) {
  struct Case {
    std::vector<double> xs, ys;
    double expected;
  } cases[] = {
      {{0, 2, 5, 6}, {1, 1, 1, 1}, 1},
      {{0, 2, NaN, 2.5, 9}, {1, 1, 1, 1, 1}, 2},      // no step across a gap in X
      {{0, 2, 2.5, 9}, {1, 1, NaN, 1}, 2},            // a row without Y is skipped, the chain kept
      {{0, 4, 3}, {1, 1, 1}, 1},                      // the step's size counts, not its sign
      {{0, NaN, 1}, {1, 1, 1}, 1.5},                  // no pair: the default width
      {{}, {}, 1.5},
  };
  for (const Case &c : cases) {
    Fixture f(c.xs, c.ys);
    f.curve->SetDefaultBarWidth(1.5);
    EXPECT_DOUBLE_EQ(f.curve->SmallestXStep(), c.expected) << c.xs.size();
  }
}

TEST(CurveSmallestXStep, FollowsAppendedAndChangedValues) {
  Fixture f({0, 3, 6}, {1, 1, 1});
  EXPECT_DOUBLE_EQ(f.curve->SmallestXStep(), 3);
  // The last row's Y arrives after its X, then a closer point.
  f.x.SetValues(3, 8);
  EXPECT_DOUBLE_EQ(f.curve->SmallestXStep(), 3);
  f.y.SetValues(3, 1);
  EXPECT_DOUBLE_EQ(f.curve->SmallestXStep(), 2);
  f.x.SetValues(4, 8.5);
  f.y.SetValues(4, 1);
  EXPECT_DOUBLE_EQ(f.curve->SmallestXStep(), 0.5);
  // A changed earlier value is seen too.
  f.x.SetValues(1, 0.1);
  EXPECT_DOUBLE_EQ(f.curve->SmallestXStep(), 0.1);
  f.x.SetValid(1, false);
  f.x.Changed(chgValues);
  EXPECT_DOUBLE_EQ(f.curve->SmallestXStep(), 0.5);
}

TEST(CurveStyle, AMeasurementOnlyChangeIsStoredSilently) {
  struct Case {
    TCurveStyle from, to;
    bool notifies;
  } cases[] = {
      {cstLines, cstLines | cstMeasurement, false},
      {cstLines | cstMeasurement, cstLines, false},
      {cstLines | cstAkima, cstLines | cstAkima | cstMeasurement, true},
      {cstLines | cstSinc | cstMeasurement, cstLines | cstSinc, true},
      {cstLines | cstBezier, cstLines | cstBezier | cstMeasurement, true},
      {cstLines, cstLines | cstDots | cstMeasurement, true},
      {cstLines, cstLines | cstDots, true},
      {cstLines, cstLines, false},
  };
  for (const Case &c : cases) {
    // Before the curve, which reports its end to the handler.
    std::vector<TChangedFlag> flags;
    Fixture f({0}, {0});
    f.curve->SetStyle(c.from);
    f.host.Modified = false;
    f.curve->OnChange = TChangedEvent([&](TObject *, TChangedFlag fl) { flags.push_back(fl); });
    f.curve->SetStyle(c.to);
    EXPECT_EQ(f.curve->Style(), c.to);
    EXPECT_EQ(f.host.Modified, c.notifies) << std::hex << c.from << " -> " << c.to;
    EXPECT_EQ(flags, c.notifies ? std::vector<TChangedFlag>{chgFormat} : std::vector<TChangedFlag>{})
        << std::hex << c.from << " -> " << c.to;
  }
}

TEST(Curves, ForwardChangesAndForgetDestroyedChannels) {
  Host host;
  auto *x = new TChannel(nullptr);
  TChannel y(nullptr);
  std::vector<std::pair<TObject *, TChangedFlag>> seen;
  {
    TCurves list;
    list.OnChange = TChangedEvent([&](TObject *s, TChangedFlag fl) { seen.push_back({s, fl}); });
    auto *c = new TCurve(&host, x, &y);
    list.Add(c);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<TObject *, TChangedFlag>{&list, chgFormat}));
    seen.clear();
    y.SetValues(0, 1);  // an append reaches the list as the curve's
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<TObject *, TChangedFlag>{c, chgAppend}));
    seen.clear();
    delete x;  // the curve loses its X axis and says so
    EXPECT_EQ(c->XAxis(), nullptr);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::pair<TObject *, TChangedFlag>{c, chgFormat}));
    seen.clear();
    // Clearing frees the curves without their destroy notices.
    list.Clear();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<TObject *, TChangedFlag>{&list, chgFormat}));
    seen.clear();
    y.SetValues(1, 1);  // the freed curve no longer listens
    EXPECT_TRUE(seen.empty());
    list.Add(new TCurve(&host, nullptr, &y));
    seen.clear();
    list.OnChange.Clear();
  }
  y.SetValues(2, 1);
  EXPECT_TRUE(seen.empty());
}

TEST(CurveProperties, ChangesMarkTheDiagramModified) {
  struct Case {
    const char *what;
    std::function<void(TCurve &)> change;
    bool modified, notifies;
  } cases[] = {
      {"visible", [](TCurve &c) { c.SetVisible(false); }, true, true},
      {"same visible", [](TCurve &c) { c.SetVisible(true); }, false, false},
      {"auto bar width", [](TCurve &c) { c.SetAutoBarWidth(true); }, true, true},
      {"bar width", [](TCurve &c) { c.SetDefaultBarWidth(2.5); }, true, true},
      {"same bar width", [](TCurve &c) { c.SetDefaultBarWidth(1); }, false, false},
      // The pen tells the diagram through its channel; the curve says nothing.
      {"line width", [](TCurve &c) { c.SetLineWidth(3); }, true, false},
      {"same line width", [](TCurve &c) { c.SetLineWidth(1); }, false, false},
  };
  for (const Case &k : cases) {
    Fixture f({0}, {0});
    f.host.Modified = false;
    int events = 0;
    f.curve->OnChange = TChangedEvent([&](TObject *, TChangedFlag fl) { events += fl == chgFormat && f.y.Pen()->Width() == 1; });
    k.change(*f.curve);
    EXPECT_EQ(f.host.Modified, k.modified) << k.what;
    EXPECT_EQ(events > 0, k.notifies) << k.what;
  }
  // Assign takes the channels and the style of another curve.
  Fixture a({0}, {0}), b({1}, {1});
  b.curve->SetStyle(cstDots | cstBars);
  a.curve->Assign(b.curve.get());
  EXPECT_EQ(a.curve->XAxis(), &b.x);
  EXPECT_EQ(a.curve->YAxis(), &b.y);
  EXPECT_EQ(a.curve->Style(), cstDots | cstBars);
  // The old channels no longer reach the curve.
  int events = 0;
  a.curve->OnChange = TChangedEvent([&](TObject *, TChangedFlag) { ++events; });
  a.y.SetValues(1, 5);
  EXPECT_EQ(events, 0);
  b.y.SetValues(1, 5);
  EXPECT_EQ(events, 1);
}
