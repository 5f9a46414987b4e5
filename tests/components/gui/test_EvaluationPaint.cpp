// Painting evaluations through a recording canvas: the line in the curve's
// pen and the evaluation's colour, silver for a greyed curve, inverting over
// bars (and the pen mode back afterwards), nothing while hidden, and an
// evaluation without a curve only while the diagram shows its channels.
#include "GuiTestEnv.h"
#include "RecordingCanvas.h"

#include "Evaluations.h"
#include "Graphics.h"

namespace {

struct Host : TEvaluationHost, TCurveHost {
  TCurves curves;
  TChannel *xScale = nullptr, *yScale = nullptr;
  TScaleMap Map(const TChannel *c, bool vertical) const {
    TScaleMap m;
    if (c) m.Fit(400, c->Min(), c->Max(), 0, 1, vertical, false);
    return m;
  }
  TCurves *Curves() const override { return const_cast<TCurves *>(&curves); }
  TChannel *XScaleChannel() const override { return xScale; }
  TChannel *YScaleChannel() const override { return yScale; }
  int XScaleValueToPixel(double V) const override { return Map(xScale, false).Pixel(V); }
  int YScaleValueToPixel(double V) const override { return Map(yScale, true).Pixel(V); }
  double GetZoomWidth() const override { return 1; }
  double GetZoomHeight() const override { return 1; }
  void SetCoordinates(bool) override {}
  AnsiString StatusLine() const override { return ""; }
  void SetStatusLine(const AnsiString &) override {}
  void SetClipboardText(const AnsiString &) override {}
  void Invalidate() override {}
  void SetModified(bool) override {}
  void StartTextMark() override {}
  void StartVertMark() override {}
  void StartHorzMark() override {}
  int ScrollX() const override { return 0; }
  int ScrollY() const override { return 0; }
  TChannel *PolarChannel() const override { return nullptr; }
  bool PolarMathDirection() const override { return true; }
  int LineWidth() const override { return 1; }
  TCurveStyle Style() const override { return cstLines; }
  bool AutoBarWidth() const override { return false; }
  double DefaultBarWidth() const override { return 1; }
};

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
    TScaleMap mx = host.Map(&x, false), my = host.Map(&y, true);
    curve->SetTransforms(mx.Offset, mx.Factor, my.Offset, my.Factor);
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
