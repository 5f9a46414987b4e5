// Curve painting through a recording canvas: series colours after gaps,
// line runs and the gap rules, spectral colours, Akima and sinc segments,
// bars and markers; and that thinning dense data keeps the picture.
#include "GuiTestEnv.h"
#include "RecordingCanvas.h"

#include "Curves.h"
#include "Formatting.h"
#include "Graphics.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct Host : TCurveHost {
  int ScrollX() const override { return 0; }
  int ScrollY() const override { return 0; }
  TChannel *PolarChannel() const override { return nullptr; }
  bool PolarMathDirection() const override { return true; }
  TChannel *XScaleChannel() const override { return X; }
  TChannel *YScaleChannel() const override { return nullptr; }
  void SetModified(bool) override {}
  int LineWidth() const override { return 1; }
  TCurveStyle Style() const override { return cstLines; }
  bool AutoBarWidth() const override { return false; }
  double DefaultBarWidth() const override { return 1; }
  TChannel *X = nullptr;
};

// A curve with X pixel = XF * X + XO and Y pixel = 500 - Y.
struct Plot {
  Host host;
  TChannel x{nullptr}, y{nullptr};
  std::unique_ptr<TCurve> curve;
  RecordingCanvas rec;
  Plot(const std::vector<double> &xs, const std::vector<double> &ys, TCurveStyle style, TColor pen = clBlack,
       double xf = 10, double xo = 0) {
    host.X = &x;
    x.SetMin(0);
    x.SetMax(100);
    for (size_t i = 0; i < ys.size(); ++i) {
      if (i < xs.size() && !std::isnan(xs[i])) {
        x.SetValues(static_cast<int>(i), xs[i]);
      } else {
        x.SetValues(static_cast<int>(i), 0);
        x.SetValid(static_cast<int>(i), false);
      }
      if (!std::isnan(ys[i])) {
        y.SetValues(static_cast<int>(i), ys[i]);
      } else {
        y.SetValues(static_cast<int>(i), 0);
        y.SetValid(static_cast<int>(i), false);
      }
    }
    y.Pen()->SetColor(pen);
    curve = std::make_unique<TCurve>(&host, &x, &y);
    curve->SetStyle(style);
    curve->SetTransforms(xo, xf, 500, -1);
  }
  std::vector<RecordedOp> &Paint() {
    curve->Paint(&rec.canvas, false);
    return rec.Ops();
  }
};

std::vector<const RecordedOp *> OfKind(const std::vector<RecordedOp> &ops, RecordedOp::Kind k) {
  std::vector<const RecordedOp *> v;
  for (const RecordedOp &o : ops)
    if (o.kind == k) v.push_back(&o);
  return v;
}

bool Contains(const std::vector<TPoint> &v, TPoint p) { return std::find(v.begin(), v.end(), p) != v.end(); }

}  // namespace

TEST(CurvePaint, TheSeriesColourAdvancesAfterEveryGapInX) {
  struct Case {
    TColor pen;
    std::vector<TColor> runs;
  } cases[] = {
      {clRed, {clRed, clBlue}},
      {clMaroon, {clMaroon, clBlack}},
      {clGreen, {clGreen, clGreen}},  // no palette colour: never changes
  };
  for (const Case &c : cases) {
    Plot p({0, 1, 2, 3, 4, NaN, NaN, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, cstLines, c.pen);
    auto lines = OfKind(p.Paint(), RecordedOp::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->pen, c.runs[0]);
    EXPECT_EQ(lines[1]->pen, c.runs[1]);
    // Rows 0-4 in the first run, rows 7 on in the second.
    EXPECT_TRUE(Contains(lines[0]->points, TPoint(40, 499)));
    EXPECT_FALSE(Contains(lines[0]->points, TPoint(70, 499)));
    EXPECT_TRUE(Contains(lines[1]->points, TPoint(70, 499)));
    EXPECT_TRUE(Contains(lines[1]->points, TPoint(90, 499)));
    // The channel keeps its own pen colour.
    EXPECT_EQ(p.y.Pen()->Color(), c.pen);
  }
}

TEST(CurvePaint, GapRulesSplitLineRuns) {
  struct Case {
    const char *what;
    TCurveStyle style;
    std::vector<double> xs;
    size_t runs;
  } cases[] = {
      {"lines", cstLines, {0, 1, 2, 3}, 1},
      {"rising with PGaps: single pixels", cstLines | cstPGaps, {0, 1, 2, 3}, 4},
      {"falling with PGaps: one line", cstLines | cstPGaps, {3, 2, 1, 0}, 1},
      {"falling with NGaps: single pixels", cstLines | cstNGaps, {3, 2, 1, 0}, 4},
      {"a turn with NGaps", cstLines | cstNGaps, {0, 1, 2, 1, 0}, 3},
      {"a row without Y keeps the run", cstLines, {0, 1, 2, 3}, 1},
  };
  for (const Case &c : cases) {
    std::vector<double> ys(c.xs.size(), 5);
    if (std::string(c.what).find("without Y") != std::string::npos) ys[2] = NaN;
    Plot p(c.xs, ys, c.style);
    auto lines = OfKind(p.Paint(), RecordedOp::Polyline);
    EXPECT_EQ(lines.size(), c.runs) << c.what;
    // A run starts with a single pixel beside its first point.
    if (!lines.empty()) {
      ASSERT_GE(lines[0]->points.size(), 2u) << c.what;
      TPoint first(static_cast<int>(c.xs[0] * 10), 495);
      EXPECT_EQ(lines[0]->points[0], TPoint(first.X + 1, first.Y)) << c.what;
      EXPECT_EQ(lines[0]->points[1], first) << c.what;
    }
  }
}

TEST(CurvePaint, RainbowColoursOverNanometres) {
  // One pixel per 1/2 nm from 400 nm on; every point well apart.
  struct Case {
    double nm;
    TColor color;  // clNone: no line
  } cases[] = {
      {475, RGB(0, 0, 255)}, {530, RGB(0, 220, 0)}, {800, RGB(0, 0, 0)}, {437.5, RGB(0, 0, 128)},
      {615, RGB(220, 110, 0)}, {399.9, clNone}, {800.1, clNone},
  };
  for (const Case &c : cases) {
    for (const char *units : {"nm", "NM"}) {
      Plot p({c.nm}, {50}, cstRainbow, clBlack, 2, -800);
      p.x.SetUnits(units);
      auto lines = OfKind(p.Paint(), RecordedOp::Line);
      const bool expected = c.color != clNone && std::string(units) == "nm";
      ASSERT_EQ(lines.size(), expected ? 1u : 0u) << c.nm << " " << units;
      if (!expected) continue;
      int px = static_cast<int>(Round(2 * c.nm - 800));
      EXPECT_EQ(lines[0]->pen, c.color) << c.nm;
      // From value 0 up to the point.
      EXPECT_EQ(lines[0]->points[0], TPoint(px, 500)) << c.nm;
      EXPECT_EQ(lines[0]->points[1], TPoint(px, 450)) << c.nm;
    }
  }
  // A rainbow line only where the curve moves to another pixel column.
  Plot p({500, 500.1, 500.2, 510}, {50, 60, 70, 80}, cstRainbow, clBlack, 2, -800);
  p.x.SetUnits("nm");
  EXPECT_EQ(OfKind(p.Paint(), RecordedOp::Line).size(), 2u);
}

TEST(CurvePaint, AkimaPassesThroughItsEndPoints) {
  // One point before and one after the middle segment: the outer ones are
  // extrapolated and the curve still runs exactly through rows 1 and 2.
  Plot p({0, 10, 20, 30}, {0, 50, 20, 80}, cstLines | cstAkima);
  auto lines = OfKind(p.Paint(), RecordedOp::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  const auto &pts = lines[0]->points;
  auto at = [&](TPoint q) { return std::find(pts.begin(), pts.end(), q) - pts.begin(); };
  const auto i1 = at(TPoint(100, 450)), i2 = at(TPoint(200, 480)), i3 = at(TPoint(300, 420));
  ASSERT_LT(i1, static_cast<long>(pts.size()));
  ASSERT_LT(i2, static_cast<long>(pts.size()));
  ASSERT_LT(i3, static_cast<long>(pts.size()));
  // Sub-segments about every 10 pixels: the step h = 10 / (100 + 1) gives
  // the parameters h, 2h, ... 10h below 1, then the end point.
  EXPECT_EQ(i2 - i1, 11);
  for (auto k = i1 + 1; k < i2; ++k) {
    EXPECT_GT(pts[k].X, 100);
    EXPECT_LT(pts[k].X, 200);
  }
  // While measuring the same data are drawn as straight lines.
  Plot m({0, 10, 20, 30}, {0, 50, 20, 80}, cstLines | cstAkima | cstMeasurement);
  auto straight = OfKind(m.Paint(), RecordedOp::Polyline);
  ASSERT_EQ(straight.size(), 1u);
  EXPECT_EQ(straight[0]->points,
            (std::vector<TPoint>{{1, 500}, {0, 500}, {100, 450}, {200, 480}, {300, 420}}));
}

TEST(CurvePaint, SincOnTheLastRowOfARunUsesOnlyThatRow) {
  Plot p({0, 10, 20, 30, 40}, {100, 100, 100, 100, 100}, cstLines | cstSinc);
  auto lines = OfKind(p.Paint(), RecordedOp::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  const auto &pts = lines[0]->points;
  ASSERT_GE(pts.size(), 10u);
  // The last ten points: k = 1..10 between rows 3 and 4.
  for (int k = 1; k <= 10; ++k) {
    const TPoint q = pts[pts.size() - 10 + (k - 1)];
    const double t = k / 10.0 - 1;
    const double s = std::fabs(t) <= 0.001 ? 100 : 100 * std::sin(M_PI * t) / (M_PI * t);
    EXPECT_EQ(q.X, static_cast<int>(Round(300 + 10 * k))) << k;
    EXPECT_EQ(q.Y, static_cast<int>(Round(500 - s))) << k;
    if (k < 10) {
      EXPECT_GT(q.Y, 400) << k;  // below Y(4)
    }
  }
  EXPECT_EQ(pts.back(), TPoint(400, 400));
}

TEST(CurvePaint, BarsAreDrawnInTheFirstPassWithoutARepaint) {
  struct Case {
    TColor pen;
    RecordedOp::Kind kind;
  } cases[] = {{clBlack, RecordedOp::Polygon}, {clRed, RecordedOp::Polyline}};
  for (const Case &c : cases) {
    Plot p({0, 2, 3, 7}, {10, 20, 30, 40}, cstBars | cstLines, c.pen, 11, 100);
    p.curve->SetAutoBarWidth(true);
    int changes = 0;
    p.curve->OnChange = TChangedEvent([&](TObject *, TChangedFlag) { ++changes; });
    auto bars = OfKind(p.Paint(), c.kind);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_DOUBLE_EQ(p.curve->BarWidth(), 1);
    // 10/11 of the smallest step (1) wide: 10 pixels at 11 pixels per unit.
    for (size_t i = 0; i < bars.size(); ++i) {
      int lo = 100000, hi = -100000;
      for (TPoint q : bars[i]->points) lo = std::min(lo, q.X), hi = std::max(hi, q.X);
      EXPECT_EQ(hi - lo, 10) << i;
      EXPECT_EQ(bars[i]->pen, c.pen);
      if (c.kind == RecordedOp::Polygon) {
        EXPECT_EQ(bars[i]->brush, clBlack);
      }
    }
    // Bars leave no connecting line.
    EXPECT_EQ(OfKind(p.rec.Ops(), RecordedOp::Line).size(), 0u);
    EXPECT_FALSE(p.curve->BarWidthChanges());
    // A closer point changes the width wanted.
    p.x.SetValues(4, 7.5);
    p.y.SetValues(4, 10);
    EXPECT_TRUE(p.curve->BarWidthChanges());
  }
}

TEST(CurvePaint, AutoMarksFollowTheSeriesColour) {
  struct Case {
    TColor pen;
    RecordedOp::Kind kind;
    size_t points;
  } cases[] = {
      {clBlack, RecordedOp::Polyline, 5},  // square
      {clRed, RecordedOp::Polyline, 4},    // triangle
      {clBlue, RecordedOp::Ellipse, 2},    // circle
      {clPurple, RecordedOp::Polyline, 5}, // diamond
  };
  for (const Case &c : cases) {
    Plot p({1}, {1}, cstAutoMarks, c.pen);
    auto ops = OfKind(p.Paint(), c.kind);
    ASSERT_EQ(ops.size(), 1u) << c.pen;
    EXPECT_EQ(ops[0]->points.size(), c.points) << c.pen;
    EXPECT_EQ(ops[0]->pen, c.pen);
  }
  Plot green({1}, {1}, cstAutoMarks, clGreen);
  EXPECT_TRUE(green.Paint().empty());
}

TEST(CurvePaint, ThinningDenseDataKeepsThePicture) {
  // 20000 noisy points over 200 columns, drawn by the curve and by every
  // point drawn the plain way: the same pixels.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 40);
  std::vector<double> xs, ys;
  for (int i = 0; i < 20000; ++i) {
    xs.push_back(i * 0.01);
    ys.push_back(200 + 100 * std::sin(i * 0.001) + noise(rng));
  }
  for (TCurveStyle style : {cstLines, cstDots, cstLines | cstSquares, cstBars}) {
    Plot p(xs, ys, style);
    p.curve->SetDefaultBarWidth(0.01);
    QImage a(400, 600, QImage::Format_RGB32), b(400, 600, QImage::Format_RGB32);
    a.fill(Qt::white);
    b.fill(Qt::white);
    TCanvas ca;
    ca.SetImage(&a);
    p.curve->Paint(&ca, false);
    ca.Release();
    // The reference: every point drawn the plain way.
    TCanvas cb;
    cb.SetImage(&b);
    cb.SetPen(p.y.Pen());
    std::vector<TPoint> pts;
    for (size_t i = 0; i < xs.size(); ++i) {
      TPoint q;
      p.curve->ValueToPoint(xs[i], ys[i], q);
      pts.push_back(q);
      if (style & cstDots) {
        cb.MoveTo(q.X, q.Y);
        cb.LineTo(q.X + 1, q.Y);
      }
      if (style & cstBars) {
        // Ten bars share each pixel column here (0.01 units, 10 pixels each).
        TPoint c[4];
        p.curve->ValueToPoint(xs[i] - 0.005 * 10 / 11, 0, c[0]);
        p.curve->ValueToPoint(xs[i] - 0.005 * 10 / 11, ys[i], c[1]);
        p.curve->ValueToPoint(xs[i] + 0.005 * 10 / 11, ys[i], c[2]);
        p.curve->ValueToPoint(xs[i] + 0.005 * 10 / 11, 0, c[3]);
        cb.Brush()->SetColor(clBlack);
        cb.Polygon(c, 4);
      }
      if (style & cstSquares) {
        int s = cb.TextHeight("0") / 4;
        TPoint sq[5] = {{q.X - s, q.Y - s}, {q.X + s, q.Y - s}, {q.X + s, q.Y + s}, {q.X - s, q.Y + s}, {q.X - s, q.Y - s}};
        cb.Polyline(sq, 5);
      }
    }
    if (style & cstLines) {
      pts.insert(pts.begin(), TPoint(pts[0].X + 1, pts[0].Y));
      cb.Polyline(pts);
    }
    cb.Release();
    int differ = 0;
    for (int yy = 0; yy < a.height(); ++yy)
      for (int xx = 0; xx < a.width(); ++xx) differ += a.pixel(xx, yy) != b.pixel(xx, yy);
    EXPECT_EQ(differ, 0) << std::hex << style;
  }
}

TEST(CurvePaint, HighlightShowsARangeInAquaAndTakesItAway) {
  // Rows 0-2, a gap at row 3, rows 4-9: the second run is blue for a red pen.
  Plot p({0, 1, 2, NaN, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, cstLines, clRed);
  p.curve->HighlightRange(&p.rec.canvas, 7, 1);  // any order
  auto lit = OfKind(p.rec.Ops(), RecordedOp::Polyline);
  ASSERT_EQ(lit.size(), 2u);  // the gap still splits the line
  for (auto *op : lit) EXPECT_EQ(op->pen, clAqua);
  EXPECT_TRUE(Contains(lit[0]->points, TPoint(10, 499)));
  EXPECT_TRUE(Contains(lit[1]->points, TPoint(70, 499)));
  EXPECT_FALSE(Contains(lit[1]->points, TPoint(80, 499)));
  EXPECT_TRUE(p.curve->HighlightShown());
  p.rec.Ops().clear();
  // A new range: the old one is drawn back in its series colours first.
  p.curve->HighlightRange(&p.rec.canvas, 5, 6);
  auto again = OfKind(p.rec.Ops(), RecordedOp::Polyline);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0]->pen, clRed);
  EXPECT_EQ(again[1]->pen, clBlue);
  EXPECT_EQ(again[2]->pen, clAqua);
  p.rec.Ops().clear();
  // A negative index only takes the highlight away.
  p.curve->HighlightRange(&p.rec.canvas, -1, -1);
  auto gone = OfKind(p.rec.Ops(), RecordedOp::Polyline);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]->pen, clBlue);
  EXPECT_FALSE(p.curve->HighlightShown());
  // The paint state of the curve is untouched by highlighting.
  EXPECT_EQ(p.curve->PaintedIndex(), TCurve::NothingPainted);
}

TEST(CurvePaint, SincInsideARunUsesASymmetricWindow) {
  // 40 rows; the segment ending at row 10 has 10 rows before it and many
  // after, so the window is rows 0..20.
  std::vector<double> xs, ys;
  for (int i = 0; i < 40; ++i) {
    xs.push_back(i * 10);
    ys.push_back(100 + (i * 37 % 23) * 5);
  }
  Plot p(xs, ys, cstLines | cstSinc, clBlack, 1, 0);
  auto lines = OfKind(p.Paint(), RecordedOp::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  const auto &pts = lines[0]->points;
  auto end = std::find(pts.begin(), pts.end(), TPoint(100, static_cast<int>(500 - ys[10])));
  ASSERT_NE(end, pts.end());
  ASSERT_GE(end - pts.begin(), 9);
  for (int k = 1; k <= 9; ++k) {
    double s = 0;
    for (int j = 0; j <= 20; ++j) {
      double t = k / 10.0 - (j - 10 + 1);
      s += std::fabs(t) <= 0.001 ? ys[j] : ys[j] * std::sin(M_PI * t) / (M_PI * t);
    }
    const TPoint q = *(end - 10 + k);
    EXPECT_EQ(q.X, 90 + k) << k;
    EXPECT_EQ(q.Y, static_cast<int>(Round(500 - s))) << k;
  }
}
