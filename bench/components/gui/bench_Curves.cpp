// Curve painting under load: a full paint of a 10^5- and a 10^6-point
// curve into a 1000 x 600 image in each style, next to a bare
// QPainter::drawPolyline of the same pixels in the same run (the ratio is
// reported as "vs_polyline", from paints taken in turn with the polyline);
// lines on noisy and smooth data also next to a bare reduction of the
// points to four per pixel column ("vs_columns"), with both pictures
// compared to the curve's ("same_as_columns", "same_as_polyline": 1 when
// equal);
// and the cost of one appended point of a running measurement at 10^3 and
// 10^5 points, which must not grow with the count.
#include "Curves.h"
#include "Diagrams.h"
#include "Forms.h"
#include "Graphics.h"
#include "Scales.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1000, kH = 600;

// Text metrics and controls need an application on the offscreen platform.
void EnsureApplication() {
  static QApplication *app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    auto *a = new QApplication(argc, argv);
    Application->Initialize();
    return a;
  }();
  (void)app;
}

struct Host : TCurveHost {
  int ScrollX() const override { return 0; }
  int ScrollY() const override { return 0; }
  TChannel *PolarChannel() const override { return nullptr; }
  bool PolarMathDirection() const override { return true; }
  TChannel *XScaleChannel() const override { return nullptr; }
  TChannel *YScaleChannel() const override { return nullptr; }
  void SetModified(bool) override {}
  int LineWidth() const override { return 1; }
  TCurveStyle Style() const override { return cstLines; }
  bool AutoBarWidth() const override { return false; }
  double DefaultBarWidth() const override { return 1; }
};

// A spectrum over 400..800 nm with N points, mapped onto the image: a peak
// on a background, with noise (every column spans many rows) or smooth
// (the points of a column lie close together).
struct Spectrum {
  Host host;
  TChannel x{nullptr}, y{nullptr};
  std::unique_ptr<TCurve> curve;
  std::vector<double> xs, ys;  // the same values, bare
  Spectrum(int n, bool noisy) {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 20);
    x.SetUnits("nm");
    x.SetMin(400);
    x.SetMax(800);
    y.SetMin(0);
    y.SetMax(1000);
    x.BeginUpdate();
    y.BeginUpdate();
    for (int i = 0; i < n; ++i) {
      double nm = 400 + 400.0 * i / n;
      const double v = 300 + 250 * std::exp(-std::pow((nm - 550) / 8, 2)) + (noisy ? noise(rng) : 0);
      x.SetValues(i, nm);
      y.SetValues(i, v);
      xs.push_back(nm);
      ys.push_back(v);
    }
    x.EndUpdate(chgNone);
    y.EndUpdate(chgNone);
    curve = std::make_unique<TCurve>(&host, &x, &y);
    TScaleMap mx, my;
    mx.Fit(kW - 1, 400, 800, 0, 1, false, false);
    my.Fit(kH - 1, 0, 1000, 0, 1, true, false);
    curve->SetTransforms(mx.Offset, mx.Factor, my.Offset, my.Factor);
  }
};

std::map<std::pair<int, bool>, std::unique_ptr<Spectrum>> &Spectra() {
  static std::map<std::pair<int, bool>, std::unique_ptr<Spectrum>> m;
  return m;
}
Spectrum &SpectrumOf(int n, bool noisy = true) {
  auto &p = Spectra()[{n, noisy}];
  if (!p) p = std::make_unique<Spectrum>(n, noisy);
  return *p;
}

double TimeOf(const std::function<void()> &f, int reps) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

// A white image and a painter on it with the curve's pen: black, one pixel
// wide, flat ends.
void BeginBarePaint(QImage &img, QPainter &painter) {
  img.fill(Qt::white);
  painter.begin(&img);
  QPen pen(Qt::black);
  pen.setWidth(1);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
}

// The bare polyline of a spectrum's pixels on its own image.
struct BarePolyline {
  std::vector<QPoint> pts;
  QImage img{kW, kH, QImage::Format_RGB32};
  QPainter painter;
  explicit BarePolyline(Spectrum &s) {
    const int n = s.y.Count();
    pts.reserve(n);
    for (int i = 0; i < n; ++i) {
      TPoint p;
      s.curve->ValueToPoint(s.x.Values(i), s.y.Values(i), p);
      pts.emplace_back(p.X, p.Y);
    }
    BeginBarePaint(img, painter);
  }
  void Draw() { painter.drawPolyline(pts.data(), static_cast<int>(pts.size())); }
};

// The least a line paint that draws the same picture must do, bare: each
// value pair mapped to its pixel, the points of one pixel column reduced to
// the first, lowest, highest and last (ordered to end on the side of the
// last), and one polyline of what is left, on its own image.
struct BareColumns {
  QImage img{kW, kH, QImage::Format_RGB32};
  QPainter painter;
  std::vector<QPoint> pts;
  const Spectrum &s;
  TScaleMap mx, my;
  explicit BareColumns(const Spectrum &sp) : s(sp) {
    mx = {s.curve->XFactor(), s.curve->XOffset(), 0};
    my = {s.curve->YFactor(), s.curve->YOffset(), 0};
    BeginBarePaint(img, painter);
  }
  void Draw() {
    pts.clear();
    const size_t n = s.xs.size();
    if (n == 0) return;
    auto add = [this](int x, int y) {
      if (pts.empty() || pts.back() != QPoint(x, y)) pts.emplace_back(x, y);
    };
    int col = mx.Pixel(s.xs[0]), y0 = my.Pixel(s.ys[0]);
    // A run starts with a single pixel beside its first point.
    add(col + 1, y0);
    int first = y0, lo = y0, hi = y0, last = y0, count = 1;
    auto close = [&] {
      add(col, first);
      if (count > 1) {
        if (lo < first || hi > first) {
          const bool down = last >= first;
          add(col, down ? lo : hi);
          add(col, down ? hi : lo);
        }
        add(col, last);
      }
    };
    for (size_t i = 1; i < n; ++i) {
      const int x = mx.Pixel(s.xs[i]), y = my.Pixel(s.ys[i]);
      if (x == col) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
        last = y;
        ++count;
        continue;
      }
      close();
      col = x;
      first = lo = hi = last = y;
      count = 1;
    }
    close();
    painter.drawPolyline(pts.data(), static_cast<int>(pts.size()));
  }
};

void BM_QPainterPolyline(benchmark::State &state) {
  EnsureApplication();
  const int n = static_cast<int>(state.range(0));
  BarePolyline bare(SpectrumOf(n));
  for (auto _ : state) bare.Draw();
}

// A spectrum's curve painting onto an image of its own, white at first.
struct CurveImage {
  Spectrum &s;
  QImage img{kW, kH, QImage::Format_RGB32};
  TCanvas canvas;
  explicit CurveImage(Spectrum &sp) : s(sp) {
    img.fill(Qt::white);
    canvas.SetImage(&img);
  }
  ~CurveImage() { canvas.Release(); }
  void Draw() { s.curve->Paint(&canvas, false); }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PaintStyle(benchmark::State &state, TCurveStyle style) {
  EnsureApplication();
  const int n = static_cast<int>(state.range(0));
  Spectrum &s = SpectrumOf(n);
  s.curve->SetStyle(style);
  s.curve->SetAutoBarWidth(true);
  CurveImage mine(s);
  for (auto _ : state) mine.Draw();
  // The ratio from paints taken in turn with the bare polyline, so that a
  // change of the machine's load during the run touches both alike: the
  // median of five rounds.
  BarePolyline bare(s);
  std::vector<double> ratios;
  for (int round = 0; round < 5; ++round)
    ratios.push_back(TimeOf([&] { mine.Draw(); }, 2) / TimeOf([&] { bare.Draw(); }, 2));
  state.counters["vs_polyline"] = Median(ratios);
}

// Lines against the bare column reduction and the raw polyline, on noisy
// and on smooth data: both ratios from paints taken in turn (the median of
// five rounds), and whether the curve's picture is the bare one's.
void LinesVsBare(benchmark::State &state, bool noisy) {
  EnsureApplication();
  const int n = static_cast<int>(state.range(0));
  Spectrum &s = SpectrumOf(n, noisy);
  s.curve->SetStyle(cstLines);
  CurveImage mine(s);
  for (auto _ : state) mine.Draw();
  BareColumns columns(s);
  BarePolyline bare(s);
  std::vector<double> vsColumns, vsPolyline;
  for (int round = 0; round < 5; ++round) {
    const double t = TimeOf([&] { mine.Draw(); }, 3);
    vsColumns.push_back(t / TimeOf([&] { columns.Draw(); }, 3));
    vsPolyline.push_back(t / TimeOf([&] { bare.Draw(); }, 1));
  }
  state.counters["vs_columns"] = Median(vsColumns);
  state.counters["vs_polyline"] = Median(vsPolyline);
  // The pictures, each painted once onto white.
  CurveImage once(s);
  once.Draw();
  BareColumns reduced(s);
  reduced.Draw();
  reduced.painter.end();
  BarePolyline raw(s);
  raw.Draw();
  raw.painter.end();
  state.counters["same_as_columns"] = once.img == reduced.img;
  state.counters["same_as_polyline"] = once.img == raw.img;
}

// One appended point of a running measurement in a diagram of the given
// size: the new segment is painted onto the control's image at once.
void BM_AppendPoint(benchmark::State &state, TCurveStyle style) {
  EnsureApplication();
  const int n = static_cast<int>(state.range(0));
  TChannel x(nullptr), y(nullptr);
  x.SetMin(0);
  x.SetMax(n + 200000);
  y.SetMin(0);
  y.SetMax(1000);
  for (int i = 0; i < n; ++i) {
    x.SetValues(i, i);
    y.SetValues(i, 500 + 300 * std::sin(i * 0.01));
  }
  TScale xs(nullptr), ys(nullptr);
  xs.SetKind(sclBottom);
  xs.SetBounds(0, 0, kW, 40);
  xs.SetChannel(&x);
  ys.SetKind(sclLeft);
  ys.SetBounds(0, 0, 40, kH);
  ys.SetChannel(&y);
  TDiagram d(nullptr);
  d.SetBounds(0, 0, kW, kH);
  d.SetXScale(&xs);
  d.SetYScale(&ys);
  auto *c = new TCurve(&d, &x, &y);
  c->SetStyle(style);
  c->SetAutoBarWidth(true);
  d.Curves()->Add(c);
  for (int i = 0; i < 6; ++i) d.SurfaceImage();
  int i = n;
  for (auto _ : state) {
    x.SetValues(i, i);
    y.SetValues(i, 500 + 300 * std::sin(i * 0.01));
    ++i;
  }
  state.counters["painted_to"] = c->PaintedIndex();
  d.Curves()->Clear();
}

}  // namespace

BENCHMARK(BM_QPainterPolyline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LinesVsBare, noisy, true)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LinesVsBare, smooth, false)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, lines, cstLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, lines_measuring, cstLines | cstMeasurement)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, dots, cstDots)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, bars, cstBars)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, squares, cstSquares)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, triangles, cstTriangles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, circles, cstCircles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, diamonds, cstDiamonds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, automarks, cstAutoMarks)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, rainbow_lines, cstRainbow | cstLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, akima, cstLines | cstAkima)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintStyle, sinc, cstLines | cstSinc)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AppendPoint, lines_measuring, cstLines | cstMeasurement)->Arg(1000)->Arg(100000)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AppendPoint, bars_measuring, cstBars | cstMeasurement)->Arg(1000)->Arg(100000)->Iterations(3000)->Unit(benchmark::kMicrosecond);
