// The diagram with its evaluations: the range modes create them from the
// rows the user picks, their results reach the status line and the
// clipboard, they are drawn over the curves, a double click deletes the one
// hit, and they go with their curve.
#include "GuiTestEnv.h"

#include "Channels.h"
#include "Clipbrd.h"
#include "Diagrams.h"
#include "Scales.h"

#include <cmath>
#include <vector>

namespace {

class EvalDiagram : public TDiagram {
public:
  using TDiagram::TDiagram;
  void Settle() {
    for (int i = 0; i < 6; ++i) SurfaceImage();
  }
  void Click(int x, int y) {
    MouseDown(mbLeft, TShiftState(), x, y);
    MouseUp(mbLeft, TShiftState(), x, y);
  }
  void DoubleClick(int x, int y) {
    Click(x, y);
    MouseDown(mbLeft, TShiftState{ssDouble}, x, y);
    MouseUp(mbLeft, TShiftState(), x, y);
  }
  void Move(int x, int y) { MouseMove(TShiftState(), x, y); }
  TPoint Cursor{-50, -50};

protected:
  TPoint CursorPos() const override { return Cursor; }
  void SetMouseCapture(bool) override {}
};

// A 401 x 301 diagram over x 0..40 and y 0..100 with a peak of height 50
// centred on x = 20 above a background of 10: 41 rows at x = 0, 1, ..., 40.
struct PeakPlot {
  TChannel x{nullptr}, y{nullptr};
  TScale xs{nullptr}, ys{nullptr};
  EvalDiagram d{nullptr};
  TCurve *curve = nullptr;
  std::vector<TPersistent *> added, removed;
  PeakPlot() {
    x.SetMin(0);
    x.SetMax(40);
    x.SetSymbol("x");
    x.SetUnits("mm");
    x.SetDec(1);
    y.SetMin(0);
    y.SetMax(100);
    y.SetSymbol("R");
    y.SetDec(0);
    y.Pen()->SetColor(clBlue);
    for (int i = 0; i <= 40; ++i) {
      x.SetValues(i, i);
      y.SetValues(i, 10 + 50 * std::exp(-0.5 * std::pow((i - 20) / 2.0, 2)));
    }
    xs.SetKind(sclBottom);
    xs.SetBounds(0, 0, 401, 40);
    ys.SetKind(sclLeft);
    ys.SetBounds(0, 0, 40, 301);
    xs.SetChannel(&x);
    ys.SetChannel(&y);
    d.SetBounds(0, 0, 401, 301);
    d.SetXScale(&xs);
    d.SetYScale(&ys);
    curve = new TCurve(&d, &x, &y);
    d.Curves()->Add(curve);
    d.OnEvaluationAdded() = TItemAddedEvent(std::function<void(TPersistent *)>([this](TPersistent *e) { added.push_back(e); }));
    d.OnEvaluationRemoved() =
        TItemRemovedEvent(std::function<void(TPersistent *)>([this](TPersistent *e) { removed.push_back(e); }));
    d.Settle();
  }
  TPoint Row(int i) {
    TPoint p;
    curve->ValueToPoint(x.Values(i), y.Values(i), p);
    return p;
  }
  // Picks rows a..b in the running range mode.
  void PickRange(int a, int b) {
    d.Cursor = Row(a);
    d.Click(Row(a).X, Row(a).Y);
    d.Cursor = Row(b);
    d.Move(Row(b).X, Row(b).Y);
    d.Click(Row(b).X, Row(b).Y);
  }
};

TEST(DiagramEvaluations, ARangeCreatesTheEvaluationThatReportsAndIsDrawn) {
  PeakPlot p;
  p.d.SetStatusLine("before");
  p.d.StartPeakMeanValue();
  p.PickRange(8, 32);
  ASSERT_EQ(p.d.Evaluations()->Count(), 1);
  ASSERT_EQ(p.added.size(), 1u);
  auto *e = dynamic_cast<TPeakMeanValue *>(p.d.Evaluations()->Items(0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Curve(), p.curve);
  EXPECT_NEAR(e->Mean(), 20, 1e-9);
  EXPECT_EQ(p.d.StatusLine(), e->ResultText());
  EXPECT_EQ(Clipboard()->AsText(), e->ClipboardText());
  EXPECT_FALSE(p.d.Coordinates());
  EXPECT_EQ(p.d.RangeState(), 0);
  EXPECT_TRUE(p.d.Modified());

  // The line stands at the centroid's column over the whole height, in the
  // curve's colour.
  p.d.Invalidate();
  p.d.Settle();
  const QImage &img = p.d.SurfaceImage();
  const int column = p.Row(20).X;
  EXPECT_EQ(QColor(img.pixel(column, 5)), QColor(Qt::blue));
  EXPECT_EQ(QColor(img.pixel(column, 295)), QColor(Qt::blue));
  EXPECT_NE(QColor(img.pixel(column + 60, 5)), QColor(Qt::blue));
}

TEST(DiagramEvaluations, EachRangeCommandMakesItsKind) {
  struct Case {
    void (TDiagram::*start)();
    int typeCode;
  } cases[] = {
      {&TDiagram::StartXMeanValue, 11},   {&TDiagram::StartPeakMeanValue, 13},
      {&TDiagram::StartLineFit, 20},      {&TDiagram::StartLineFitOrigin, 21},
      {&TDiagram::StartXLineFit, 22},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeCode);
    PeakPlot p;
    (p.d.*c.start)();
    p.PickRange(30, 12);
    ASSERT_EQ(p.d.Evaluations()->Count(), 1);
    EXPECT_EQ(p.d.Evaluations()->Items(0)->TypeCode(), c.typeCode);
    EXPECT_EQ(p.d.StatusLine(), p.d.Evaluations()->Items(0)->ResultText());
  }
}

TEST(DiagramEvaluations, AResultThatCannotBeComputedAddsNothingAndEndsTheMode) {
  PeakPlot p;
  // A line through the background alone is flat: x on y has no slope.
  for (int i = 0; i <= 40; ++i) {
    p.y.SetValid(i, false);  // a value this close to the old one would be kept
    p.y.SetValues(i, 10);
  }
  p.d.Settle();
  p.d.SetStatusLine("before");
  Clipboard()->SetAsText("kept");
  p.d.StartXLineFit();
  p.PickRange(2, 9);
  EXPECT_EQ(p.d.Evaluations()->Count(), 0);
  EXPECT_TRUE(p.added.empty());
  EXPECT_EQ(p.d.RangeState(), 0);
  EXPECT_EQ(p.d.StatusLine(), "before");
  EXPECT_EQ(Clipboard()->AsText(), "kept");
}

TEST(DiagramEvaluations, ADoubleClickDeletesTheEvaluationHitAndEmptySpaceNothing) {
  PeakPlot p;
  p.d.StartXMeanValue();
  p.PickRange(18, 22);
  ASSERT_EQ(p.d.Evaluations()->Count(), 1);
  TEvaluation *e = p.d.Evaluations()->Items(0);
  const int column = p.Row(20).X;

  p.d.Cursor = TPoint(column + 40, 100);
  p.d.DoubleClick(column + 40, 100);
  EXPECT_EQ(p.d.Evaluations()->Count(), 1) << "nothing near";

  p.d.Cursor = TPoint(column + 2, 100);
  p.d.DoubleClick(column + 2, 100);
  EXPECT_EQ(p.d.Evaluations()->Count(), 0);
  ASSERT_EQ(p.removed.size(), 1u);
  EXPECT_EQ(p.removed[0], e);
}

TEST(DiagramEvaluations, EvaluationsGoWithTheirCurve) {
  PeakPlot p;
  auto *other = new TCurve(&p.d, &p.x, &p.y);
  p.d.Curves()->Add(other);
  p.d.StartXMeanValue();
  p.PickRange(18, 22);
  ASSERT_EQ(p.d.Evaluations()->Count(), 1);
  TCurve *picked = p.d.Evaluations()->Items(0)->Curve();
  // The mark of the other curve stays.
  TCurve *kept = picked == p.curve ? other : p.curve;
  p.d.Evaluations()->Add(new TXMeanValue(&p.d, kept, 10, 12));
  ASSERT_EQ(p.d.Evaluations()->Count(), 2);

  p.d.Curves()->SetItems(p.d.Curves()->IndexOf(picked), nullptr);
  ASSERT_EQ(p.d.Evaluations()->Count(), 1);
  EXPECT_EQ(p.d.Evaluations()->Items(0)->Curve(), kept);
  p.d.Invalidate();
  p.d.Settle();  // painting what is left touches nothing freed
}

}  // namespace
