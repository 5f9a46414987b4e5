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

#include <array>
#include <cmath>
#include <limits>
#include <map>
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
  // The curve painted on a white image.
  QImage Painted(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas c;
    c.SetImage(&img);
    curve->Paint(&c, false);
    c.Release();
    return img;
  }
  // The reference: a white image with the chain drawn the plain way in the
  // series' pen.
  QImage Chain(int w, int h, const std::vector<TPoint> &pts) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    TCanvas c;
    c.SetImage(&img);
    c.SetPen(y.Pen());
    c.Polyline(pts);
    c.Release();
    return img;
  }
};

int DifferingPixels(const QImage &a, const QImage &b) {
  int differ = 0;
  for (int yy = 0; yy < a.height(); ++yy)
    for (int xx = 0; xx < a.width(); ++xx) differ += a.pixel(xx, yy) != b.pixel(xx, yy);
  return differ;
}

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
    const QImage a = p.Painted(400, 600);
    QImage b(400, 600, QImage::Format_RGB32);
    b.fill(Qt::white);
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
    EXPECT_EQ(DifferingPixels(a, b), 0) << std::hex << style;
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

namespace {

// The markers as each one is drawn on its own.
void ReferenceMarker(TCanvas &c, int kind, int b, int x, int y) {
  switch (kind) {
    case 0: {
      TPoint q[5] = {{x - b, y - b}, {x + b, y - b}, {x + b, y + b}, {x - b, y + b}, {x - b, y - b}};
      c.Polyline(q, 5);
      break;
    }
    case 1: {
      TPoint q[4] = {{x - 3 * b / 2, y + 6 * b / 7}, {x + 3 * b / 2, y + 6 * b / 7}, {x, y - 7 * b / 4},
                     {x - 3 * b / 2, y + 6 * b / 7}};
      c.Polyline(q, 4);
      break;
    }
    case 2: {
      TBrushStyle old = c.Brush()->Style();
      c.Brush()->SetStyle(bsClear);
      c.Ellipse(x - b, y - b, x + b + 1, y + b + 1);
      c.Brush()->SetStyle(old);
      break;
    }
    default: {
      const int d = 7 * b / 5;
      TPoint q[5] = {{x - d, y}, {x, y - d}, {x + d, y}, {x, y + d}, {x - d, y}};
      c.Polyline(q, 5);
    }
  }
}

}  // namespace

TEST(CurvePaint, MarkersDrawnInOneGoKeepThePictureOfDrawingEachOne) {
  // Dense points over an image they partly leave, clipped, with a gap that
  // changes the series colour: the curve against every point drawn the
  // plain way in order (spectral line, dot, markers).
  struct Case {
    const char *what;
    TCurveStyle style;
    TColor pen;
    TPenMode mode;
    int width;
    TPenStyle penStyle;
  } cases[] = {
      {"squares", cstSquares, clBlack, pmCopy, 1, psSolid},
      {"triangles and circles", cstTriangles | cstCircles, clBlack, pmCopy, 1, psSolid},
      {"diamonds, wide pen", cstDiamonds, clBlack, pmCopy, 3, psSolid},
      {"squares, dashed pen", cstSquares, clBlack, pmCopy, 1, psDash},
      {"automatic marks across the gap", cstAutoMarks | cstDots, clRed, pmCopy, 1, psSolid},
      {"spectral lines under circles", cstCircles | cstRainbow, clBlack, pmCopy, 1, psSolid},
      {"squares in XOR", cstSquares, clBlack, pmXor, 1, psSolid},
      {"dots in a mode that is not idempotent", cstDots, clRed, pmMaskPenNot, 1, psSolid},
  };
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> ry(-20, 220);
  std::vector<double> xs, ys;
  for (int i = 0; i < 3000; ++i) {
    // Near 100 points per pixel column from 395 nm to 410 nm; row 1500 is a gap.
    xs.push_back(i == 1500 ? NaN : 395 + i * 0.005);
    ys.push_back(std::round(ry(rng) / 4) * 4);  // many points on the same pixel
  }
  for (const Case &c : cases) {
    Plot p(xs, ys, c.style, c.pen, 20, -395 * 20 - 10);
    p.x.SetUnits("nm");
    p.curve->SetTransforms(-395 * 20 - 10, 20, 200, -1);
    p.y.Pen()->SetMode(c.mode);
    p.y.Pen()->SetWidth(c.width);
    p.y.Pen()->SetStyle(c.penStyle);
    QImage a(300, 200, QImage::Format_RGB32), b(300, 200, QImage::Format_RGB32);
    a.fill(QColor(250, 240, 200));
    b.fill(QColor(250, 240, 200));
    const TRect clip(12, 9, 290, 188);
    TCanvas ca;
    ca.SetImage(&a);
    ca.SetClipRect(clip);
    p.curve->Paint(&ca, false);
    ca.Release();

    TCanvas cb;
    cb.SetImage(&b);
    cb.SetClipRect(clip);
    cb.SetPen(p.y.Pen());
    const int s = cb.TextHeight("0") / 4;
    TColor series = c.pen;
    int lastColumn = -100000;
    for (size_t i = 0; i < xs.size(); ++i) {
      if (std::isnan(xs[i])) {
        series = ChannelPalette[(PaletteIndex(series) + 1) % 8];
        cb.Pen()->SetColor(series);
        continue;
      }
      TPoint q;
      p.curve->ValueToPoint(xs[i], ys[i], q);
      if ((c.style & cstRainbow) && xs[i] >= 400 && q.X != lastColumn) {
        cb.Pen()->SetColor(WavelengthColor(xs[i]));
        cb.MoveTo(q.X, p.curve->YToPixel(0));
        cb.LineTo(q.X, q.Y);
        cb.Pen()->SetColor(series);
      }
      lastColumn = q.X;
      if (c.style & cstDots) {
        cb.MoveTo(q.X, q.Y);
        cb.LineTo(q.X + 1, q.Y);
      }
      for (int k = 0; k < 4; ++k)
        if (c.style & (cstSquares << k)) ReferenceMarker(cb, k, s, q.X, q.Y);
      if (c.style & cstAutoMarks) ReferenceMarker(cb, PaletteIndex(series) % 4, s, q.X, q.Y);
    }
    cb.Release();
    EXPECT_EQ(DifferingPixels(a, b), 0) << c.what;
  }
}

TEST(CurvePaint, SincOverDenseDataKeepsThePicture) {
  // 30 rows 10 pixels apart, then 3000 rows ten to a pixel column: the
  // curve against every interpolated point drawn, pixel for pixel (the
  // overshoot between the rows of one column shows too).
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 30);
  std::vector<double> xs, ys;
  for (int i = 0; i < 30; ++i) xs.push_back(i);
  for (int i = 0; i < 3000; ++i) xs.push_back(30 + i * 0.01);
  for (size_t i = 0; i < xs.size(); ++i) ys.push_back(250 + 100 * std::sin(xs[i] * 0.2) + noise(rng));
  Plot p(xs, ys, cstLines | cstSinc);
  const QImage a = p.Painted(700, 600);

  // Every sub-point of every segment.
  const int n = static_cast<int>(xs.size());
  std::vector<TPoint> pts;
  for (int i = 0; i < n; ++i) {
    TPoint q;
    p.curve->ValueToPoint(xs[i], ys[i], q);
    if (i == 0) {
      pts.push_back(TPoint(q.X + 1, q.Y));
      pts.push_back(q);
      continue;
    }
    const int w = std::min(std::min(50, i), n - 1 - i);
    for (int k = 1; k <= 10; ++k) {
      double s = 0;
      for (int j = i - w; j <= i + w; ++j) {
        const double t = k / 10.0 - (j - i + 1);
        s += ys[j] * (std::fabs(t) <= 0.001 ? 1.0 : std::sin(M_PI * t) / (M_PI * t));
      }
      TPoint r = q;
      if (k < 10) p.curve->ValueToPoint(xs[i] - (xs[i] - xs[i - 1]) * (1 - k / 10.0), s, r);
      pts.push_back(r);
    }
  }
  EXPECT_EQ(DifferingPixels(a, p.Chain(700, 600, pts)), 0);
}

TEST(CurvePaint, AkimaOverDenseDataKeepsThePicture) {
  // 40 rows 8 pixels apart, then 4000 rows ten to a pixel column with
  // steep noise: the curve against every Akima sub-point drawn.
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0, 40);
  std::vector<double> xs, ys;
  for (int i = 0; i < 40; ++i) xs.push_back(i * 0.8);
  for (int i = 0; i < 4000; ++i) xs.push_back(32 + i * 0.01);
  for (size_t i = 0; i < xs.size(); ++i) ys.push_back(250 + 100 * std::sin(xs[i] * 0.3) + noise(rng));
  Plot p(xs, ys, cstLines | cstAkima);
  const QImage a = p.Painted(800, 600);

  const int n = static_cast<int>(xs.size());
  std::vector<QPointF> q(n);
  for (int i = 0; i < n; ++i) {
    TPoint t;
    p.curve->ValueToPoint(xs[i], ys[i], t);
    q[i] = QPointF(t.X, t.Y);
  }
  std::vector<TPoint> pts{TPoint(int(q[0].x()) + 1, int(q[0].y())), TPoint(int(q[0].x()), int(q[0].y()))};
  for (int i = 1; i < n; ++i) {
    const TPoint end(int(q[i].x()), int(q[i].y()));
    const int before = std::min(2, i - 1), after = std::min(2, n - 1 - i);
    if ((before == 0 && after <= 1) || (before == 1 && after == 0)) {
      pts.push_back(end);
      continue;
    }
    QPointF Q[6];
    for (int k = 0; k < 6; ++k)
      if (i - 3 + k >= 0 && i - 3 + k < n) Q[k] = q[i - 3 + k];
    if (before < 2) {
      if (before < 1) Q[1] = 3 * Q[2] - 3 * Q[3] + Q[4];
      Q[0] = 3 * Q[1] - 3 * Q[2] + Q[3];
    }
    if (after < 2) {
      if (after < 1) Q[4] = 3 * Q[3] - 3 * Q[2] + Q[1];
      Q[5] = 3 * Q[4] - 3 * Q[3] + Q[2];
    }
    auto cubic = [&](auto coord) {
      double d[5];
      for (int k = 0; k < 5; ++k) d[k] = coord(Q[k + 1]) - coord(Q[k]);
      double w1 = std::fabs(d[3] - d[2]), w2 = std::fabs(d[1] - d[0]);
      double t3 = w1 + w2 == 0 ? (d[1] + d[2]) / 2 : (w1 * d[1] + w2 * d[2]) / (w1 + w2);
      double v1 = std::fabs(d[4] - d[3]), v2 = std::fabs(d[2] - d[1]);
      double t4 = v1 + v2 == 0 ? (d[2] + d[3]) / 2 : (v1 * d[2] + v2 * d[3]) / (v1 + v2);
      const double q3 = coord(Q[2]), q4 = coord(Q[3]);
      return std::array<double, 4>{q3, t3, 3 * (q4 - q3) - 2 * t3 - t4, t3 + t4 - 2 * (q4 - q3)};
    };
    const auto cx = cubic([](QPointF v) { return v.x(); }), cy = cubic([](QPointF v) { return v.y(); });
    auto at = [](const std::array<double, 4> &c, double t) {
      return static_cast<int>(Round(std::clamp(((c[3] * t + c[2]) * t + c[1]) * t + c[0], -32000.0, 32000.0)));
    };
    const double h = std::min(10 / (std::fabs(Q[3].x() - Q[2].x()) + 1), 10 / (std::fabs(Q[3].y() - Q[2].y()) + 1));
    for (int k = 1; k * h < 1; ++k) pts.push_back(TPoint(at(cx, k * h), at(cy, k * h)));
    pts.push_back(end);
  }
  EXPECT_EQ(DifferingPixels(a, p.Chain(800, 600, pts)), 0);
}
