// The diagram with its evaluations: the range modes create them from the
// rows the user picks and the point modes the marks from the points,
// their results reach the status line and the clipboard, they are drawn
// over the curves, a double click deletes the one hit (and places a mark
// again), and they go with their curve.
#include "GuiTestEnv.h"

#include "Channels.h"
#include "Clipbrd.h"
#include "Diagrams.h"
#include "Integrals.h"
#include "Marks.h"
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
  // What the text-mark dialog shows when it opens, and what the user
  // answers: the text (empty: cancel), the size and orientation items.
  struct {
    AnsiString offered;
    int offeredSize = -1, offeredOrientation = -1;
    int shown = 0;
    AnsiString text;
    int size = 0, orientation = 0;
  } dialog;

protected:
  TPoint CursorPos() const override { return Cursor; }
  void SetMouseCapture(bool) override {}
  TModalResult ShowTextDialog(TEditTextForm *Form) override {
    ++dialog.shown;
    dialog.offered = Form->EditTextString();
    dialog.offeredSize = Form->TextRadioGroup->ItemIndex();
    dialog.offeredOrientation = Form->OrientationRadioGroup->ItemIndex();
    if (dialog.text.empty()) return mrCancel;
    Form->EditText->SetText(dialog.text);
    Form->TextRadioGroup->SetItemIndex(dialog.size);
    Form->OrientationRadioGroup->SetItemIndex(dialog.orientation);
    return mrOk;
  }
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

  p.d.SetModified(false);
  p.d.Cursor = TPoint(column + 40, 100);
  p.d.DoubleClick(column + 40, 100);
  EXPECT_EQ(p.d.Evaluations()->Count(), 1) << "nothing near";
  EXPECT_FALSE(p.d.Modified()) << "nothing was deleted";

  p.d.Cursor = TPoint(column + 2, 100);
  p.d.DoubleClick(column + 2, 100);
  EXPECT_EQ(p.d.Evaluations()->Count(), 0);
  ASSERT_EQ(p.removed.size(), 1u);
  EXPECT_EQ(p.removed[0], e);
  EXPECT_TRUE(p.d.Modified()) << "the deletion is work to be saved";
}

TEST(DiagramEvaluations, ThePointModesPlaceMarksThatTheirDoubleClickPlacesAgain) {
  struct Case {
    void (TDiagram::*start)();
    int typeCode;
  } cases[] = {{&TDiagram::StartVertMark, 1}, {&TDiagram::StartHorzMark, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeCode);
    PeakPlot p;
    p.d.SetCoordinates(true);
    (p.d.*c.start)();
    p.d.Cursor = TPoint(200, 150);
    p.d.Move(200, 150);
    p.d.Click(200, 150);
    ASSERT_EQ(p.d.Evaluations()->Count(), 1);
    TEvaluation *e = p.d.Evaluations()->Items(0);
    EXPECT_EQ(e->TypeCode(), c.typeCode);
    EXPECT_EQ(e->Curve(), p.curve);
    EXPECT_EQ(p.d.PointState(), 0);
    EXPECT_FALSE(p.d.Coordinates());
    // The value alone, in the channel's format, reaches the clipboard.
    const double v = c.typeCode == 1 ? dynamic_cast<TVertMark *>(e)->X() : dynamic_cast<THorzMark *>(e)->Y();
    const double expected = c.typeCode == 1 ? p.xs.PixelToValue(200) : p.ys.PixelToValue(150);
    EXPECT_EQ(v, expected);
    EXPECT_EQ(Clipboard()->AsText(), (c.typeCode == 1 ? p.x : p.y).GetValueString(true, expected));
    EXPECT_EQ(Clipboard()->AsText(), e->ClipboardText());
    // A double click on the line deletes it and starts the mode again.
    p.d.Cursor = TPoint(202, 152);
    p.d.DoubleClick(202, 152);
    EXPECT_EQ(p.d.Evaluations()->Count(), 0);
    EXPECT_GT(p.d.PointState(), 0);  // running, its line already under the cursor
    p.d.CancelMode(true);
  }
}

TEST(DiagramEvaluations, ATextMarkIsPlacedFromTheDialogAndOfferedToItAgain) {
  PeakPlot p;
  p.d.dialog.text = "K&a";
  p.d.dialog.size = 1;         // "mittel"
  p.d.dialog.orientation = 1;  // 90 degrees
  p.d.StartTextMark();
  ASSERT_EQ(p.d.PointState(), 1);
  p.d.Cursor = TPoint(100, 120);
  p.d.Move(100, 120);
  p.d.Click(100, 120);
  ASSERT_EQ(p.d.Evaluations()->Count(), 1);
  auto *m = dynamic_cast<TTextMark *>(p.d.Evaluations()->Items(0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Text(), "K&a");
  EXPECT_EQ(m->Size(), 14);
  EXPECT_EQ(m->Orientation(), 1);
  EXPECT_EQ(m->Curve(), p.curve);
  double x, y;
  ASSERT_TRUE(p.d.PixelToValue(TPoint(100, 120), x, y));
  EXPECT_EQ(m->X(), x);
  EXPECT_EQ(m->Y(), y);
  // The screen's paint gives the box that is hit: turned upwards from the
  // anchor, as wide as the text is high.
  p.d.Invalidate();
  p.d.Settle();
  ASSERT_GT(m->Extent().X, 0);
  ASSERT_LT(m->Extent().Y, 0);
  // A double click inside the box deletes the mark and offers its text,
  // size and orientation to the dialog (which is cancelled here).
  p.d.dialog.text = "";
  const TPoint inside(100 + m->Extent().X / 2, 120 + m->Extent().Y / 2);
  p.d.Cursor = inside;
  p.d.DoubleClick(inside.X, inside.Y);
  EXPECT_EQ(p.d.Evaluations()->Count(), 0);
  EXPECT_EQ(p.d.dialog.shown, 2);
  EXPECT_EQ(p.d.dialog.offered, "K&a");
  EXPECT_EQ(p.d.dialog.offeredSize, 1);
  EXPECT_EQ(p.d.dialog.offeredOrientation, 1);
}

TEST(DiagramEvaluations, TheTwoPointModePlacesADistanceMarkAndKeepsTheDifference) {
  PeakPlot p;
  Clipboard()->SetAsText("kept");
  p.d.StartDistMark();
  p.d.Cursor = TPoint(100, 200);
  p.d.Move(100, 200);
  p.d.Click(100, 200);
  p.d.Cursor = TPoint(300, 100);
  p.d.Move(300, 100);
  const AnsiString difference = p.d.StatusLine();
  p.d.Click(300, 100);
  ASSERT_EQ(p.d.Evaluations()->Count(), 1);
  auto *d = dynamic_cast<TDistMark *>(p.d.Evaluations()->Items(0));
  ASSERT_NE(d, nullptr);
  double x, y;
  p.d.PixelToValue(TPoint(300, 100), x, y);
  EXPECT_EQ(d->X2(), x);
  EXPECT_EQ(d->Y2(), y);
  EXPECT_EQ(p.d.StatusLine(), difference);
  EXPECT_EQ(Clipboard()->AsText(), "kept");
  EXPECT_FALSE(static_cast<bool>(d->OnEdit()));
  d->UpdatePoints();
  EXPECT_EQ(d->P1(), TPoint(100, 200));
  EXPECT_EQ(d->P2(), TPoint(300, 100));
}

TEST(DiagramEvaluations, TheRangeModeMakesAPeakSumThatADoubleClickKeeps) {
  PeakPlot p;
  p.d.StartPeakSum();
  p.PickRange(30, 10);
  ASSERT_EQ(p.d.Evaluations()->Count(), 1);
  auto *sum = dynamic_cast<TPeakSum *>(p.d.Evaluations()->Items(0));
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->FirstIndex(), 10);
  EXPECT_EQ(sum->LastIndex(), 30);
  std::vector<TXYPoint> points;
  for (int i = 10; i <= 30; ++i) points.push_back({p.x.Values(i), p.y.Values(i)});
  EXPECT_DOUBLE_EQ(sum->ResultValue(), TIntegrals::Compute(55, points));
  EXPECT_EQ(p.d.StatusLine(), "I = " + p.y.GetValueUnitString(sum->ResultValue()));
  EXPECT_EQ(Clipboard()->AsText(), p.y.GetValueString(true, sum->ResultValue()));
  // The shading is drawn in the curve's colour under the peak.
  p.d.Invalidate();
  p.d.Settle();
  const TPoint top = p.Row(20), base = p.Row(10);
  EXPECT_EQ(QColor(p.d.SurfaceImage().pixel(top.X, (top.Y + base.Y) / 2)), QColor(Qt::blue));
  p.d.Cursor = TPoint(top.X, (top.Y + base.Y) / 2);
  p.d.DoubleClick(top.X, (top.Y + base.Y) / 2);
  EXPECT_EQ(p.d.Evaluations()->Count(), 1);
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
