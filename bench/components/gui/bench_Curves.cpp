// Curve painting under load: a full paint of a 10^5- and a 10^6-point
// curve into a 1000 x 600 image in each style, next to a bare
// QPainter::drawPolyline of the same pixels in the same run (the ratio is
// reported as "vs_polyline", from paints taken in turn with the polyline);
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

// A noisy spectrum over 400..800 nm with N points, mapped onto the image.
struct Spectrum {
  Host host;
  TChannel x{nullptr}, y{nullptr};
  std::unique_ptr<TCurve> curve;
  explicit Spectrum(int n) {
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
      x.SetValues(i, nm);
      y.SetValues(i, 300 + 250 * std::exp(-std::pow((nm - 550) / 8, 2)) + noise(rng));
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

std::map<int, std::unique_ptr<Spectrum>> &Spectra() {
  static std::map<int, std::unique_ptr<Spectrum>> m;
  return m;
}
Spectrum &SpectrumOf(int n) {
  auto &p = Spectra()[n];
  if (!p) p = std::make_unique<Spectrum>(n);
  return *p;
}

double TimeOf(const std::function<void()> &f, int reps) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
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
    img.fill(Qt::white);
    painter.begin(&img);
    QPen pen(Qt::black);
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
  }
  void Draw() { painter.drawPolyline(pts.data(), static_cast<int>(pts.size())); }
};

void BM_QPainterPolyline(benchmark::State &state) {
  EnsureApplication();
  const int n = static_cast<int>(state.range(0));
  BarePolyline bare(SpectrumOf(n));
  for (auto _ : state) bare.Draw();
}

void PaintStyle(benchmark::State &state, TCurveStyle style) {
  EnsureApplication();
  const int n = static_cast<int>(state.range(0));
  Spectrum &s = SpectrumOf(n);
  s.curve->SetStyle(style);
  s.curve->SetAutoBarWidth(true);
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::white);
  TCanvas canvas;
  canvas.SetImage(&img);
  auto draw = [&] { s.curve->Paint(&canvas, false); };
  for (auto _ : state) draw();
  // The ratio from paints taken in turn with the bare polyline, so that a
  // change of the machine's load during the run touches both alike: the
  // median of five rounds.
  BarePolyline bare(s);
  std::vector<double> ratios;
  for (int round = 0; round < 5; ++round) {
    const double mine = TimeOf(draw, 2);
    const double base = TimeOf([&] { bare.Draw(); }, 2);
    ratios.push_back(mine / base);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["vs_polyline"] = ratios[ratios.size() / 2];
  canvas.Release();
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
