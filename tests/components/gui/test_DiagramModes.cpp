// The diagram's mouse modes: zoom, range, point and two-point with their
// completion rules, cancelling, the prompts and status texts, the status
// timer, scrolling beyond an edge, the plain and the double click, a dropped
// value and the text-mark dialog; and the same through real Qt mouse events.
#include "GuiTestEnv.h"

#include "Channels.h"
#include "ComCtrls.h"
#include "Diagrams.h"
#include "Scales.h"
#include "Utility.h"

#include <QApplication>
#include <QMouseEvent>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What reached the diagram's evaluation seams.
struct Added {
  std::string kind;
  TCurve *curve;
  TPoint p1, p2;
  int start, end;
  AnsiString text;
};

class ModeDiagram : public TDiagram {
public:
  using TDiagram::TDiagram;
  std::vector<Added> added;
  TPoint cursor{-50, -50};
  bool captured = false;
  // The double click's hit test.
  bool hit = false;
  std::vector<TPoint> hitTests;
  int edits = 0;
  // The dialog: what the user enters and which button he presses.
  AnsiString enter;
  int sizeItem = 0, orientationItem = 0;
  TModalResult answer = mrOk;
  AnsiString offered, shownCaption, shownSizeItem;
  bool coordinatesDuringDialog = true;

  void Settle() {
    for (int i = 0; i < 6; ++i) SurfaceImage();
  }
  void Click(int x, int y) {
    MouseDown(mbLeft, TShiftState(), x, y);
    MouseUp(mbLeft, TShiftState(), x, y);
  }
  void Move(int x, int y) { MouseMove(TShiftState(), x, y); }
  void Drag(int x, int y) { MouseMove(TShiftState{ssLeft}, x, y); }

protected:
  void AddTextMark(TCurve *c, TPoint p) override { added.push_back({"text", c, p, {}, 0, 0, TextMarkText()}); }
  void AddVertMark(TCurve *c, TPoint p) override { added.push_back({"vert", c, p, {}, 0, 0, {}}); }
  void AddHorzMark(TCurve *c, TPoint p) override { added.push_back({"horz", c, p, {}, 0, 0, {}}); }
  void AddDistMark(TCurve *c, TPoint p1, TPoint p2) override { added.push_back({"dist", c, p1, p2, 0, 0, {}}); }
  void AddXMeanValue(TCurve *c, int a, int b) override { added.push_back({"xmean", c, {}, {}, a, b, {}}); }
  void AddPeakMeanValue(TCurve *c, int a, int b) override { added.push_back({"peakmean", c, {}, {}, a, b, {}}); }
  void AddLineFit(TCurve *c, int a, int b) override { added.push_back({"linefit", c, {}, {}, a, b, {}}); }
  void AddLineFitOrigin(TCurve *c, int a, int b) override { added.push_back({"linefit0", c, {}, {}, a, b, {}}); }
  void AddXLineFit(TCurve *c, int a, int b) override { added.push_back({"xlinefit", c, {}, {}, a, b, {}}); }
  void AddPeakSum(TCurve *c, int a, int b) override {
    // Too few points: the evaluation refuses.
    throw Exception("too few points");
  }
  bool HitTestEvaluations(const TPoint &P, TEditEvent &OnEdit) override {
    hitTests.push_back(P);
    if (hit) OnEdit = TEditEvent(std::function<void()>([this] { ++edits; }));
    return hit;
  }
  TModalResult ShowTextDialog(TEditTextForm *F) override {
    // What FormShow puts into the edit field.
    offered = F->EditTextString();
    shownCaption = F->Caption();
    shownSizeItem = F->TextRadioGroup->Items()->Get(2);
    coordinatesDuringDialog = Coordinates();
    F->EditText->SetText(enter);
    F->TextRadioGroup->SetItemIndex(sizeItem);
    F->OrientationRadioGroup->SetItemIndex(orientationItem);
    return answer;
  }
  TPoint CursorPos() const override { return cursor; }
  void SetMouseCapture(bool On) override { captured = On; }
};

// A 301 x 301 diagram over X 0..100 (U in kV) and Y 0..10 (R in V) with
// one curve of 20 points, x = 5 i, y = 5: row i lies at pixel (15 i, 150).
struct Plot {
  TChannel x{nullptr}, y{nullptr};
  TScale xs{nullptr}, ys{nullptr};
  ModeDiagram d{nullptr};
  TCurve *curve = nullptr;
  int zooms = 0;
  std::vector<AnsiString> statusChanges;
  explicit Plot(int gapRow = -1) {
    x.SetMin(0);
    x.SetMax(100);
    x.SetSymbol("U");
    x.SetUnits("kV");
    x.SetDec(1);
    y.SetMin(0);
    y.SetMax(10);
    y.SetSymbol("R");
    y.SetUnits("V");
    y.SetDec(2);
    for (int i = 0; i < 20; ++i) {
      x.SetValues(i, 5.0 * i);
      y.SetValues(i, 5);
    }
    if (gapRow >= 0) x.SetValid(gapRow, false);
    xs.SetKind(sclBottom);
    xs.SetBounds(0, 0, 301, 40);
    ys.SetKind(sclLeft);
    ys.SetBounds(0, 0, 40, 301);
    xs.SetChannel(&x);
    ys.SetChannel(&y);
    d.SetBounds(0, 0, 301, 301);
    d.SetXScale(&xs);
    d.SetYScale(&ys);
    curve = new TCurve(&d, &x, &y);
    d.Curves()->Add(curve);
    d.OnZoom = TNotifyEvent(std::function<void(TObject *)>([this](TObject *) { ++zooms; }));
  }
  TPoint Row(int i) {
    TPoint p;
    curve->ValueToPoint(x.Values(i), y.Values(i), p);
    return p;
  }
};

struct Separator {
  char saved = FormatSettings().DecimalSeparator;
  explicit Separator(char c) { FormatSettings().DecimalSeparator = c; }
  ~Separator() { FormatSettings().DecimalSeparator = saved; }
};

}  // namespace

TEST(DiagramModes, ZoomCompletesOnlyWithFivePixelsBothWays) {
  struct Step {
    char what;  // c click, p press, r release, m move, d drag with the button held
    int x, y;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
    int state;  // the zoom state afterwards; 0 = zoomed
    TRect zoomed;
  } cases[] = {
      {"3 pixels wide waits", {{'c', 100, 100}, {'m', 103, 300}, {'c', 103, 300}}, 3, {}},
      {"then 50 pixels zooms",
       {{'c', 100, 100}, {'m', 103, 300}, {'c', 103, 300}, {'m', 150, 300}, {'c', 150, 300}},
       0,
       TRect(100, 100, 150, 300)},
      {"press, drag, release", {{'p', 100, 100}, {'d', 200, 200}, {'r', 200, 200}}, 0, TRect(100, 100, 200, 200)},
      {"press and release at one point", {{'p', 100, 100}, {'r', 100, 100}}, 2, {}},
      // The second corner is the last position moved to, not the click.
      {"click far from the last move", {{'c', 100, 100}, {'m', 102, 102}, {'c', 250, 250}}, 3, {}},
  };
  for (const Case &c : cases) {
    Plot p;
    std::vector<TRect> rects;
    p.d.SetStatusLine("vorher");
    p.d.StartZoomMode([&](const TRect &r) { rects.push_back(r); });
    EXPECT_TRUE(p.d.captured) << c.name;
    for (const Step &s : c.steps) {
      switch (s.what) {
        case 'c': p.d.Click(s.x, s.y); break;
        case 'p': p.d.MouseDown(mbLeft, TShiftState(), s.x, s.y); break;
        case 'r': p.d.MouseUp(mbLeft, TShiftState(), s.x, s.y); break;
        case 'm': p.d.Move(s.x, s.y); break;
        case 'd': p.d.Drag(s.x, s.y); break;
      }
    }
    EXPECT_EQ(p.d.ZoomState(), c.state) << c.name;
    if (c.state == 0) {
      ASSERT_EQ(rects.size(), 1u) << c.name;
      EXPECT_EQ(rects[0], c.zoomed) << c.name;
      EXPECT_EQ(p.d.StatusLine(), "vorher") << c.name;
      EXPECT_FALSE(p.d.captured) << c.name;
      EXPECT_EQ(p.zooms, 1) << c.name;
      EXPECT_TRUE(p.d.Modified()) << c.name;
    } else {
      EXPECT_TRUE(rects.empty()) << c.name;
      EXPECT_EQ(p.zooms, 0) << c.name;
    }
  }
}

TEST(DiagramModes, StartZoomZoomsToTheBand) {
  Plot p;
  p.d.StartZoom();
  p.d.Click(0, 0);
  p.d.Move(150, 150);
  p.d.Click(150, 150);
  EXPECT_EQ(p.d.ZoomState(), 0);
  const TZoomRect z = p.d.Zoom();
  EXPECT_NEAR(z.XMin, 0, 1e-9);
  EXPECT_NEAR(z.XMax, 150.0 / 301, 1e-9);
  EXPECT_NEAR(z.YMin, 151.0 / 301, 1e-9);
  EXPECT_NEAR(z.YMax, 1, 1e-9);
  // The zoom itself and the end of the mode.
  EXPECT_EQ(p.zooms, 2);
}

TEST(DiagramModes, TwoPointModeNeedsFivePixelsOneWay) {
  struct Case {
    int dx, dy;
    bool completes;
  } cases[] = {{5, 0, true}, {0, -5, true}, {4, 4, false}, {-4, 0, false}};
  for (const Case &c : cases) {
    Plot p;
    p.d.SetStatusLine("vorher");
    p.d.StartDistMark();
    p.d.Move(100, 100);
    EXPECT_EQ(p.d.StatusLine(), "Bezugspunkt anklicken:  U =  33,3 kV,   R =  6,67 V");
    p.d.Click(100, 100);
    p.d.Move(100 + c.dx, 100 + c.dy);
    p.d.Click(100 + c.dx, 100 + c.dy);
    EXPECT_EQ(p.d.TwoPointState() == 0, c.completes) << c.dx << "," << c.dy;
    if (c.completes) {
      ASSERT_EQ(p.d.added.size(), 1u);
      EXPECT_EQ(p.d.added[0].kind, "dist");
      EXPECT_EQ(p.d.added[0].curve, p.curve);
      EXPECT_EQ(p.d.added[0].p1, TPoint(100, 100));
      EXPECT_EQ(p.d.added[0].p2, TPoint(100 + c.dx, 100 + c.dy));
      // The difference stays in the status line.
      EXPECT_EQ(p.d.StatusLine().substr(0, 12), "Differenz:  ");
    } else {
      EXPECT_TRUE(p.d.added.empty());
    }
  }
}

TEST(DiagramModes, RangeStaysWithinTheRunOfItsStart) {
  Plot p(10);
  std::vector<Added> got;
  p.d.StartRangeMode(false, [&](TCurve *c, int a, int b) { got.push_back({"range", c, {}, {}, a, b, {}}); });
  const TPoint start = p.Row(5);
  p.d.Move(start.X, start.Y);
  EXPECT_EQ(p.d.StatusLine().substr(0, 27), "Bereichsanfang anklicken:  ");
  p.d.Click(start.X, start.Y);
  ASSERT_EQ(p.d.RangeState(), 2);
  EXPECT_EQ(p.d.RangeStart(), 5);
  for (int x : {200, 250, 300}) {
    p.d.Move(x, start.Y);
    EXPECT_EQ(p.d.RangeEnd(), 9) << x;
  }
  // Back onto the start: start = end keeps the mode waiting.
  p.d.Move(start.X, start.Y);
  p.d.Click(start.X, start.Y);
  EXPECT_EQ(p.d.RangeState(), 2);
  EXPECT_TRUE(got.empty());
  // Leftwards, then a click completes with the range as picked.
  const TPoint left = p.Row(2);
  p.d.Move(left.X, left.Y);
  p.d.Click(left.X, left.Y);
  EXPECT_EQ(p.d.RangeState(), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].curve, p.curve);
  EXPECT_EQ(got[0].start, 5);
  EXPECT_EQ(got[0].end, 2);
}

TEST(DiagramModes, RangeCommandsReachTheirSeamsAndARefusalEndsTheMode) {
  struct Case {
    void (TDiagram::*start)();
    const char *kind;
  } cases[] = {{&TDiagram::StartXMeanValue, "xmean"},    {&TDiagram::StartPeakMeanValue, "peakmean"},
               {&TDiagram::StartLineFit, "linefit"},     {&TDiagram::StartLineFitOrigin, "linefit0"},
               {&TDiagram::StartXLineFit, "xlinefit"},   {&TDiagram::StartPeakSum, nullptr}};
  for (const Case &c : cases) {
    Plot p;
    p.d.SetStatusLine("vorher");
    (p.d.*c.start)();
    p.d.Click(p.Row(3).X, p.Row(3).Y);
    p.d.Move(p.Row(7).X, p.Row(7).Y);
    EXPECT_NO_THROW(p.d.Click(p.Row(7).X, p.Row(7).Y));
    EXPECT_FALSE(p.d.ModeRunning());
    EXPECT_EQ(p.d.StatusLine(), "vorher");
    if (c.kind) {
      ASSERT_EQ(p.d.added.size(), 1u) << c.kind;
      EXPECT_EQ(p.d.added[0].kind, c.kind);
      EXPECT_EQ(p.d.added[0].start, 3);
      EXPECT_EQ(p.d.added[0].end, 7);
    } else {
      EXPECT_TRUE(p.d.added.empty());
    }
  }
}

TEST(DiagramModes, RangeStartNeedsACurvePoint) {
  struct Case {
    bool tabularEditOnly, tabularEdit;
    TPoint at;
    bool found;
  } cases[] = {{false, true, TPoint(45, 150), true},
               {true, false, TPoint(45, 150), false},
               {true, true, TPoint(45, 150), true}};
  for (const Case &c : cases) {
    Plot p;
    p.y.SetTabularEdit(c.tabularEdit);
    p.d.SetStatusLine("vorher");
    p.d.StartRangeMode(c.tabularEditOnly, [](TCurve *, int, int) {});
    p.d.Click(c.at.X, c.at.Y);
    EXPECT_EQ(p.d.RangeState(), c.found ? 2 : 0);
    if (c.found) {
      EXPECT_EQ(p.d.RangeStart(), 3);
    } else {
      EXPECT_EQ(p.d.StatusLine(), "vorher");
    }
  }
}

TEST(DiagramModes, RightClickAndClickOutsideRestoreTheStatusLine) {
  struct Case {
    const char *name;
    void (TDiagram::*start)();
    bool outside;  // a left click outside instead of the right click
    int zooms;
  } cases[] = {{"zoom", &TDiagram::StartZoom, false, 1},        {"range", &TDiagram::StartLineFit, false, 0},
               {"vertical", &TDiagram::StartVertMark, false, 0}, {"distance", &TDiagram::StartDistMark, false, 0},
               {"zoom outside", &TDiagram::StartZoom, true, 1}};
  for (const Case &c : cases) {
    Plot p;
    p.d.SetStatusLine("vorher");
    (p.d.*c.start)();
    p.d.Move(60, 60);
    EXPECT_NE(p.d.StatusLine(), "vorher") << c.name;
    if (c.outside)
      p.d.MouseDown(mbLeft, TShiftState(), 400, 60);
    else
      p.d.MouseDown(mbRight, TShiftState(), 60, 60);
    EXPECT_FALSE(p.d.ModeRunning()) << c.name;
    EXPECT_EQ(p.d.StatusLine(), "vorher") << c.name;
    EXPECT_EQ(p.zooms, c.zooms) << c.name;
    EXPECT_FALSE(p.d.captured) << c.name;
    EXPECT_TRUE(p.d.added.empty()) << c.name;
  }
}

TEST(DiagramModes, StartingAModeEndsTheRunningOne) {
  Plot p;
  p.d.SetStatusLine("vorher");
  p.d.StartZoom();
  p.d.Move(60, 60);
  p.d.StartLineFit();
  EXPECT_EQ(p.d.ZoomState(), 0);
  EXPECT_EQ(p.d.RangeState(), 1);
  EXPECT_EQ(p.zooms, 1);
  // A click now reaches only the range mode.
  p.d.Click(p.Row(3).X, p.Row(3).Y);
  EXPECT_EQ(p.d.RangeState(), 2);
  EXPECT_EQ(p.d.ZoomState(), 0);
  p.d.MouseDown(mbRight, TShiftState(), 60, 60);
  EXPECT_EQ(p.d.StatusLine(), "vorher");
}

TEST(DiagramModes, PointModesCompleteOnTheFirstClick) {
  struct Case {
    void (TDiagram::*start)();
    const char *kind;
    const char *prompt;
    bool restores;  // the status line before the mode comes back
  } cases[] = {
      {&TDiagram::StartVertMark, "vert", "Markierung:  U =  20,0 kV", false},
      {&TDiagram::StartHorzMark, "horz", "Markierung:  R =  3,33 V", false},
  };
  for (const Case &c : cases) {
    Plot p;
    // A greyed curve on the same channel comes first: the mark belongs to
    // the plain one.
    auto *grey = new TCurve(&p.d, &p.x, &p.y);
    grey->SetStyle(cstLines | cstGrayed);
    p.d.Curves()->Insert(0, grey);
    p.d.SetCoordinates(true);
    p.d.SetStatusLine("vorher");
    (p.d.*c.start)();
    EXPECT_EQ(p.d.ModeCurve(), p.curve);
    p.d.Move(60, 200);
    EXPECT_EQ(p.d.StatusLine(), c.prompt);
    p.d.MouseDown(mbLeft, TShiftState(), 60, 200);
    ASSERT_EQ(p.d.added.size(), 1u);
    EXPECT_EQ(p.d.added[0].kind, c.kind);
    EXPECT_EQ(p.d.added[0].p1, TPoint(60, 200));
    EXPECT_EQ(p.d.added[0].curve, p.curve);
    EXPECT_FALSE(p.d.Coordinates());
    EXPECT_EQ(p.d.StatusLine(), c.prompt);
    // The button-up does not start anything again.
    p.d.MouseUp(mbLeft, TShiftState(), 60, 200);
    EXPECT_EQ(p.d.added.size(), 1u);
  }
}

TEST(DiagramModes, StatusTextsWithBothDecimalSeparators) {
  struct Case {
    char sep;
    const char *point, *axisX, *axisY, *difference, *withY2;
  } cases[] = {
      {',', "Koordinaten:  U =  50,0 kV,   R =  5,00 V", "Markierung:  U =  50,0 kV", "Markierung:  R =  5,00 V",
       "Differenz:  U =  10,0 kV,   R = -2,00 V", "Koordinaten:  U =  50,0 kV,   R =  5,00 V,   I =  50,0 mA"},
      {'.', "Koordinaten:  U =  50.0 kV,   R =  5.00 V", "Markierung:  U =  50.0 kV", "Markierung:  R =  5.00 V",
       "Differenz:  U =  10.0 kV,   R = -2.00 V", "Koordinaten:  U =  50.0 kV,   R =  5.00 V,   I =  50.0 mA"},
  };
  for (const Case &c : cases) {
    Separator sep(c.sep);
    Plot p;
    p.d.ShowPointStatus(9, TPoint(150, 150));
    EXPECT_EQ(p.d.StatusLine(), c.point);
    p.d.ShowAxisValueStatus(15, TPoint(150, 150), true);
    EXPECT_EQ(p.d.StatusLine(), c.axisX);
    p.d.ShowAxisValueStatus(15, TPoint(150, 150), false);
    EXPECT_EQ(p.d.StatusLine(), c.axisY);
    p.d.ShowDifferenceStatus(17, TPoint(180, 210), TPoint(150, 150));
    EXPECT_EQ(p.d.StatusLine(), c.difference);
    // Outside the client area nothing changes.
    p.d.ShowPointStatus(9, TPoint(302, 150));
    EXPECT_EQ(p.d.StatusLine(), c.difference);
    TChannel y2(nullptr);
    y2.SetMin(0);
    y2.SetMax(100);
    y2.SetSymbol("I");
    y2.SetUnits("mA");
    y2.SetDec(1);
    TScale y2s(nullptr);
    y2s.SetKind(sclRight);
    y2s.SetBounds(0, 0, 40, 301);
    y2s.SetChannel(&y2);
    p.d.SetY2Scale(&y2s);
    p.d.ShowPointStatus(9, TPoint(150, 150));
    EXPECT_EQ(p.d.StatusLine(), c.withY2);
    p.d.SetY2Scale(nullptr);
  }
}

TEST(DiagramModes, TheTimerClearsTheStatusOnlyWhenTheCursorLeft) {
  struct Case {
    bool mode, coordinates;
    TPoint cursor;
    bool cleared;
  } cases[] = {{true, false, TPoint(-1, 50), true},  {false, true, TPoint(50, 400), true},
               {true, false, TPoint(50, 50), false}, {false, false, TPoint(-1, 50), false}};
  for (const Case &c : cases) {
    Plot p;
    p.d.SetCoordinates(c.coordinates);
    if (c.mode) p.d.StartZoom();
    p.d.SetStatusLine("Text");
    // The timer runs only while it has something to clear.
    EXPECT_EQ(p.d.StatusTimerRunning(), c.mode || c.coordinates);
    p.d.cursor = c.cursor;
    p.d.TimerTick();
    EXPECT_EQ(p.d.StatusLine().empty(), c.cleared);
    EXPECT_EQ(p.d.StatusTimerRunning(), !c.cleared && (c.mode || c.coordinates));
  }
  Plot quiet;
  EXPECT_FALSE(quiet.d.StatusTimerRunning());
  EXPECT_FALSE(quiet.d.DragScrollRunning());
}

TEST(DiagramModes, FeedbackIsTakenAwayBeforeItMoves) {
  struct Case {
    const char *name;
    void (TDiagram::*start)();
    bool firstClick;  // the mode shows feedback only after a first click
    int (TDiagram::*state)() const;
    int shown, hidden;  // the state with and without feedback on the screen
  } cases[] = {{"zoom band", &TDiagram::StartZoom, true, &TDiagram::ZoomState, 3, 2},
               {"vertical line", &TDiagram::StartVertMark, false, &TDiagram::PointState, 2, 1},
               {"horizontal line", &TDiagram::StartHorzMark, false, &TDiagram::PointState, 2, 1},
               {"distance line", &TDiagram::StartDistMark, true, &TDiagram::TwoPointState, 3, 2}};
  for (const Case &c : cases) {
    Plot p;
    p.d.Settle();
    const QImage before = p.d.SurfaceImage().copy();
    (p.d.*c.start)();
    if (c.firstClick) p.d.Click(50, 50);
    p.d.Move(120, 120);
    EXPECT_EQ((p.d.*c.state)(), c.shown) << c.name;
    const QImage once = p.d.SurfaceImage().copy();
    EXPECT_NE(once, before) << c.name;
    // Each move takes the old feedback away: there and back again leaves
    // the same picture.
    p.d.Move(200, 100);
    EXPECT_NE(p.d.SurfaceImage(), once) << c.name;
    p.d.Move(120, 120);
    EXPECT_EQ(p.d.SurfaceImage(), once) << c.name;
    // Away from the diagram: the feedback goes, the state says so.
    p.d.Move(-1, -1);
    EXPECT_EQ((p.d.*c.state)(), c.hidden) << c.name;
    EXPECT_EQ(p.d.SurfaceImage(), before) << c.name;
    // A repaint while the feedback is shown: it is taken away first and the
    // state knows; the next move draws it once.
    p.d.Move(120, 120);
    p.d.Invalidate();
    p.d.Settle();
    EXPECT_EQ((p.d.*c.state)(), c.hidden) << c.name;
    EXPECT_EQ(p.d.SurfaceImage(), before) << c.name;
    p.d.Move(120, 120);
    EXPECT_EQ(p.d.SurfaceImage(), once) << c.name;
  }
}

TEST(DiagramModes, PlainClickReportsTheNearestPointAndDoubleClickUndoesIt) {
  Plot p;
  auto *other = new TCurve(&p.d, &p.x, &p.x);  // y = x: rises through the plot
  p.d.Curves()->Add(other);
  std::vector<std::pair<TCurve *, int>> clicks;
  p.d.OnCurveClick = TCurveClickEvent(std::function<void(TObject *, TCurve *, int)>([&](TObject *, TCurve *c, int i) {
    clicks.push_back({c, i});
    p.d.SelectPoint(c ? c->YAxis() : nullptr, i);
  }));
  p.d.SelectPoint(&p.y, 4);
  p.d.Click(p.Row(6).X, p.Row(6).Y + 2);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], std::make_pair(p.curve, 6));
  EXPECT_EQ(p.d.MarkerCurve(), p.curve);
  // The double click: the marker goes back to row 4, the evaluations are
  // asked, nothing is hit.
  p.d.MouseDown(mbLeft, TShiftState{ssDouble}, p.Row(6).X, p.Row(6).Y + 2);
  p.d.MouseUp(mbLeft, TShiftState(), p.Row(6).X, p.Row(6).Y + 2);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1], std::make_pair(p.curve, 4));
  ASSERT_EQ(p.d.hitTests.size(), 1u);
  EXPECT_EQ(p.d.hitTests[0], TPoint(p.Row(6).X, p.Row(6).Y + 2));
  EXPECT_EQ(p.d.edits, 0);
  // A hit hands over what edits it again.
  p.d.hit = true;
  p.d.MouseDown(mbLeft, TShiftState{ssDouble}, 10, 10);
  EXPECT_EQ(p.d.edits, 1);
  // A double click during a mode only cancels it.
  p.d.SetStatusLine("vorher");
  p.d.StartZoom();
  p.d.MouseDown(mbLeft, TShiftState{ssDouble}, 10, 10);
  EXPECT_FALSE(p.d.ModeRunning());
  EXPECT_EQ(p.d.hitTests.size(), 2u);
  EXPECT_EQ(p.d.StatusLine(), "vorher");
}

TEST(DiagramModes, ClearingTheCurveListDropsTheSelectionAndTheModeCurve) {
  Plot p;
  std::vector<TCurve *> clicked;
  p.d.OnCurveClick = TCurveClickEvent(std::function<void(TObject *, TCurve *, int)>([&](TObject *, TCurve *c, int i) {
    clicked.push_back(c);
    p.d.SelectPoint(c ? c->YAxis() : nullptr, i);
  }));
  p.d.SelectPoint(&p.y, 4);
  p.d.Click(p.Row(6).X, p.Row(6).Y + 2);  // the saved marker is row 4, the current row 6
  ASSERT_EQ(p.d.MarkerCurve(), p.curve);
  p.d.StartLineFit();
  p.d.Click(p.Row(3).X, p.Row(3).Y);
  ASSERT_EQ(p.d.RangeState(), 2);
  ASSERT_EQ(p.d.ModeCurve(), p.curve);

  // The list lets go of its curves silently: the diagram hears only that
  // the list changed.
  const TPoint row5 = p.Row(5);
  p.d.Curves()->Clear();
  EXPECT_EQ(p.d.MarkerCurve(), nullptr);
  EXPECT_EQ(p.d.ModeCurve(), nullptr);
  // Painting, moving and a double click (which cancels the mode, then puts
  // the saved marker back) reach no curve that is gone.
  p.d.Settle();
  p.d.Move(row5.X, row5.Y);
  clicked.clear();
  p.d.MouseDown(mbLeft, TShiftState{ssDouble}, 10, 10);
  p.d.MouseDown(mbLeft, TShiftState{ssDouble}, 10, 10);
  for (TCurve *c : clicked) EXPECT_EQ(c, nullptr) << "a curve that is gone was reported";
  EXPECT_EQ(p.d.MarkerCurve(), nullptr);
}

TEST(DiagramModes, HoldingTheButtonBeyondAnEdgeScrolls) {
  Plot p;
  p.d.SetZoom(TZoomRect{0, 0.5, 0.25, 0.75});
  p.d.Settle();
  TControlScrollBar *vb = p.d.VertScrollBar();
  ASSERT_GT(vb->Range(), 0);
  const int top = vb->Position();
  p.d.MouseDown(mbLeft, TShiftState(), 100, 100);
  const int h = p.d.ClientHeight();
  p.d.cursor = TPoint(100, h + 29);
  p.d.Drag(100, h + 29);
  EXPECT_TRUE(p.d.DragScrollRunning());
  // 29 pixels below: two steps of the increment.
  EXPECT_EQ(vb->Position(), top + 2 * vb->Increment());
  p.d.cursor = TPoint(100, 100);
  p.d.Drag(100, 100);
  EXPECT_FALSE(p.d.DragScrollRunning());
  p.d.cursor = TPoint(100, h + 4);
  p.d.Drag(100, h + 4);
  EXPECT_TRUE(p.d.DragScrollRunning());
  // At least one increment even close to the edge.
  EXPECT_EQ(vb->Position(), top + 3 * vb->Increment());
  p.d.MouseUp(mbLeft, TShiftState(), 100, h + 4);
  EXPECT_FALSE(p.d.DragScrollRunning());
  EXPECT_LT(p.d.Zoom().YMin, 0.25);
}

TEST(DiagramModes, ADroppedValueBecomesATextMark) {
  Plot p;
  auto *grey = new TCurve(&p.d, &p.x, &p.y);
  grey->SetStyle(cstLines | cstGrayed);
  p.d.Curves()->Insert(0, grey);
  TStatusBar bar(nullptr);
  TPanel panel(nullptr);
  struct Case {
    TObject *source;
    AnsiString text;
    bool allow;
    bool accepted;
  } cases[] = {{&bar, "U =  12,5 kV", true, true},
               {&bar, "", true, false},
               {&bar, "U =  12,5 kV", false, false},
               {&panel, "U =  12,5 kV", true, false}};
  for (const Case &c : cases) {
    p.d.added.clear();
    p.d.SetAllowDropValue(c.allow);
    DraggedText = c.text;
    bool accept = false;
    p.d.DragOver(c.source, 70, 80, dsDragMove, accept);
    EXPECT_EQ(accept, c.accepted) << c.text << c.allow;
    // An empty text is refused by DragOver alone: nothing is dropped then.
    if (c.text.empty()) continue;
    p.d.DragDrop(c.source, 70, 80);
    if (c.accepted) {
      ASSERT_EQ(p.d.added.size(), 1u);
      EXPECT_EQ(p.d.added[0].kind, "text");
      EXPECT_EQ(p.d.added[0].text, c.text);
      EXPECT_EQ(p.d.added[0].curve, p.curve);
      EXPECT_EQ(p.d.added[0].p1, TPoint(70, 80));
      EXPECT_FALSE(p.d.ModeRunning());
    } else {
      EXPECT_TRUE(p.d.added.empty());
    }
  }
  DraggedText = "";
}

TEST(DiagramModes, TheTextMarkDialogStartsThePointMode) {
  struct Case {
    AnsiString enter;
    int size, orientation;
    TModalResult answer;
    int points, turn;
  } cases[] = {{"Peak", 0, 0, mrOk, 9, 0},
               {"Peak", 1, 1, mrOk, 14, 1},
               {"Peak", 2, 2, mrOk, 20, -1},
               {"", 0, 0, mrOk, 0, 0},
               {"Peak", 0, 0, mrCancel, 0, 0}};
  for (const Case &c : cases) {
    Plot p;
    p.d.SetCoordinates(true);
    p.d.SetStatusLine("E = 17,4 keV");
    p.d.enter = c.enter;
    p.d.sizeItem = c.size;
    p.d.orientationItem = c.orientation;
    p.d.answer = c.answer;
    p.d.StartTextMark();
    EXPECT_EQ(p.d.offered, "E = 17,4 keV");
    EXPECT_EQ(p.d.shownCaption, "Textmarke eingeben");
    EXPECT_EQ(p.d.shownSizeItem, A("groß"));
    EXPECT_FALSE(p.d.coordinatesDuringDialog);
    EXPECT_TRUE(p.d.Coordinates());
    EXPECT_EQ(EditTextForm->EditTextString(), "");
    if (c.points == 0) {
      EXPECT_FALSE(p.d.ModeRunning());
      continue;
    }
    EXPECT_EQ(p.d.PointState(), 1);
    EXPECT_EQ(p.d.TextMarkSize(), c.points);
    EXPECT_EQ(p.d.TextMarkOrientation(), c.turn);
    const TPoint box = p.d.Point2();
    const int w = c.turn == 0 ? box.X : c.turn == 1 ? -box.Y : box.Y;
    const int h = c.turn == 0 ? box.Y : c.turn == 1 ? box.X : -box.X;
    EXPECT_GT(w, h) << c.points;  // "Peak" is wider than high
    EXPECT_GT(h, 0);
    p.d.Move(100, 100);
    EXPECT_EQ(p.d.StatusLine().substr(0, 25), "Textposition anklicken:  ");
    p.d.Click(100, 100);
    ASSERT_EQ(p.d.added.size(), 1u);
    EXPECT_EQ(p.d.added[0].kind, "text");
    EXPECT_EQ(p.d.added[0].text, "Peak");
    EXPECT_EQ(p.d.added[0].p1, TPoint(100, 100));
    // A text mark gives the status line back.
    EXPECT_EQ(p.d.StatusLine(), "E = 17,4 keV");
  }
}

TEST(DiagramModes, TheDialogHasItsDesign) {
  TEditTextForm &f = *TCustomForm::Create<TEditTextForm>(nullptr);
  EXPECT_EQ(f.ClientWidth(), 325);
  EXPECT_EQ(f.ClientHeight(), 181);
  EXPECT_EQ(f.EditText->BoundsRect(), Bounds(56, 12, 257, 21));
  EXPECT_EQ(f.OkButton->ModalResult(), mrOk);
  EXPECT_TRUE(f.OkButton->Default());
  EXPECT_EQ(f.CancelButton->ModalResult(), mrCancel);
  EXPECT_TRUE(f.CancelButton->Cancel());
  EXPECT_EQ(f.TextRadioGroup->ItemIndex(), 0);
  EXPECT_EQ(f.OrientationRadioGroup->Items()->Get(2), A("-90°"));
  f.SetEditTextString("12,5 kV");
  f.FormShow(&f);
  EXPECT_EQ(f.EditText->Text(), "12,5 kV");
  EXPECT_TRUE(f.EditText->AutoSelect());
  f.Free();
}

TEST(DiagramModes, TheStringsHoldEighteenGermanTexts) {
  TDiagram d(nullptr);
  ASSERT_EQ(d.Strings()->Count(), 18);
  EXPECT_EQ(d.Strings()->Get(5), A("groß"));
  EXPECT_EQ(d.Strings()->Get(10), "Zoomstart anklicken");
  EXPECT_EQ(d.Strings()->Get(17), "Differenz");
}

// --- real Qt mouse events -----------------------------------------------------------

namespace {
void Send(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
}  // namespace

TEST(DiagramModesQt, PressDragReleaseZooms) {
  Plot p;
  QWidget *w = p.d.Widget();
  std::vector<TRect> rects;
  p.d.StartZoomMode([&](const TRect &r) { rects.push_back(r); });
  Send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
  Send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(200, 220));
  Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(200, 220));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], TRect(100, 100, 200, 220));
  EXPECT_FALSE(p.d.ModeRunning());
}

TEST(DiagramModesQt, RightClickRestoresTheStatusLine) {
  Plot p;
  QWidget *w = p.d.Widget();
  p.d.SetStatusLine("vorher");
  p.d.StartZoom();
  Send(w, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(100, 100));
  EXPECT_EQ(p.d.StatusLine().substr(0, 22), "Zoomstart anklicken:  ");
  Send(w, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(100, 100));
  Send(w, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(100, 100));
  EXPECT_EQ(p.d.StatusLine(), "vorher");
  EXPECT_EQ(p.zooms, 1);
}

TEST(DiagramModesQt, DoubleClickReachesTheEvaluations) {
  Plot p;
  QWidget *w = p.d.Widget();
  p.d.hit = true;
  const QPoint at(120, 80);
  Send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
  Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
  Send(w, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
  Send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
  ASSERT_EQ(p.d.hitTests.size(), 1u);
  EXPECT_EQ(p.d.hitTests[0], TPoint(120, 80));
  EXPECT_EQ(p.d.edits, 1);
}
