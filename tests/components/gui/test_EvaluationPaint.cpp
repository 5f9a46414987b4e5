// Painting evaluations through a recording canvas: the line in the curve's
// pen and the evaluation's colour, silver for a greyed curve, inverting over
// bars (and the pen mode back afterwards), nothing while hidden, and an
// evaluation without a curve only while the diagram shows its channels.
#include "GuiTestEnv.h"
#include "RecordingCanvas.h"

#include "Evaluations.h"
#include "FakeEvaluationHost.h"
#include "Graphics.h"

namespace {

using Host = TFakeEvaluationHost;

struct Plot {
  Host host;
  TChannel x{nullptr}, y{nullptr};
  TCurve *curve;
  Plot() {
    x.SetMin(0);
    x.SetMax(100);
    y.SetMin(0);
    y.SetMax(100);
    y.Pen()->SetColor(clRed);
    host.xScale = &x;
    host.yScale = &y;
    host.curves.Add(curve = new TCurve(&host, &x, &y));
    y.Pen()->SetWidth(3);  // a new curve gives its Y pen the diagram's width
    host.MapCurve(curve);
    for (int i = 0; i < 3; ++i) {
      x.SetValues(i, 10.0 * i);
      y.SetValues(i, 20.0 * i);
    }
  }
};

// A kind drawn without a curve (as marks are).
class TLooseLine : public TEvaluation {
public:
  TLooseLine(TTextFile &F, TEvaluationHost *D, const TChannels *C) : TEvaluation(1, F, D, {}, C) { F.SkipLine(); }
  void UpdatePoints() override {
    FP1 = TPoint(5, 6);
    FP2 = TPoint(50, 60);
  }
};

std::vector<RecordedOp> Lines(RecordingCanvas &rec) {
  std::vector<RecordedOp> out;
  for (const RecordedOp &op : rec.Ops())
    if (op.kind == RecordedOp::Line || op.kind == RecordedOp::Polyline) out.push_back(op);
  return out;
}

}  // namespace

TEST(EvaluationPaint, TheLineInTheCurvesPen) {
  struct Case {
    TCurveStyle style;
    TColor pen;
    QPainter::CompositionMode mode;
  } cases[] = {
      {cstLines, clPurple, QPainter::CompositionMode_SourceOver},
      {cstLines | cstGrayed, clSilver, QPainter::CompositionMode_SourceOver},
      {cstBars, clPurple, QPainter::RasterOp_NotSourceXorDestination},
  };
  for (const Case &c : cases) {
    Plot p;
    p.curve->SetStyle(c.style);
    TLineFit fit(&p.host, p.curve, 0, 2);  // y = 2x
    fit.SetColor(clPurple);
    RecordingCanvas rec;
    fit.Paint(&rec.canvas);
    EXPECT_EQ(rec.canvas.Pen()->Mode(), pmCopy);
    auto ops = Lines(rec);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].pen, c.pen);
    EXPECT_EQ(ops[0].penWidth, 3);
    EXPECT_EQ(ops[0].mode, c.mode);
    ASSERT_GE(ops[0].points.size(), 2u);
    EXPECT_EQ(ops[0].points.front(), TPoint(0, 400));
    EXPECT_EQ(ops[0].points.back(), TPoint(200, 0));
  }
}

TEST(EvaluationPaint, NothingWhileHiddenOrWithoutTheDiagramsChannels) {
  Plot p;
  TLineFit fit(&p.host, p.curve, 0, 2);
  p.curve->SetVisible(false);
  RecordingCanvas rec;
  fit.Paint(&rec.canvas);
  EXPECT_TRUE(Lines(rec).empty());

  // Without a curve: drawn in its colour while the scales show its channels.
  TChannels channels;
  channels.Add(&p.x);
  channels.Add(&p.y);
  TTextFile line("-1 C3 0 1\r\n");
  TLooseLine loose(line, &p.host, &channels);
  RecordingCanvas shown;
  loose.Paint(&shown.canvas);
  auto ops = Lines(shown);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].pen, ChannelPalette[3]);
  p.host.xScale = &p.y;
  RecordingCanvas other;
  loose.Paint(&other.canvas);
  EXPECT_TRUE(Lines(other).empty());
}
