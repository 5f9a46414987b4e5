// Fitted curves painted through a recording canvas: every kind loaded from
// its line draws its function in the curve's pen and the fit's colour,
// silver over a greyed curve and inverting over bars (the pen mode back
// afterwards), the envelope as two curves, and nothing on a hidden curve.
#include "GuiTestEnv.h"
#include "RecordingCanvas.h"

#include "CurveFitPlot.h"
#include "Graphics.h"

namespace {

// X 0..20 in classes of 1, Y -10..100, the Y pen red and 2 wide.
struct Plot : TCurveFitPlot {
  Plot() : TCurveFitPlot(0, 20, -10, 100) {
    x->Setdt(1);
    y->Pen()->SetColor(clRed);
    y->Pen()->SetWidth(2);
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
      {"46 0 C3 0 1 4 2 0 0 A*x+B", 1}, {"46 0 C3 0 1 0 0 0 0 SQR((x-10)^2-4)", 2},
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
