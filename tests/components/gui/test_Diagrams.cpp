// The diagram: transforms of its curves (cartesian, polar, an empty
// range), incremental paints of appended values, the selection marker,
// the grid, the width factor of large-text canvases, zoom, the scroll-bar
// fitting and the refused zoom rectangle.
#include "GuiTestEnv.h"
#include "RecordingCanvas.h"

#include "Channels.h"
#include "Diagrams.h"
#include "Scales.h"

#include <cmath>
#include <limits>

namespace {

class TestDiagram : public TDiagram {
public:
  using TDiagram::TDiagram;
  int Beeps = 0;
  int FullPaints = 0;
  // Brings the picture up to date as a paint event would.
  void Settle() {
    for (int i = 0; i < 6; ++i) SurfaceImage();
  }

protected:
  void Beep() override { ++Beeps; }
  void Paint() override {
    ++FullPaints;
    TDiagram::Paint();
  }
};

struct Plotted {
  TChannel x{nullptr}, y{nullptr};
  TScale xs{nullptr}, ys{nullptr};
  TestDiagram d{nullptr};
  TCurve *curve = nullptr;
  Plotted(int w, int h, double ymin = 0, double ymax = 10) {
    x.SetMin(0);
    x.SetMax(100);
    y.SetMin(ymin);
    y.SetMax(ymax);
    xs.SetKind(sclBottom);
    xs.SetBounds(0, 0, w, 40);
    ys.SetKind(sclLeft);
    ys.SetBounds(0, 0, 40, h);
    xs.SetChannel(&x);
    ys.SetChannel(&y);
    d.SetBounds(0, 0, w, h);
    d.SetXScale(&xs);
    d.SetYScale(&ys);
    curve = new TCurve(&d, &x, &y);
    d.Curves()->Add(curve);
  }
  TPoint At(double X, double Y) {
    TPoint p;
    curve->ValueToPoint(X, Y, p);
    return p;
  }
};

}  // namespace

TEST(DiagramTransforms, CartesianPolarAndEmptyRanges) {
  {
    Plotted s(101, 101);
    EXPECT_EQ(s.At(0, 10), TPoint(0, 0));
    EXPECT_EQ(s.At(100, 0), TPoint(100, 100));
    EXPECT_EQ(s.At(50, 5), TPoint(50, 50));
  }
  struct Case {
    bool math;
    double angle;
  } cases[] = {{true, 90}, {false, 0}};
  for (const Case &c : cases) {
    Plotted s(101, 101);
    TChannel polar(nullptr);
    s.d.SetPolarMathDirection(c.math);
    s.d.SetPolarChannel(&polar);
    // Radius Ymax at the given angle: the top centre of the plot.
    EXPECT_EQ(s.At(c.angle, 10), TPoint(50, 0)) << c.math;
    EXPECT_EQ(s.At(c.angle, 0), TPoint(50, 50)) << c.math;  // the pole in the middle
    EXPECT_TRUE(s.xs.Polar());
    s.d.SetPolarChannel(nullptr);
    EXPECT_FALSE(s.xs.Polar());
  }
  // Min = Max: no Y factor, every point on row 0.
  Plotted s(101, 101, 5, 5);
  EXPECT_EQ(s.curve->YFactor(), 0);
  EXPECT_EQ(s.At(50, 5).Y, 0);
  EXPECT_EQ(s.At(50, 99).Y, 0);
}

TEST(DiagramTransforms, NoXScaleNoTransformAndNoGrid) {
  TChannel y(nullptr);
  TScale ys(nullptr);
  ys.SetKind(sclLeft);
  ys.SetBounds(0, 0, 40, 100);
  ys.SetChannel(&y);
  TestDiagram d(nullptr);
  d.SetBounds(0, 0, 100, 100);
  d.SetYScale(&ys);
  d.SetGrid(true);
  auto *c = new TCurve(&d, &y, &y);
  d.Curves()->Add(c);
  EXPECT_EQ(c->XFactor(), 0);
  EXPECT_EQ(c->YFactor(), 0);
  RecordingCanvas rec;
  d.DrawGrid(&rec.canvas, 100, 100);
  EXPECT_TRUE(rec.Ops().empty());
}

TEST(DiagramPaint, AppendedValuesPaintOnlyTheNewRows) {
  struct Case {
    const char *what;
    TCurveStyle style;
    bool visible;
    bool fullRepaint;
    bool drawn;
  } cases[] = {
      {"measuring lines", cstLines | cstMeasurement, true, false, true},
      {"plain lines", cstLines, true, false, true},
      {"Akima", cstLines | cstAkima, true, true, false},
      {"Akima while measuring", cstLines | cstAkima | cstMeasurement, true, false, true},
      {"invisible", cstLines | cstMeasurement, false, false, false},
  };
  for (const Case &c : cases) {
    Plotted s(200, 150);
    for (int i = 0; i < 5; ++i) {
      s.x.SetValues(i, i * 10);
      s.y.SetValues(i, i);
    }
    s.curve->SetStyle(c.style);
    s.curve->SetVisible(c.visible);
    s.d.Settle();
    const int paints = s.d.FullPaints;
    const int painted = s.curve->PaintedIndex();
    s.x.SetValues(5, 50);
    s.y.SetValues(5, 5);
    EXPECT_EQ(s.curve->PaintedIndex(), c.drawn ? 5 : painted) << c.what;
    s.d.Settle();
    EXPECT_EQ(s.d.FullPaints > paints, c.fullRepaint) << c.what;
  }
}

TEST(DiagramPaint, AChangedBarWidthRepaintsEverything) {
  Plotted s(200, 150);
  s.curve->SetStyle(cstBars | cstMeasurement);
  s.curve->SetAutoBarWidth(true);
  for (int i = 0; i < 4; ++i) {
    s.x.SetValues(i, i * 10);
    s.y.SetValues(i, 5);
  }
  s.d.Settle();
  EXPECT_DOUBLE_EQ(s.curve->BarWidth(), 10);
  int paints = s.d.FullPaints;
  s.x.SetValues(4, 40);  // the same step: only the new bar
  s.y.SetValues(4, 5);
  s.d.Settle();
  EXPECT_EQ(s.d.FullPaints, paints);
  s.x.SetValues(5, 45);  // a smaller step: every bar again
  s.y.SetValues(5, 5);
  s.d.Settle();
  EXPECT_GT(s.d.FullPaints, paints);
  EXPECT_DOUBLE_EQ(s.curve->BarWidth(), 5);
}

TEST(DiagramPaint, LargeTextWidensLinesWithoutTouchingTheChannel) {
  Plotted s(200, 150);
  for (int i = 0; i < 3; ++i) {
    s.x.SetValues(i, i * 10);
    s.y.SetValues(i, i);
  }
  int formats = 0;
  TObject key;
  s.y.RegisterChangedEvent(&key, TChangedEvent([&](TObject *, TChangedFlag f) { formats += f == chgFormat; }));
  RecordingCanvas rec;
  rec.canvas.Font()->SetHeight(-60);
  const int f = rec.canvas.TextHeight("0");
  ASSERT_GE(f, 45);
  s.d.DrawContent(&rec.canvas, true, false);
  auto &ops = rec.Ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().penWidth, static_cast<int>(Round(f / 15.0)));
  EXPECT_EQ(s.y.Pen()->Width(), 1);
  EXPECT_EQ(formats, 0);
  s.y.RegisterChangedEvent(&key, TChangedEvent());
}

TEST(DiagramMarker, OnlyOnValidRowsAndNeverInACopy) {
  Plotted s(200, 150);
  s.x.SetValues(0, 10);
  s.y.SetValues(0, 5);
  s.x.SetValues(2, 20);
  s.y.SetValues(2, 6);
  s.d.Settle();
  s.d.SelectPoint(&s.y, 0);
  EXPECT_EQ(s.d.MarkerCurve(), s.curve);
  EXPECT_TRUE(s.d.MarkerShown());
  // A copy onto another canvas has no marker and leaves the screen's alone.
  RecordingCanvas rec;
  s.d.DrawContent(&rec.canvas, true, false);
  for (const RecordedOp &op : rec.Ops()) EXPECT_NE(op.pen, clAqua);
  EXPECT_TRUE(s.d.MarkerShown());
  // An empty row: the marker goes and none is shown.
  s.d.SelectPoint(&s.y, 1);
  EXPECT_EQ(s.d.MarkerCurve(), nullptr);
  EXPECT_FALSE(s.d.MarkerShown());
  // The ring is drawn inverting: drawing it twice leaves the picture.
  s.d.SelectPoint(&s.y, 2);
  RecordingCanvas ring;
  s.d.DrawSelectionMarker(&ring.canvas, false);
  auto &ops = ring.Ops();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, RecordedOp::Ellipse);
  EXPECT_EQ(ops[0].pen, clAqua);
  EXPECT_EQ(ops[0].mode, QPainter::RasterOp_NotSourceXorDestination);
  TPoint p = s.At(20, 6);
  EXPECT_EQ(ops[0].points[0], TPoint(p.X - 5, p.Y - 5));
}

TEST(DiagramZoom, FractionsAreClampedAndMarkModified) {
  TestDiagram d(nullptr);
  struct Case {
    double v, stored;
  } cases[] = {{1.5, 1}, {-0.2, 0}, {0.4, 0.4}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case &c : cases) {
    d.SetZoomXMax(0.7);
    d.SetModified(false);
    d.SetZoomXMax(c.v);
    EXPECT_EQ(d.Zoom().XMax, c.stored) << c.v;
    EXPECT_EQ(d.Modified(), c.stored != 0.7) << c.v;
    d.SetModified(false);
    d.SetZoomXMax(c.v);  // the same value again
    EXPECT_FALSE(d.Modified()) << c.v;
  }
}

TEST(DiagramZoom, ScrollBarsFitTheVirtualPlot) {
  Plotted s(501, 400);
  int zooms = 0;
  s.d.OnZoom = TNotifyEvent([&](TObject *) { ++zooms; });
  s.d.SetZoom({0.25, 0.5, 0, 1});
  EXPECT_GT(zooms, 0);
  EXPECT_DOUBLE_EQ(s.xs.ZoomMin(), 0.25);
  EXPECT_DOUBLE_EQ(s.xs.ZoomMax(), 0.5);
  EXPECT_TRUE(s.d.FitScrollBars());
  EXPECT_DOUBLE_EQ(s.d.VirtualWidth(), 2000);
  EXPECT_EQ(s.d.HorzScrollBar()->Range(), 2000);
  EXPECT_EQ(s.d.HorzScrollBar()->Position(), 500);
  EXPECT_EQ(s.d.ScrollX(), 500);
  // The scale keeps room for the scroll bar beside it.
  EXPECT_EQ(s.ys.Margin()->Bottom(), s.d.ScrollBarExtent(sbHorizontal));
  EXPECT_GT(s.d.ScrollBarExtent(sbHorizontal), 0);
  // The curve starts at the scrolled-off part: X = 25 lies at the left edge.
  EXPECT_NEAR(s.At(25, 0).X, 0, 1);
  EXPECT_FALSE(s.d.FitScrollBars());
  // Unzoomed again: the range goes and the whole X range is shown.
  s.d.SetZoom({0, 1, 0, 1});
  EXPECT_TRUE(s.d.FitScrollBars());
  EXPECT_EQ(s.d.HorzScrollBar()->Range(), 0);
  EXPECT_EQ(s.d.ScrollX(), 0);
  EXPECT_EQ(s.d.ScrollBarExtent(sbHorizontal), 0);
}

TEST(DiagramZoom, ZoomToRectRefusesTinyWindows) {
  struct Case {
    TRect r;
    bool beeps;
    TZoomRect zoom;
  } cases[] = {
      {Rect(10, 10, 12, 400), true, {0, 1, 0, 1}},  // 0.004 wide: below 500 * 3.125e-5
      {Rect(300, 300, 100, 100), false, {0.2, 0.6, 0.25, 0.75}},
      {Rect(0, 400, 250, 0), false, {0, 0.5, 0, 1}},
  };
  for (const Case &c : cases) {
    Plotted s(500, 400);
    ASSERT_EQ(s.d.ClientWidth(), 500);
    s.d.ZoomToRect(c.r);
    EXPECT_EQ(s.d.Beeps, c.beeps ? 1 : 0);
    TZoomRect z = s.d.Zoom();
    EXPECT_NEAR(z.XMin, c.zoom.XMin, 1e-12);
    EXPECT_NEAR(z.XMax, c.zoom.XMax, 1e-12);
    EXPECT_NEAR(z.YMin, c.zoom.YMin, 1e-12);
    EXPECT_NEAR(z.YMax, c.zoom.YMax, 1e-12);
  }
}

// The scroll bars follow the zoom window when the plot's size settles; the
// window itself stays as set, however often the size changes (a tab shown
// again keeps its zoom).
TEST(DiagramZoom, TheZoomStaysWhileThePlotSizeSettles) {
  const TZoomRect zoom{0.1, 0.3, 0.1, 0.35};
  Plotted s(501, 400);
  s.d.SetZoom(zoom);
  struct Size {
    int w, h;
  } sizes[] = {{501, 400}, {497, 393}, {640, 480}, {503, 411}, {350, 260}, {501, 400}};
  for (int round = 0; round < 3; ++round)
    for (const Size &z : sizes) {
      SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
      s.d.SetBounds(0, 0, z.w, z.h);
      for (int i = 0; i < 3 && s.d.FitScrollBars(); ++i) {
      }
      EXPECT_DOUBLE_EQ(s.d.Zoom().XMin, zoom.XMin);
      EXPECT_DOUBLE_EQ(s.d.Zoom().XMax, zoom.XMax);
      EXPECT_DOUBLE_EQ(s.d.Zoom().YMin, zoom.YMin);
      EXPECT_DOUBLE_EQ(s.d.Zoom().YMax, zoom.YMax);
      EXPECT_DOUBLE_EQ(s.xs.ZoomMin(), zoom.XMin);
      // The scroll offset shows the window's start, to the pixel.
      const double a = (s.d.ClientWidth() - 1) / (zoom.XMax - zoom.XMin);
      EXPECT_NEAR(s.d.ScrollX(), (a - (s.d.ClientWidth() - 1)) * zoom.XMin / (zoom.XMin + 1 - zoom.XMax), 0.5);
      EXPECT_EQ(s.d.ScrollX(), s.d.HorzScrollBar()->Position());
      EXPECT_EQ(s.d.ScrollY(), s.d.VertScrollBar()->Position());
    }
}

TEST(DiagramZoom, ScrollingSlidesTheWindow) {
  Plotted s(400, 301);
  s.d.SetZoom({0, 1, 0.5, 0.75});
  EXPECT_TRUE(s.d.FitScrollBars());
  // 300 rows for a quarter of the range: a virtual height of 1200, the
  // window's top at a quarter of it.
  EXPECT_DOUBLE_EQ(s.d.VirtualHeight(), 1200);
  EXPECT_EQ(s.d.VertScrollBar()->Range(), 1200);
  EXPECT_EQ(s.d.VertScrollBar()->Position(), 300);
  EXPECT_EQ(s.d.ScrollY(), 300);
  EXPECT_DOUBLE_EQ(s.ys.ZoomMax(), s.d.Zoom().YMax);
  // Scrolled to the top: the window keeps its height and ends at 1.
  s.d.SetModified(false);
  s.d.VertScrollBar()->SetPosition(0);
  s.d.VertScrolled();
  EXPECT_NEAR(s.d.Zoom().YMax, 1, 1e-12);
  EXPECT_NEAR(s.d.Zoom().YMax - s.d.Zoom().YMin, 0.25, 1e-12);
  EXPECT_EQ(s.d.ScrollY(), 0);
  EXPECT_DOUBLE_EQ(s.ys.ZoomMin(), s.d.Zoom().YMin);
  // Y = Ymax is at the top row again.
  EXPECT_EQ(s.At(0, 10).Y, 0);
}

TEST(DiagramMapping, ScalePixelsAndValuesAreInverse) {
  struct Case {
    const char *what;
    bool xlog, ylog, polar, math;
    double x, y;
  } cases[] = {
      {"cartesian", false, false, false, true, 30, 4},
      {"log x", true, false, false, true, 30, 4},
      {"log y", false, true, false, true, 30, 4},
      {"polar", false, false, true, true, 60, 8},
      {"polar clockwise", false, false, true, false, 60, 8},
  };
  for (const Case &c : cases) {
    Plotted s(401, 401);
    // A log channel's range is in decades: 10^0 .. 10^2.
    s.x.SetLogScale(c.xlog);
    if (c.xlog) s.x.SetMax(2);
    s.y.SetLogScale(c.ylog);
    if (c.ylog) s.y.SetMax(2);
    TChannel polar(nullptr);
    s.d.SetPolarMathDirection(c.math);
    if (c.polar) s.d.SetPolarChannel(&polar);
    TPoint p;
    s.d.ValueToPixel(c.x, c.y, p);
    double x = 0, y = 0;
    ASSERT_TRUE(s.d.PixelToValue(p, x, y)) << c.what;
    // One pixel's worth of the range.
    EXPECT_NEAR(x, c.x, c.polar ? 1 : std::max(0.5, c.x * 0.02)) << c.what;
    EXPECT_NEAR(y, c.y, std::max(0.1, c.y * 0.02)) << c.what;
  }
  TestDiagram bare(nullptr);
  TPoint p;
  EXPECT_THROW(bare.ValueToPixel(1, 1, p), Exception);
  double x = 5, y = 5;
  EXPECT_FALSE(bare.PixelToValue(p, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(DiagramMarker, GoesWithItsCurve) {
  Plotted s(200, 150);
  s.x.SetValues(0, 10);
  s.y.SetValues(0, 5);
  s.d.Settle();
  s.d.SelectPoint(&s.y, 0);
  ASSERT_EQ(s.d.MarkerCurve(), s.curve);
  s.d.Curves()->SetItems(0, nullptr);  // the curve is freed
  EXPECT_EQ(s.d.MarkerCurve(), nullptr);
  EXPECT_FALSE(s.d.MarkerShown());
  s.d.Settle();
}

TEST(DiagramPaint, ThePictureGoesToAnSvgThroughTheSameCode) {
  Plotted s(200, 150);
  for (int i = 0; i < 5; ++i) {
    s.x.SetValues(i, i * 20);
    s.y.SetValues(i, i * 2);
  }
  s.y.Pen()->SetColor(clRed);
  s.d.Settle();
  s.d.SelectPoint(&s.y, 2);
  TMetafile mf;
  mf.SetWidth(200);
  mf.SetHeight(150);
  {
    TMetafileCanvas mc(&mf);
    s.d.DrawContent(&mc, true, false);
  }
  const QByteArray svg = mf.SvgData();
  ASSERT_FALSE(svg.isEmpty());
  EXPECT_TRUE(svg.contains("#ff0000")) << svg.toStdString();
  EXPECT_FALSE(svg.contains("#00ffff"));  // no selection marker in a picture
  EXPECT_TRUE(s.d.MarkerShown());
}
