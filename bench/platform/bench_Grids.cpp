// A grid that follows a growing table: one row is appended, the view moves
// down to show it and the grid repaints. The time per appended row must not
// grow with the rows above the view (10^3 to 10^6 rows). The baseline in the
// same run paints the very cells the grid painted, straight onto its canvas
// (per_baseline), and, with nothing of the project's between, the same
// texts in the same cells through a QPainter on an image (per_qt).
#include "Forms.h"
#include "Grids.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void EnsureApplication() {
  static std::unique_ptr<QApplication> app;
  if (app) return;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char arg0[] = "bench_grids";
  static char *argv[] = {arg0, nullptr};
  app = std::make_unique<QApplication>(argc, argv);
}

class TNumberGrid : public TCustomGrid {
public:
  explicit TNumberGrid(int rows) : TCustomGrid(nullptr) {
    SetScrollBars(ssVertical);
    SetBounds(0, 0, 320, 400);
    SetColCount(3);
    SetFixedCols(0);
    SetRowCount(rows);
    SetTopRow(RowCount() - 1);  // clamped to the last full view
  }
  void Append() {
    SetRowCount(RowCount() + 1);
    SetTopRow(RowCount() - 1);
    Repaint();
  }
  // The same cells as the last paint, drawn without the grid's walk.
  void PaintLastCellsDirectly() {
    TCanvas *cv = Canvas();
    EraseBackground(cv);
    for (auto [c, r] : LastPaintedCells()) DrawCell(c, r, CellRect(c, r), TGridDrawState());
  }
  // The same texts in the same cells with nothing of the project's between:
  // a QPainter on an image of the grid's size.
  void PaintLastCellsWithQt(QImage &image) {
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    p.setPen(Qt::black);
    for (auto [c, r] : LastPaintedCells()) {
      const TRect rc = CellRect(c, r);
      p.setClipRect(QRect(rc.Left, rc.Top, rc.Right - rc.Left, rc.Bottom - rc.Top));
      p.drawText(QPoint(rc.Left + 2, rc.Top + 2 + p.fontMetrics().ascent()), QString::number(r * 10 + c));
    }
  }

protected:
  void DrawCell(int C, int R, const TRect &Rect, TGridDrawState) override {
    Canvas()->TextRect(Rect, Rect.Left + 2, Rect.Top + 2, IntToStr(R * 10 + C));
  }
};

void BM_GridAppendRow(benchmark::State &state) {
  EnsureApplication();
  TNumberGrid grid(static_cast<int>(state.range(0)));
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) grid.Append();
  double perAppend = Seconds(start) / static_cast<double>(state.iterations());
  // The baseline, in the same run: as many direct paints of the same cells.
  start = std::chrono::steady_clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) grid.PaintLastCellsDirectly();
  double perDirect = Seconds(start) / static_cast<double>(state.iterations());
  state.counters["per_baseline"] = perDirect > 0 ? perAppend / perDirect : 0;
  // And the bare Qt paint of the same texts.
  QImage image(320, 400, QImage::Format_RGB32);
  start = std::chrono::steady_clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) grid.PaintLastCellsWithQt(image);
  double perQt = Seconds(start) / static_cast<double>(state.iterations());
  state.counters["per_qt"] = perQt > 0 ? perAppend / perQt : 0;
  state.SetItemsProcessed(state.iterations());
}

void BM_GridAppendRowBaselineDirectPaint(benchmark::State &state) {
  EnsureApplication();
  TNumberGrid grid(static_cast<int>(state.range(0)));
  grid.Append();  // a paint to learn the visible cells from
  for (auto _ : state) grid.PaintLastCellsDirectly();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// per_baseline: the time of one append over that of the direct paint.
BENCHMARK(BM_GridAppendRow)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_GridAppendRowBaselineDirectPaint)->RangeMultiplier(10)->Range(1000, 1000000);
