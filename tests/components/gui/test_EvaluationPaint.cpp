// Painting evaluations through a recording canvas: the line in the curve's
// pen and the evaluation's colour, silver for a greyed curve, inverting over
// bars (and the pen mode back afterwards), nothing while hidden, and an
// evaluation without a curve only while the diagram shows its channels;
// text marks in their orientations, the mark lines and the shaded area of
// an integral.
#include "GuiTestEnv.h"
#include "RecordingCanvas.h"

#include "Evaluations.h"
#include "Integrals.h"
#include "Marks.h"
#include "MathTextGui.h"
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

TEST(EvaluationPaint, ALargeTextCanvasWidensTheLineButNotTheChannelsPen) {
  Plot p;
  TLineFit fit(&p.host, p.curve, 0, 2);
  int changes = 0;
  p.y.Pen()->OnChange = TNotifyEvent(std::function<void(TObject *)>([&](TObject *) { ++changes; }));
  RecordingCanvas rec;
  fit.Paint(&rec.canvas, false, 4);
  auto ops = Lines(rec);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].penWidth, 12);
  EXPECT_EQ(p.y.Pen()->Width(), 3);
  EXPECT_EQ(changes, 0);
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

namespace {
std::vector<RecordedOp> OfKind(RecordingCanvas &rec, RecordedOp::Kind k) {
  std::vector<RecordedOp> out;
  for (const RecordedOp &op : rec.Ops())
    if (op.kind == k) out.push_back(op);
  return out;
}

// Width and height of a text in Arial of Size points on C.
TPoint TextSize(TCanvas *C, const AnsiString &Text, int Size) {
  TFont saved;
  saved.Assign(C->Font());
  C->Font()->SetName("Arial");
  C->Font()->SetSize(Size);
  const TPoint r(MathTextWidth(C, Text), C->TextHeight(Text));
  C->Font()->Assign(&saved);
  return r;
}

AnsiString Stored(const TEvaluation &E) {
  TTextFile out;
  E.Store(out, nullptr);
  return out.Text();
}
}  // namespace

TEST(EvaluationPaint, TextMarksInEachOrientation) {
  struct Case {
    int orientation;
    int angle;  // the text's frame, clockwise
    int signW, signH;  // the signs of the extent's two parts
  } cases[] = {{0, 0, 1, 1}, {1, -90, 1, -1}, {-1, 90, -1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.orientation);
    Plot p;
    TTextMark m(&p.host, p.curve, {}, TPoint(100, 200), "Kx", 14, c.orientation);
    m.SetColor(clBlue);
    const AnsiString before = Stored(m);
    RecordingCanvas rec;
    rec.canvas.Font()->SetName("Courier");
    rec.canvas.Font()->SetSize(7);
    rec.canvas.Font()->SetColor(clGreen);
    rec.canvas.SetTextAlign(TA_RIGHT);
    m.Paint(&rec.canvas);
    // The font and the alignment come back.
    EXPECT_EQ(rec.canvas.Font()->Name(), "Courier");
    EXPECT_EQ(rec.canvas.Font()->Size(), 7);
    EXPECT_EQ(rec.canvas.Font()->Color(), clGreen);
    EXPECT_EQ(rec.canvas.TextAlign(), static_cast<unsigned>(TA_RIGHT));
    auto texts = OfKind(rec, RecordedOp::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QString("Kx"));
    EXPECT_EQ(texts[0].points[0], TPoint(100, 200));  // the top-left corner at the anchor
    EXPECT_EQ(texts[0].angle, c.angle);
    EXPECT_EQ(texts[0].pen, clBlue);
    // The screen's extent is kept for the hit test, turned with the text;
    // the stored fields stay as they were.
    const TPoint e = m.Extent();
    EXPECT_GT(e.X * c.signW, 0);
    EXPECT_GT(e.Y * c.signH, 0);
    const TPoint size = TextSize(&rec.canvas, "Kx", 14);
    EXPECT_EQ(c.orientation == 0 ? e : TPoint(std::abs(e.Y), std::abs(e.X)), size);
    EXPECT_EQ(Stored(m), before);
    // A print measures in its own pixels and changes nothing.
    RecordingCanvas print;
    print.canvas.Font()->SetPixelsPerInch(600);
    ASSERT_NE(TextSize(&print.canvas, "Kx", 14), size);
    m.Paint(&print.canvas, false);
    EXPECT_EQ(m.Extent(), e);
  }
  // A greyed curve's mark is silver.
  Plot p;
  p.curve->SetStyle(cstLines | cstGrayed);
  TTextMark m(&p.host, p.curve, {}, TPoint(10, 20), "a", 9, 0);
  RecordingCanvas rec;
  m.Paint(&rec.canvas);
  auto texts = OfKind(rec, RecordedOp::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].pen, clSilver);
}

TEST(EvaluationPaint, MarkLinesInTheCurvesPen) {
  Plot p;
  TVertMark v(&p.host, p.curve, {}, TPoint(100, 0));
  THorzMark h(&p.host, nullptr, {}, TPoint(0, 300));
  TDistMark d(&p.host, p.curve, TPoint(40, 360), TPoint(200, 200));
  v.SetColor(clPurple);
  h.SetColor(clTeal);
  d.SetColor(clMaroon);
  RecordingCanvas rec;
  v.Paint(&rec.canvas);
  h.Paint(&rec.canvas);
  d.Paint(&rec.canvas);
  auto ops = Lines(rec);
  ASSERT_EQ(ops.size(), 3u);
  const struct {
    TPoint a, b;
    TColor pen;
    int width;
  } want[] = {{{100, 0}, {100, 400}, clPurple, 3}, {{400, 300}, {0, 300}, clTeal, 1}, {{40, 360}, {200, 200}, clMaroon, 3}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ops[i].points.front(), want[i].a);
    EXPECT_EQ(ops[i].points.back(), want[i].b);
    EXPECT_EQ(ops[i].pen, want[i].pen);
    if (want[i].width == 3) {
      EXPECT_EQ(ops[i].penWidth, 3);  // the curve's pen; the loose one keeps the canvas's
    }
  }
}

TEST(EvaluationPaint, AnIntegralShadesItsAreaInItsColourWithTheBrushsPattern) {
  Plot p;
  for (int i = 0; i < 4; ++i) p.y.SetValues(i, i == 1 ? 50 : 10);
  p.x.SetValues(3, 30);
  TPeakSum sum(&p.host, p.curve, 0, 3);
  sum.SetColor(clNavy);
  RecordingCanvas rec;
  rec.canvas.Brush()->SetColor(clYellow);
  rec.canvas.Brush()->SetStyle(bsDiagCross);
  sum.Paint(&rec.canvas);
  EXPECT_EQ(rec.canvas.Brush()->Color(), clYellow);
  EXPECT_EQ(rec.canvas.Brush()->Style(), bsDiagCross);
  auto areas = OfKind(rec, RecordedOp::Polygon);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_TRUE(areas[0].filled);
  EXPECT_EQ(areas[0].brush, clNavy);
  EXPECT_EQ(areas[0].pen, clNavy);
  const std::vector<TPoint> outline = {{0, 360}, {0, 360}, {40, 200}, {80, 360}, {120, 360}, {0, 360}};
  EXPECT_EQ(areas[0].points, outline);
  // A hidden curve's integral draws nothing.
  p.curve->SetVisible(false);
  RecordingCanvas hidden;
  sum.Paint(&hidden.canvas);
  EXPECT_TRUE(OfKind(hidden, RecordedOp::Polygon).empty());
}
