// Painting an axis of 101 ticks and 11 labels (0, 10, ..., 100) onto an
// image, next to a bare QPainter drawing the same tick lines and label
// texts on the same image in the same run. The axis's run reports its time
// as a multiple of the bare drawing's (vs_bare).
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

// CPU seconds per paint of the bare drawing, for the axis's ratio.
double BarePaintSeconds = 0;

void BM_AxisBareQPainter(benchmark::State &state) {
  TAxis &axis = Axis();
  TScale &scale = axis.Scale;
  // What the axis draws, found once: its labels, its tick positions and
  // lengths.
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  TCanvas canvas;
  canvas.SetImage(&image);
  axis.Scale.Labels.clear();
  axis.Scale.Recording = true;
  scale.DrawScale(&canvas, kWidth, kHeight);
  axis.Scale.Recording = false;
  canvas.Release();
  const int length = canvas.TextHeight("0");
  struct TTick {
    int X, Length;
  };
  std::vector<TTick> ticks;
  const int top = scale.Margin()->Top();
  for (int i = 0; i <= scale.TickCount(); ++i) {
    const int x = scale.ValueToPixel(i * scale.MinorStep() + scale.FirstTick()) + scale.Margin()->Left();
    const int k = scale.LabelPhase() + i;
    ticks.push_back({x, k % scale.LabelEvery() == 0 ? length : k % 10 == 5 ? 2 * length / 3 : length / 3});
  }
  std::vector<QString> texts;
  for (const auto &l : axis.Scale.Labels) texts.push_back(QString::fromLatin1(l.Text.c_str()));
  const QFont font = scale.Font()->ToQFont();
  const QColor pen = ToQColor(scale.Pen()->Color());
  const QColor text = ToQColor(scale.Font()->Color());

  double cpu = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    const QFontMetrics metrics(font, &image);
    p.setPen(pen);
    p.drawLine(scale.Margin()->Left(), top, kWidth - scale.Margin()->Right(), top);
    for (const TTick &t : ticks) p.drawLine(t.X, top, t.X, top + t.Length - 1);
    p.setPen(text);
    for (size_t i = 0; i < texts.size(); ++i) {
      const int w = metrics.horizontalAdvance(texts[i]);
      p.drawText(axis.Scale.Labels[i].X - w / 2, axis.Scale.Labels[i].Y + metrics.ascent(), texts[i]);
    }
    p.end();
    cpu += ThreadCpuSeconds() - start;
  }
  BarePaintSeconds = cpu / static_cast<double>(state.iterations());
  state.counters["labels"] = static_cast<double>(texts.size());
  state.counters["ticks"] = static_cast<double>(ticks.size());
}
BENCHMARK(BM_AxisBareQPainter)->Unit(benchmark::kMicrosecond);

void BM_AxisScale(benchmark::State &state) {
  TAxis &axis = Axis();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  TCanvas canvas;
  canvas.SetImage(&image);
  double cpu = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    image.fill(Qt::white);
    axis.Scale.DrawScale(&canvas, kWidth, kHeight);
    canvas.Release();
    cpu += ThreadCpuSeconds() - start;
  }
  if (BarePaintSeconds > 0) state.counters["vs_bare"] = cpu / static_cast<double>(state.iterations()) / BarePaintSeconds;
}
BENCHMARK(BM_AxisScale)->Unit(benchmark::kMicrosecond);

}  // namespace
