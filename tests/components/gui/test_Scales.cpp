// The axis: ticks for linear, hour and log scales, mapping, labels that do
// not overlap, margin alignment and panning.
#include "GuiTestEnv.h"

#include "Channels.h"
#include "MathTextGui.h"
#include "Scales.h"

#include <cmath>
#include <limits>

namespace {

// Records the labels instead of drawing them.
class RecordingScale : public TScale {
public:
  using TScale::TScale;
  struct Label {
    int x, y;
    unsigned align;
    AnsiString text;
    int width;
  };
  std::vector<Label> Labels;

protected:
  void DrawLabel(TCanvas *Canvas, int X, int Y, unsigned Align, const AnsiString &Text) override {
    Labels.push_back({X, Y, Align, Text, MathTextWidth(Canvas, Text)});
    TScale::DrawLabel(Canvas, X, Y, Align, Text);
  }
};

struct Axis {
  TChannel ch{nullptr};
  RecordingScale scale{nullptr};
  explicit Axis(double mn, double mx, double step, TScaleKind kind = sclBottom, int w = 401, int h = 401) {
    ch.SetMin(mn);
    ch.SetMax(mx);
    ch.SetScale(step);
    ch.SetDec(0);
    scale.SetKind(kind);
    scale.SetBounds(0, 0, w, h);
    scale.SetChannel(&ch);
  }
  std::vector<double> TickValues() {
    std::vector<double> v;
    for (int i = 0; i <= scale.TickCount(); ++i) v.push_back(scale.LogTickValue(i * scale.MinorStep() + scale.FirstTick()));
    return v;
  }
  std::vector<double> LabelledValues() {
    std::vector<double> v;
    for (int i = 0; i <= scale.TickCount(); ++i)
      if ((scale.LabelPhase() + i) % scale.LabelEvery() == 0) v.push_back(i * scale.MinorStep() + scale.FirstTick());
    return v;
  }
};

TEST(ScaleTicks, LinearDivisions) {
  struct Case {
    double step;
    double minor;
    int every;
  } cases[] = {
      {25, 5, 5},    // 25 is no multiple of 10: a fifth of the step
      {100, 10, 5},  // NiceStep shrinks 100 to 50 on a 400-pixel axis
      {10, 1, 10},   // exactly a power of ten: ten minor ticks
  };
  for (const Case &c : cases) {
    Axis a(0, 100, c.step);
    EXPECT_DOUBLE_EQ(a.scale.MinorStep(), c.minor) << c.step;
    EXPECT_EQ(a.scale.LabelEvery(), c.every) << c.step;
    EXPECT_DOUBLE_EQ(a.scale.FirstTick(), 0) << c.step;
    EXPECT_NEAR(a.scale.TickCount() * a.scale.MinorStep(), 100, 1e-9) << c.step;
  }
  Axis a(0, 100, 25);
  std::vector<double> labels = a.LabelledValues();
  ASSERT_EQ(labels.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(labels[i], 25.0 * i, 1e-9);
  // An offset start: the first tick is the first minor step inside the range.
  Axis b(12, 88, 25);
  EXPECT_DOUBLE_EQ(b.scale.FirstTick(), 15);  // the first minor tick at or above 12
  EXPECT_NEAR(b.LabelledValues().front(), 25, 1e-9);
}

TEST(ScaleTicks, HourScaleUsesTwelves) {
  TChannel ch(nullptr);
  ch.SetTimeScale(tscHour);
  ch.SetMin(0);
  ch.SetMax(100 * 3600.0);
  ch.SetScale(10 * 3600.0);
  TScale s(nullptr);
  s.SetBounds(0, 0, 401, 30);
  s.SetKind(sclBottom);
  s.SetChannel(&ch);
  EXPECT_NEAR(s.MinorStep(), 1.2 * 3600, 1e-6);
  EXPECT_EQ(s.LabelEvery(), 10);  // labels every 12 h
}

TEST(ScaleTicks, LogScaleDecades) {
  Axis a(0, 3, 1);
  a.ch.SetLogScale(true);
  a.scale.SetChannel(&a.ch);
  EXPECT_NEAR(a.scale.MinorStep(), 0.1, 1e-12);
  EXPECT_EQ(a.scale.LabelEvery(), 10);
  std::vector<double> t = a.TickValues();
  ASSERT_FALSE(t.empty());
  EXPECT_NEAR(t.front(), 0, 1e-9);
  EXPECT_LE(t.back(), 3 + 1e-9);
  // 1, 2, 2, 3 ... 9 times the decade.
  EXPECT_NEAR(a.scale.LogTickValue(0.0), 0, 1e-12);
  EXPECT_NEAR(a.scale.LogTickValue(0.1), std::log10(2.0), 1e-12);
  EXPECT_NEAR(a.scale.LogTickValue(0.2), std::log10(2.0), 1e-12);
  EXPECT_NEAR(a.scale.LogTickValue(0.5), std::log10(5.0), 1e-12);
  EXPECT_NEAR(a.scale.LogTickValue(1.9), 1 + std::log10(9.0), 1e-12);
  EXPECT_NEAR(a.scale.LogTickValue(-0.9), -1 + std::log10(2.0), 1e-12);
  // Labels of the decades show the quantity itself, 10^n as a value.
  TBitmap bmp(401, 40);
  a.scale.DrawScale(bmp.Canvas(), 401, 40);
  ASSERT_FALSE(a.scale.Labels.empty());
  EXPECT_EQ(a.scale.Labels.front().text, "1");
  EXPECT_EQ(a.scale.Labels.back().text, "1000");
  Axis b(-2, 1, 1);
  b.ch.SetLogScale(true);
  b.scale.SetChannel(&b.ch);
  b.scale.DrawScale(bmp.Canvas(), 401, 40);
  ASSERT_FALSE(b.scale.Labels.empty());
  EXPECT_EQ(b.scale.Labels.front().text, AnsiString("0") + FormatSettings().DecimalSeparator + "01");
  EXPECT_EQ(b.scale.Labels.back().text, "10");
}

TEST(ScaleTicks, ListenersRegisterThroughAPublishedMethod) {
  // Forms bind a diagram to its scales by the method's name.
  const void *code = TScale::StaticClassInfo().MethodAddress("RegisterChangedEvent");
  ASSERT_NE(code, nullptr);
  Axis a(0, 100, 25);
  TObject listener;
  int calls = 0;
  const TChangedEvent e([&](TObject *, TChangedFlag) { ++calls; });
  reinterpret_cast<void (*)(TObject *, TObject *, const TChangedEvent &)>(code)(&a.scale, &listener, e);
  a.ch.SetMax(200);
  EXPECT_GT(calls, 0);
}

TEST(ScaleTicks, AbsurdDivisionIsCoarsened) {
  // A range and step from a file that would give a billion ticks.
  Axis a(0, 1e6, 1e-3);
  EXPECT_LE(a.scale.TickCount(), TScale::MaxTicks);
  EXPECT_GE(a.scale.TickCount(), 10);
  EXPECT_GE(a.scale.LabelEvery(), 1);
  TBitmap bmp(401, 40);
  a.scale.DrawScale(bmp.Canvas(), 401, 40);  // draws in bounded time
  EXPECT_FALSE(a.scale.Labels.empty());
}

TEST(ScaleMapping, ClampNanAndNoMapping) {
  Axis a(0, 100, 25);
  EXPECT_DOUBLE_EQ(a.scale.Factor(), 4.0);  // 400 pixels for 100 units
  EXPECT_EQ(a.scale.ValueToPixel(50), 200);
  EXPECT_DOUBLE_EQ(a.scale.PixelToValue(200), 50);
  EXPECT_EQ(a.scale.ValueToPixel(1e12), 32000);
  EXPECT_EQ(a.scale.ValueToPixel(-1e12), -32000);
  EXPECT_EQ(a.scale.ValueToPixel(std::numeric_limits<double>::quiet_NaN()), -32000);
  EXPECT_EQ(a.scale.ValueToPixel(std::numeric_limits<double>::infinity()), 32000);
  // Vertical: Max at the top.
  Axis v(0, 100, 25, sclLeft, 50, 401);
  EXPECT_EQ(v.scale.ValueToPixel(100), 0);
  EXPECT_EQ(v.scale.ValueToPixel(0), 400);
  // Min = Max: no mapping, nothing drawn.
  Axis z(5, 5, 1);
  EXPECT_EQ(z.scale.Factor(), 0);
  EXPECT_EQ(z.scale.ValueToPixel(5), 0);
  EXPECT_EQ(z.scale.PixelToValue(17), 0);
  TBitmap bmp(401, 40);
  z.scale.DrawScale(bmp.Canvas(), 401, 40);
  EXPECT_TRUE(z.scale.Labels.empty());
}

TEST(ScaleMapping, ZoomWindow) {
  Axis a(0, 100, 25);
  a.scale.SetZoomMin(0.25);
  a.scale.SetZoomMax(0.75);
  EXPECT_TRUE(a.scale.Zoomed());
  EXPECT_EQ(a.scale.ZoomShift(), 200);
  EXPECT_EQ(a.scale.ValueToPixel(25), 0);
  EXPECT_EQ(a.scale.ValueToPixel(75), 400);
  a.scale.SetZoomMin(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(a.scale.ZoomMin(), 0);
  a.scale.SetZoomMax(7);
  EXPECT_EQ(a.scale.ZoomMax(), 1);
}

struct Counter : TObject {
  explicit Counter(int *c) : n(c) {}
  int *n;
  void Hit(TObject *) { ++*n; }
};
struct Listener : TObject {
  explicit Listener(int *c) : n(c) {}
  int *n;
  void Changed(TObject *, TChangedFlag f) {
    if (f == chgFormat) ++*n;
  }
};

// b starts left of the right edge of a (each label half its width + 1
// around its centre).
bool Overlap(const RecordingScale::Label &a, const RecordingScale::Label &b) {
  return b.x - b.width / 2 - 1 < a.x + a.width / 2 + 1;
}

TEST(ScaleLabels, HorizontalLabelsNeverOverlap) {
  // 0..1000 with step 10 on 120 pixels: most labels must give way.
  Axis a(0, 1000, 10, sclBottom, 121, 30);
  TBitmap bmp(121, 30);
  bmp.Canvas()->Font()->SetSize(8);
  a.scale.DrawScale(bmp.Canvas(), 121, 30);
  const auto &l = a.scale.Labels;
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l.front().text, "0");
  for (size_t i = 1; i < l.size(); ++i) EXPECT_FALSE(Overlap(l[i - 1], l[i])) << l[i].text;
  for (const auto &lab : l) {
    EXPECT_GE(lab.x - lab.width / 2 - 1, 1);
    EXPECT_LE(lab.x + lab.width / 2 + 1, 120);
    EXPECT_EQ(lab.align, TA_CENTER | TA_TOP);
  }
  // Fewer labels than labelled ticks were drawn.
  EXPECT_LT(l.size(), a.LabelledValues().size());
}

TEST(ScaleLabels, VerticalLabelsStackUpward) {
  Axis a(0, 1000, 10, sclLeft, 60, 101);
  TBitmap bmp(60, 101);
  a.scale.DrawScale(bmp.Canvas(), 60, 101);
  const auto &l = a.scale.Labels;
  ASSERT_GE(l.size(), 2u);
  int h = bmp.Canvas()->TextHeight("0");
  for (size_t i = 1; i < l.size(); ++i) EXPECT_LE(l[i].y, l[i - 1].y - h) << l[i].text;
  for (const auto &lab : l) {
    EXPECT_LE(lab.y, 101);
    EXPECT_EQ(lab.align, TA_RIGHT | TA_BOTTOM);
  }
}

// A tick label that would run into the stacked title is left out; the
// others stay.
TEST(ScaleLabels, VerticalLabelsKeepClearOfTheTitle) {
  for (TScaleKind kind : {sclLeft, sclRight}) {
    SCOPED_TRACE(kind == sclLeft ? "left" : "right");
    Axis a(0, 0.15, 0.05, kind, 64, 300);
    a.ch.SetDec(2);
    a.ch.SetSymbol("1/&\xD6&l_K");
    a.ch.SetUnits("1/&\xD6pm");
    a.scale.SetSymbolUnit(true);
    TBitmap bmp(64, 300);
    TCanvas *c = bmp.Canvas();
    a.scale.DrawScale(c, 64, 300);
    const auto &l = a.scale.Labels;
    ASSERT_GE(l.size(), 4u);
    // The title: symbol and unit centred on one column, from the top to the
    // unit's bottom.
    const int half = std::max(l[0].width, l[1].width) / 2 + 2;
    const TRect title(l[0].x - half, 0, l[0].x + half, l[1].y + c->TextHeight("0"));
    const int h = c->TextHeight("0");
    std::vector<AnsiString> shown;
    for (size_t i = 2; i < l.size(); ++i) {
      const bool right = (l[i].align & TA_RIGHT) == TA_RIGHT;
      const TRect r(right ? l[i].x - l[i].width : l[i].x, l[i].y - h, right ? l[i].x : l[i].x + l[i].width, l[i].y);
      EXPECT_FALSE(r.Left < title.Right && title.Left < r.Right && r.Top < title.Bottom && title.Top < r.Bottom)
          << l[i].text << " runs into the title";
      shown.push_back(l[i].text);
    }
    EXPECT_EQ(shown.front(), "0") << "the labels below the title stay";
  }
}

TEST(ScaleLabels, TitleInMathText) {
  Axis a(0, 100, 25, sclLeft, 60, 200);
  a.ch.SetSymbol("R");
  a.ch.SetUnits("1/s");
  a.scale.SetSymbolUnit(true);
  TBitmap bmp(60, 200);
  a.scale.DrawScale(bmp.Canvas(), 60, 200);
  ASSERT_GE(a.scale.Labels.size(), 2u);
  EXPECT_EQ(a.scale.Labels[0].text, "R");
  EXPECT_EQ(a.scale.Labels[1].text, "1/s");
  Axis b(0, 100, 25, sclBottom, 401, 40);
  b.ch.SetSymbol("&b");
  b.ch.SetUnits("&\xB0");
  b.scale.SetSymbolUnit(true);
  TBitmap bb(401, 40);
  b.scale.DrawScale(bb.Canvas(), 401, 40);
  EXPECT_EQ(b.scale.Labels[0].text, b.ch.SymbolUnit() + " ");
  EXPECT_EQ(b.scale.Labels[0].align, TA_RIGHT | TA_BOTTOM);
}

TEST(ScaleMargins, AlignWithTheNeighbours) {
  TPanel parent(nullptr);
  parent.SetBounds(0, 0, 500, 300);
  TChannel cx(nullptr), cy(nullptr);
  auto *left = new TScale(&parent);
  left->SetParent(&parent);
  left->SetKind(sclLeft);
  left->SetBounds(0, 0, 60, 260);
  left->SetChannel(&cy);
  auto *bottom = new TScale(&parent);
  bottom->SetParent(&parent);
  bottom->SetKind(sclBottom);
  bottom->SetBounds(0, 260, 500, 40);
  bottom->SetChannel(&cx);
  bottom->Margin()->SetScrollerAdjust(16);
  left->SetAutoMargin(true);
  bottom->SetAutoMargin(true);
  EXPECT_EQ(bottom->Margin()->Left(), 60);
  EXPECT_EQ(left->Margin()->Bottom(), 0 + 260 + 0 - 260);
  // The plot starts where the left axis ends.
  EXPECT_EQ(bottom->ValueToPixel(cx.Min()) + bottom->Margin()->Left(), 60);
  delete left;
  EXPECT_EQ(bottom->Margin()->Left(), 0);
  EXPECT_EQ(bottom->Margin()->Right(), 0);
  TScaleMargin m;
  m.SetLeft(-5);
  EXPECT_EQ(m.Left(), 0);
}

TEST(ScalePan, CancelRestoresDropKeeps) {
  for (bool drop : {false, true}) {
    // The listener outlives the channel, which tells it of its end.
    int notified = 0;
    Listener listener(&notified);
    Axis a(0, 100, 25);
    int dragged = 0;
    Counter counter(&dragged);
    a.scale.OnDragged.Bind<&Counter::Hit>(&counter);
    TChangedEvent e;
    e.Bind<&Listener::Changed>(&listener);
    a.ch.RegisterChangedEvent(&listener, e);
    a.scale.StartPan(100, 5);
    bool accept = false;
    a.scale.DragOver(&a.scale, 140, 5, dsDragMove, accept);
    EXPECT_TRUE(accept);
    EXPECT_DOUBLE_EQ(a.ch.Min(), -10);  // 40 pixels at 4 pixels per unit
    EXPECT_DOUBLE_EQ(a.ch.Max(), 90);
    EXPECT_EQ(notified, 0);  // the channel tells nobody during the pan
    EXPECT_DOUBLE_EQ(a.scale.PixelToValue(0), -10);
    if (drop) a.scale.DragDrop(&a.scale, 140, 5);
    a.scale.DoEndDrag(drop ? &a.scale : nullptr, 140, 5);
    EXPECT_EQ(a.ch.UpdateCount(), 0);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(dragged, drop ? 1 : 0);
    EXPECT_DOUBLE_EQ(a.ch.Min(), drop ? -10 : 0);
    EXPECT_DOUBLE_EQ(a.ch.Max(), drop ? 90 : 100);
    a.ch.RegisterChangedEvent(&listener, TChangedEvent());
  }
}

TEST(ScaleBinding, FollowsTheChannelAndTellsListeners) {
  // The listener outlives the scale, which tells it of its end.
  int n = 0;
  Listener listener(&n);
  Axis a(0, 100, 25);
  TChangedEvent e;
  e.Bind<&Listener::Changed>(&listener);
  a.scale.RegisterChangedEvent(&listener, e);
  a.ch.SetMax(200);
  EXPECT_EQ(n, 1);
  EXPECT_DOUBLE_EQ(a.scale.Factor(), 2.0);
  {
    TChannel gone(nullptr);
    a.scale.SetChannel(&gone);
  }
  EXPECT_EQ(a.scale.Channel(), nullptr);
  EXPECT_EQ(a.scale.Factor(), 0);
}

TEST(ScaleMapping, PolarPutsMinInTheMiddle) {
  Axis a(0, 100, 25);
  a.scale.SetPolar(true);
  EXPECT_DOUBLE_EQ(a.scale.Factor(), 2.0);
  EXPECT_EQ(a.scale.ValueToPixel(0), 200);
  EXPECT_EQ(a.scale.ValueToPixel(100), 400);
  EXPECT_EQ(a.scale.ValueToPixel(-100), 0);  // the mirrored half
  Axis v(0, 100, 25, sclLeft, 50, 401);
  v.scale.SetPolar(true);
  EXPECT_EQ(v.scale.ValueToPixel(100), 0);
  EXPECT_EQ(v.scale.ValueToPixel(0), 200);
  // Labels on both halves show the distance from the pole.
  TBitmap bmp(401, 40);
  a.scale.DrawScale(bmp.Canvas(), 401, 40);
  ASSERT_GE(a.scale.Labels.size(), 3u);
  EXPECT_EQ(a.scale.Labels.front().text, a.ch.GetValueString(false, 100));
}

TEST(ScaleGrid, MajorAndMinorLines) {
  Axis a(0, 100, 25);
  for (TColor minor : {clWhite, clRed}) {
    TBitmap bmp(401, 50);
    TCanvas *c = bmp.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 401, 50));
    c->Pen()->SetColor(clBlack);
    a.scale.DrawGrid(nullptr, c, minor, 401, 50);
    EXPECT_EQ(c->Pen()->Color(), clBlack);  // the major colour is kept
    for (int x : {0, 100, 200, 300}) EXPECT_EQ(c->Pixels(x, 25), clBlack) << x;
    EXPECT_EQ(c->Pixels(120, 25), minor == clWhite ? clWhite : clRed);  // minor lines 20 pixels apart
    EXPECT_EQ(c->Pixels(110, 25), clWhite);
  }
}

TEST(ScaleLabels, ZoomedMinorTicksGetLabelsWhenFarApart) {
  Axis a(0, 100, 25, sclBottom, 1201, 40);
  a.scale.SetZoomMin(0.45);
  a.scale.SetZoomMax(0.55);
  TBitmap bmp(1201, 40);
  TCanvas *c = bmp.Canvas();
  c->SetFont(a.scale.Font());
  int distance = static_cast<int>(Round(a.scale.Factor() * a.scale.MinorStep()));
  ASSERT_GT(distance, 8 * c->TextWidth("0"));  // the set-up: minor ticks far apart
  a.scale.DrawScale(c, 1201, 40);
  int majors = static_cast<int>(a.LabelledValues().size());
  EXPECT_GT(static_cast<int>(a.scale.Labels.size()), majors);
  // Unzoomed, the same minor distance would not be labelled.
  Axis b(0, 100, 25, sclBottom, 1201, 40);
  TBitmap bb(1201, 40);
  b.scale.DrawScale(bb.Canvas(), 1201, 40);
  EXPECT_EQ(b.scale.Labels.size(), b.LabelledValues().size());
}

}  // namespace
