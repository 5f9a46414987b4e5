// Fitted curves painted through a recording canvas: every kind loaded from
// its line draws its function in the curve's pen and the fit's colour,
// silver over a greyed curve and inverting over bars (the pen mode back
// afterwards), the envelope as two curves, and nothing on a hidden curve.
#include "GuiTestEnv.h"
#include "RecordingCanvas.h"

#include "CurveFits.h"
#include "FakeEvaluationHost.h"
#include "Graphics.h"

namespace {

struct Plot {
  TFakeEvaluationHost host;
  TChannels channels{true};
  TChannel *x, *y;
  TCurve *curve;
  TEvaluations fits{&host};
  Plot() {
    channels.Add(x = new TChannel(nullptr));
    channels.Add(y = new TChannel(nullptr));
    x->SetMin(0);
    x->SetMax(20);
    x->Setdt(1);
    y->SetMin(-10);
    y->SetMax(100);
    y->Pen()->SetColor(clRed);
    host.xScale = x;
    host.yScale = y;
    host.curves.Add(curve = new TCurve(&host, x, y));
    y->Pen()->SetWidth(2);
    host.MapCurve(curve);
  }
  TEvaluation *Load(const AnsiString &Line) {
    TTextFile in("1\r\n" + Line + "\r\n");
    fits.LoadFromFile(in, &channels);
    return fits.Count() ? fits.Items(fits.Count() - 1) : nullptr;
  }
};

// The drawn segments, and how many separate runs they form.
struct Drawn {
  std::vector<RecordedOp> lines;
  int runs = 0;
};
Drawn LinesOf(RecordingCanvas &rec) {
  Drawn d;
  TPoint last(-99999, -99999);
  for (const RecordedOp &op : rec.Ops()) {
    if (op.kind != RecordedOp::Line && op.kind != RecordedOp::Polyline) continue;
    if (op.points.front() != last) ++d.runs;
    last = op.points.back();
    d.lines.push_back(op);
  }
  return d;
}

}  // namespace

TEST(CurveFitPaint, EveryKindDrawsItsFunctionInTheCurvesPen) {
  struct Case {
    const char *line;
    int runs;
  } cases[] = {
      {"30 0 C3 0 1 -1 20 0", 1}, {"31 0 C3 0 1 0.25 0 0", 1}, {"40 0 C3 0 1 50 2", 1},
      {"41 0 C3 0 1 200 1", 1},   {"42 0 C3 0 1 60 5 20", 2},  {"43 0 C3 0 1 400 6 0", 1},
      {"44 0 C3 0 1 300 10 2", 1}, {"45 0 C3 0 1 90 4 0", 1},
  };
  struct Style {
    TCurveStyle style;
    TColor pen;
    QPainter::CompositionMode mode;
  } styles[] = {
      {cstLines, clPurple, QPainter::CompositionMode_SourceOver},
      {cstLines | cstGrayed, clSilver, QPainter::CompositionMode_SourceOver},
      {cstBars, clPurple, QPainter::RasterOp_NotSourceXorDestination},
  };
  for (const Case &c : cases)
    for (const Style &st : styles) {
      Plot p;
      p.curve->SetStyle(st.style);
      TEvaluation *fit = p.Load(c.line);
      ASSERT_NE(fit, nullptr) << c.line;
      RecordingCanvas rec;
      fit->Paint(&rec.canvas);
      Drawn d = LinesOf(rec);
      ASSERT_GT(d.lines.size(), 5u) << c.line;
      EXPECT_EQ(d.runs, c.runs) << c.line;
      for (const RecordedOp &op : d.lines) {
        EXPECT_EQ(op.pen, st.pen) << c.line;
        EXPECT_EQ(op.penWidth, 2);
        EXPECT_EQ(op.mode, st.mode);
      }
      EXPECT_EQ(rec.canvas.Pen()->Mode(), pmCopy);
      // Nothing on a hidden curve.
      p.curve->SetVisible(false);
      RecordingCanvas hidden;
      fit->Paint(&hidden.canvas);
      EXPECT_TRUE(LinesOf(hidden).lines.empty());
    }
}
