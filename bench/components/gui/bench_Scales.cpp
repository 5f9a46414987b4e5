// Painting an axis of 101 ticks and 11 labels (0, 10, ..., 100) onto an
// image, next to a bare QPainter drawing the same tick lines and label
// texts onto an image of the same size in the same run. The run reports
// the axis's time as a multiple of the bare drawing's (vs_bare).
#include "Channels.h"
#include "Graphics.h"
#include "MathTextGui.h"
#include "Scales.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kWidth = 1001, kHeight = 40;

void EnsureApplication() {
  static QApplication *app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The labels as the axis draws them.
class TRecordingScale : public TScale {
public:
  using TScale::TScale;
  struct TLabel {
    int X, Y;
    unsigned Align;
    AnsiString Text;
  };
  std::vector<TLabel> Labels;
  bool Recording = false;

protected:
  void DrawLabel(TCanvas *canvas, int x, int y, unsigned align, const AnsiString &text) override {
    if (Recording) Labels.push_back({x, y, align, text});
    TScale::DrawLabel(canvas, x, y, align, text);
  }
};

struct TApplicationFirst {
  TApplicationFirst() { EnsureApplication(); }
};

struct TAxis : TApplicationFirst {
  TChannel Channel{nullptr};
  TRecordingScale Scale{nullptr};
  TAxis() {
    Channel.SetMin(0);
    Channel.SetMax(100);
    Channel.SetScale(10);
    Channel.SetDec(0);
    Scale.SetKind(sclBottom);
    Scale.SetBounds(0, 0, kWidth, kHeight);
    Scale.SetChannel(&Channel);
  }
};

TAxis &Axis() {
  static TAxis axis;
  return axis;
}

// What the axis draws, found once: its labels, its tick positions and
// lengths, its font and colours; and the bare drawing of all that.
class TBareAxis {
public:
  explicit TBareAxis(TAxis &axis) : FAxis(axis) {
    TScale &scale = axis.Scale;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    TCanvas canvas;
    canvas.SetImage(&image);
    axis.Scale.Labels.clear();
    axis.Scale.Recording = true;
    scale.DrawScale(&canvas, kWidth, kHeight);
    axis.Scale.Recording = false;
    canvas.Release();
    const int length = canvas.TextHeight("0");
    FTop = scale.Margin()->Top();
    FLeft = scale.Margin()->Left();
    FRight = kWidth - scale.Margin()->Right();
    for (int i = 0; i <= scale.TickCount(); ++i) {
      const int x = scale.ValueToPixel(i * scale.MinorStep() + scale.FirstTick()) + FLeft;
      const int k = scale.LabelPhase() + i;
      FTicks.push_back({x, k % scale.LabelEvery() == 0 ? length : k % 10 == 5 ? 2 * length / 3 : length / 3});
    }
    for (const auto &l : axis.Scale.Labels) FTexts.push_back(QString::fromLatin1(l.Text.c_str()));
    FFont = scale.Font()->ToQFont();
    FPen = ToQColor(scale.Pen()->Color());
    FText = ToQColor(scale.Font()->Color());
  }
  void Paint(QImage &image) const {
    QPainter p(&image);
    p.setFont(FFont);
    const QFontMetrics metrics(FFont, &image);
    p.setPen(FPen);
    p.drawLine(FLeft, FTop, FRight, FTop);
    for (const TTick &t : FTicks) p.drawLine(t.X, FTop, t.X, FTop + t.Length - 1);
    p.setPen(FText);
    for (size_t i = 0; i < FTexts.size(); ++i) {
      const int w = metrics.horizontalAdvance(FTexts[i]);
      p.drawText(FAxis.Scale.Labels[i].X - w / 2, FAxis.Scale.Labels[i].Y + metrics.ascent(), FTexts[i]);
    }
  }
  size_t Labels() const { return FTexts.size(); }
  size_t Ticks() const { return FTicks.size(); }

private:
  struct TTick {
    int X, Length;
  };
  TAxis &FAxis;
  int FTop = 0, FLeft = 0, FRight = 0;
  std::vector<TTick> FTicks;
  std::vector<QString> FTexts;
  QFont FFont;
  QColor FPen, FText;
};

// Each iteration paints the axis once through the bare QPainter and once
// through the scale, timed apart, so that a load on the machine weighs on
// both alike.
void BM_AxisScaleNextToBareQPainter(benchmark::State &state) {
  TAxis &axis = Axis();
  const TBareAxis bare(axis);
  QImage bareImage(kWidth, kHeight, QImage::Format_RGB32), scaleImage(kWidth, kHeight, QImage::Format_RGB32);
  TCanvas canvas;
  canvas.SetImage(&scaleImage);
  double bareCpu = 0, scaleCpu = 0;
  for (auto _ : state) {
    double t0 = ThreadCpuSeconds();
    bareImage.fill(Qt::white);
    bare.Paint(bareImage);
    double t1 = ThreadCpuSeconds();
    scaleImage.fill(Qt::white);
    axis.Scale.DrawScale(&canvas, kWidth, kHeight);
    canvas.Release();
    double t2 = ThreadCpuSeconds();
    bareCpu += t1 - t0;
    scaleCpu += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_us"] = bareCpu / n * 1e6;
  state.counters["scale_us"] = scaleCpu / n * 1e6;
  if (bareCpu > 0) state.counters["vs_bare"] = scaleCpu / bareCpu;
  state.counters["labels"] = static_cast<double>(bare.Labels());
  state.counters["ticks"] = static_cast<double>(bare.Ticks());
}
BENCHMARK(BM_AxisScaleNextToBareQPainter)->Unit(benchmark::kMicrosecond);

}  // namespace
