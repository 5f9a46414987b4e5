// The meter: range stepping on its grid, the layout of scale, bar and
// digital part (and the share the bar gives back), the pointers and the
// lamp, blinking of overloaded values, setting values with the mouse, and
// values dragged out of the digital part onto a table or dropped in.
#include "GuiTestEnv.h"

#include "Instruments.h"
#include "Tabulars.h"
#include "UtilityGui.h"
#include "Utility.h"

#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace {

// A meter 300 x 200 with channels U (blue) and I (green) from 0 to 10.
struct Meter {
  TChannel u{nullptr}, i{nullptr};
  TInstrument m{nullptr};
  Meter() {
    InitializeUtilityGui();
    for (TChannel *c : {&u, &i}) {
      c->SetMin(0);
      c->SetMax(10);
      c->SetDec(2);
    }
    u.SetSymbol("U");
    u.SetUnits("V");
    u.Pen()->SetColor(clBlue);
    i.SetSymbol("I");
    i.SetUnits("mA");
    i.Pen()->SetColor(clGreen);
    m.SetBounds(0, 0, 300, 200);
    m.Channels()->Add(&u);
    m.Channels()->Add(&i);
  }
  ~Meter() { m.Channels()->Clear(); }
  // The pixel column of value V in the pointer strip.
  int Column(double V) const { return m.Scale()->ValueToPixel(V) + m.Scale()->Margin()->Left(); }
  // The scale's pixel column (client coordinates) of value V.
  int ScaleX(double V) const { return m.Scale()->ValueToPixel(V) + m.Scale()->Margin()->Left(); }
  TColor PointerPixel(int X, int Y) const {
    const QImage &img = m.PointerBitmap()->Image();
    if (X < 0 || Y < 0 || X >= img.width() || Y >= img.height()) return clNone;
    QColor q(img.pixel(X, Y));
    return static_cast<TColor>(q.red() | (q.green() << 8) | (q.blue() << 16));
  }
  // Whether anything but the background was drawn into the digital part.
  bool ValueDrawn() const {
    const QImage &img = m.ValueBitmap()->Image();
    const QRgb bg = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != bg) return true;
    return false;
  }
};

double Odd() { return 1.0 / 120000; }  // a time of day in the "on" phase
double Even() { return 2.0 / 120000; }

}  // namespace

TEST(InstrumentRange, GridIndexesAndValues) {
  struct Case {
    double x;
    int index;
  } cases[] = {{1, 15}, {0.001, 0}, {0.0001, 0}, {0, 0}, {-5, 0}, {std::nan(""), 0}, {1.6, 16}, {100, 25},
               {1e300, 1515}, {INFINITY, 1556}};
  for (const Case &c : cases) EXPECT_EQ(TInstrument::RangeIndex(c.x), c.index) << c.x;
  EXPECT_DOUBLE_EQ(TInstrument::RangeValue(0), 0.001);
  EXPECT_NEAR(TInstrument::RangeValue(16), std::pow(10.0, 0.2), 1e-12);
  EXPECT_NEAR(TInstrument::RangeValue(25), 100, 1e-9);
}

TEST(InstrumentRange, UpDownButtonsStepTheActiveChannelsEnds) {
  struct Case {
    double min, max;
    bool left, right;   // which buttons are enabled
    bool onLeft;        // the button clicked
    TUDBtnType kind;
    double newMin, newMax;
  } cases[] = {
      // Both ends snap to the grid, the stepped one moves a fifth of a decade.
      {0, 1, false, true, false, btNext, -0.001, std::pow(10.0, 0.2)},
      {0, 1, false, true, false, btPrev, -0.001, std::pow(10.0, -0.2)},
      {-10, 10, true, true, true, btNext, -std::pow(10.0, 0.8), 10},
      {-10, 10, true, true, true, btPrev, -std::pow(10.0, 1.2), 10},
      // A disabled side only snaps.
      {-9, 9, false, true, true, btNext, -std::pow(10.0, 1.0), std::pow(10.0, 1.0)},
      {0, 0.001, false, true, false, btPrev, -0.001, std::pow(10.0, -3.2)},
  };
  for (const Case &c : cases) {
    Meter t;
    t.u.SetMin(c.min);
    t.u.SetMax(c.max);
    t.m.SetLeftButton(c.left);
    t.m.SetRightButton(c.right);
    int upDowns = 0;
    t.m.OnUpDown = TNotifyEvent(std::function<void(TObject *)>([&](TObject *) { ++upDowns; }));
    ASSERT_EQ(t.m.ActiveChannel(), &t.u);
    t.m.UpDownClick(c.onLeft ? t.m.LeftUpDown() : t.m.RightUpDown(), c.kind);
    EXPECT_NEAR(t.u.Min(), c.newMin, 1e-12) << c.min << " " << c.max;
    EXPECT_NEAR(t.u.Max(), c.newMax, 1e-12) << c.min << " " << c.max;
    EXPECT_EQ(upDowns, 1);
  }
  // A click on the buttons themselves: the right half steps up.
  Meter t;
  t.u.SetMax(1);
  t.m.SetRightButton(true);
  ASSERT_TRUE(t.m.RightUpDown()->Visible());
  EXPECT_FALSE(t.m.LeftUpDown()->Visible());
  t.m.RightUpDown()->MouseDown(mbLeft, TShiftState(), 20, 8);
  EXPECT_NEAR(t.u.Max(), std::pow(10.0, 0.2), 1e-12);
}

TEST(InstrumentLayout, TheBarSharesTheHeight) {
  Meter t;
  TBorderLine *bar = t.m.Bar();
  // Ratio 0.7 of 200: the bar at Trunc(187 * 0.7) = 130.
  EXPECT_EQ(bar->Top(), 130);
  EXPECT_EQ(t.m.Scale()->Top(), 9);
  EXPECT_EQ(t.m.Scale()->Height(), 121);
  EXPECT_EQ(t.m.Panel()->Top(), 144);
  EXPECT_EQ(t.m.Scale()->Left(), 29);
  EXPECT_EQ(t.m.Panel()->Width(), t.m.Scale()->Width());
  EXPECT_EQ(t.m.LeftUpDown()->Left(), 3);
  EXPECT_EQ(t.m.RightUpDown()->Left(), 29 + t.m.Scale()->Width() + 2);
  EXPECT_EQ(t.m.Scale()->Margin()->Bottom(), 2 * 121 / 5);
  t.m.SetRatio(0);
  EXPECT_EQ(bar->Top(), 0);
  EXPECT_EQ(t.m.Scale()->Height(), 0);
  t.m.SetRatio(std::nan(""));
  EXPECT_EQ(t.m.Ratio(), 0);
  t.m.SetRatio(5);
  EXPECT_EQ(t.m.Ratio(), 1);
  // The bar dragged to the middle gives about half on the next paint.
  t.m.SetRatio(0.2);
  const int middle = (200 - bar->Height()) / 2;
  bar->MouseDown(mbLeft, TShiftState(), 5, bar->Height() / 2);
  bar->MouseUp(mbLeft, TShiftState(), 5, middle - bar->Top() + bar->Height() / 2);
  EXPECT_EQ(bar->Top(), middle);
  EXPECT_EQ(t.m.Scale()->Height(), middle - 9);
  t.m.Repaint();
  EXPECT_NEAR(t.m.Ratio(), 0.5, 0.01);
  // Buttons need a scale as high as they are.
  t.m.SetLeftButton(true);
  EXPECT_TRUE(t.m.LeftUpDown()->Visible());
  t.m.SetRatio(0.05);
  EXPECT_FALSE(t.m.LeftUpDown()->Visible());
}

TEST(InstrumentPointers, ShapeOfPointerAndShadow) {
  EXPECT_EQ(TInstrument::PointerShape(100, 300, 30),
            (std::vector<TPoint>{{89, 30}, {89, 15}, {98, 10}, {98, 0}, {100, 0}, {100, 10}, {109, 15}, {109, 30}}));
  EXPECT_EQ(TInstrument::ShadowLine(100, 300, 30), (std::vector<TPoint>{{101, 1}, {101, 11}, {110, 16}, {110, 30}}));
}

TEST(InstrumentPointers, WhichPointersAreDrawn) {
  struct Case {
    bool valid, overload;
    double (*time)();
    bool drawn;
  } cases[] = {
      {true, false, Even, true},  {true, false, Odd, true},  {false, false, Odd, false},
      {true, true, Odd, true},    {true, true, Even, false}, {false, true, Odd, false},
  };
  for (const Case &c : cases) {
    Meter t;
    t.m.DayTime = c.time;
    t.m.SetActiveChannel(&t.i);
    t.u.SetValue(2);
    t.i.SetValue(7);
    if (!c.valid) t.i.InvalidateValue();
    t.i.SetOverload(c.overload);
    t.m.DrawScaleDisplay();
    const int D = t.m.PointerBitmap()->Height();
    ASSERT_GT(D, 10);
    // The tip of each pointer: U always, the active I by the rules.
    EXPECT_EQ(t.PointerPixel(t.Column(2) - 1, 1), clBlue);
    EXPECT_EQ(t.PointerPixel(t.Column(7) - 1, 1) == clGreen, c.drawn)
        << c.valid << " " << c.overload << " " << (c.time == Odd);
    // Without channel colours both take the active colour.
    t.m.SetChannelColor(false);
    t.m.DrawScaleDisplay();
    EXPECT_EQ(t.PointerPixel(t.Column(2) - 1, 1), clRed);
  }
  // The active pointer lies on top where two meet.
  Meter t;
  t.u.SetValue(5);
  t.i.SetValue(5);
  t.m.SetActiveChannel(&t.i);
  t.m.DrawScaleDisplay();
  EXPECT_EQ(t.PointerPixel(t.Column(5) - 1, 1), clGreen);
  t.m.SetActiveChannel(&t.u);
  t.m.DrawScaleDisplay();
  EXPECT_EQ(t.PointerPixel(t.Column(5) - 1, 1), clBlue);
}

TEST(InstrumentLamp, ActiveColourDimmedByTheValue) {
  struct Case {
    TColor active;
    double value;
    TColor lamp;
  } cases[] = {
      {clRed, 1, clRed},          {clRed, 0, clBlack},      {clRed, 0.5, static_cast<TColor>(128)},
      {clRed, 7, clRed},          {clRed, -1, clBlack},     {clRed, std::nan(""), clBlack},
      {static_cast<TColor>(0x204080), 0.25, static_cast<TColor>(0x081020)},
  };
  for (const Case &c : cases) EXPECT_EQ(TInstrument::LampColor(c.active, c.value), c.lamp) << c.value;
  // The meter fills the scale's inner area with it, for any valid value.
  struct Fill {
    double value;
    bool valid;
    TColor lamp;
  } fills[] = {{1, true, clRed}, {0.5, true, static_cast<TColor>(128)}, {1, false, clBlack}};
  for (const Fill &f : fills) {
    Meter t;
    t.m.SetBinary(true);
    t.u.SetValue(f.value);
    if (!f.valid) t.u.InvalidateValue();
    t.m.DrawScaleDisplay();
    TCanvas *c = t.m.Scale()->Canvas();
    EXPECT_EQ(c->Pixels(t.m.Scale()->Width() / 2, t.m.Scale()->Height() / 2), f.lamp) << f.value;
    EXPECT_EQ(c->Pixels(1, 1), f.lamp);
  }
}

TEST(InstrumentDigital, ShowsTheActiveValueUnlessInvalidOrBlinkedOff) {
  struct Case {
    bool valid, overload;
    double (*time)();
    bool drawn;
  } cases[] = {{true, false, Even, true}, {false, false, Odd, false}, {true, true, Odd, true}, {true, true, Even, false}};
  for (const Case &c : cases) {
    Meter t;
    t.m.DayTime = c.time;
    t.u.SetValue(3.25);
    if (!c.valid) t.u.InvalidateValue();
    t.u.SetOverload(c.overload);
    t.m.DrawValueDisplay();
    EXPECT_EQ(t.ValueDrawn(), c.drawn) << c.valid << " " << c.overload;
  }
  Meter t;
  t.u.SetValue(3.25);
  EXPECT_EQ(t.m.ShownText(), t.u.GetSymbolValueUnitString(3.25));
  t.m.SetValueText("HV on");
  EXPECT_EQ(t.m.ShownText(), "HV on");
}

TEST(InstrumentMouse, SettingValuesAndChoosingTheActiveChannel) {
  Meter t;
  t.u.SetValue(2);
  t.i.SetValue(8);
  TPaintScale *s = t.m.Scale();
  // Without value setting a click chooses the nearest pointer's channel.
  s->MouseDown(mbLeft, TShiftState(), t.ScaleX(7), 5);
  EXPECT_EQ(t.m.ActiveChannel(), &t.i);
  s->MouseUp(mbLeft, TShiftState(), t.ScaleX(7), 5);
  s->MouseDown(mbLeft, TShiftState(), t.ScaleX(4), 5);
  EXPECT_EQ(t.m.ActiveChannel(), &t.u);
  s->MouseUp(mbLeft, TShiftState(), t.ScaleX(4), 5);
  EXPECT_DOUBLE_EQ(t.u.Value(), 2);
  s->MouseMove(TShiftState(), t.ScaleX(4), 5);
  EXPECT_EQ(s->Cursor(), crDefault);

  // With value setting: press and drag set the value, within the range.
  t.m.SetAllowDragValue(true);
  s->MouseMove(TShiftState(), t.ScaleX(4), 5);
  EXPECT_EQ(s->Cursor(), crScaleValue);
  EXPECT_DOUBLE_EQ(t.u.Value(), 2);
  s->MouseDown(mbLeft, TShiftState(), t.ScaleX(5), 5);
  EXPECT_NEAR(t.u.Value(), 5, 0.05);
  s->MouseMove(TShiftState(), t.ScaleX(6), 5);
  EXPECT_NEAR(t.u.Value(), 6, 0.05);
  s->MouseMove(TShiftState(), -500, 5);
  EXPECT_DOUBLE_EQ(t.u.Value(), 0);
  s->MouseMove(TShiftState(), 5000, 5);
  EXPECT_DOUBLE_EQ(t.u.Value(), 10);
  s->MouseUp(mbLeft, TShiftState(), 5000, 5);
  s->MouseMove(TShiftState(), t.ScaleX(3), 5);
  EXPECT_DOUBLE_EQ(t.u.Value(), 10);

  // A lamp toggles between 0 and 1.
  t.m.SetBinary(true);
  struct Toggle {
    double before, after;
  } toggles[] = {{0, 1}, {1, 0}, {0.5, 0}};
  for (const Toggle &g : toggles) {
    t.u.SetValue(g.before);
    s->MouseDown(mbLeft, TShiftState(), 10, 5);
    s->MouseUp(mbLeft, TShiftState(), 10, 5);
    EXPECT_EQ(t.u.Value(), g.after) << g.before;
  }
}

TEST(InstrumentDrag, AValueDraggedOntoTheTableLandsInItsCell) {
  Meter t;
  t.u.SetValue(3.25);
  t.m.DrawValueDisplay();
  TPaintPanel *panel = t.m.Panel();
  // Over the number: the hot cursor and the value to drag.
  const int centre = 1 + t.m.ValueBitmap()->Width() / 2;
  panel->MouseMove(TShiftState(), centre + 20, 10);
  ASSERT_EQ(panel->Cursor(), crValueHot);
  EXPECT_DOUBLE_EQ(DraggedValue, 3.25);
  EXPECT_FALSE(DraggedText.empty());
  panel->MouseDown(mbLeft, TShiftState(), centre + 20, 10);
  EXPECT_EQ(panel->DragCursor(), crValueDrag);

  TChannel theta(nullptr), rate(nullptr);
  rate.SetSymbol("R");
  for (int r = 0; r < 3; ++r) {
    theta.SetValues(r, r);
    rate.SetValues(r, 100 + r);
  }
  TTabular tab(nullptr);
  tab.SetBounds(0, 0, 240, 200);
  tab.Channels()->Add(&theta);
  tab.Channels()->Add(&rate);
  const TRect cell = tab.CellRect(1, 2);
  const int x = (cell.Left + cell.Right) / 2, y = (cell.Top + cell.Bottom) / 2;
  bool accept = false;
  tab.DragOver(panel, x, y, dsDragMove, accept);
  EXPECT_TRUE(accept);
  tab.DragDrop(panel, x, y);
  panel->EndDrag(false);
  EXPECT_DOUBLE_EQ(rate.Values(1), 3.25);
  tab.Channels()->Clear();

  // Off the number, with dragging off, or over an overloaded value: nothing
  // to drag.
  panel->MouseMove(TShiftState(), 2, 2);
  EXPECT_EQ(panel->Cursor(), crDefault);
  t.m.SetAllowDrag(false);
  panel->MouseMove(TShiftState(), centre + 20, 10);
  EXPECT_EQ(panel->Cursor(), crDefault);
  t.m.SetAllowDrag(true);
  t.u.SetOverload(true);
  panel->MouseMove(TShiftState(), centre + 20, 10);
  EXPECT_EQ(panel->Cursor(), crDefault);
}

TEST(InstrumentDrag, ByTheMouseFromTheDigitalPartIntoATableCell) {
  InitializeUtilityGui();
  TForm form(nullptr);
  form.SetBounds(0, 0, 600, 300);
  TChannel u(nullptr), theta(nullptr), rate(nullptr);
  u.SetSymbol("U");
  u.SetUnits("kV");
  u.SetDec(1);
  u.SetMax(30);
  u.SetValue(17.5);
  for (int r = 0; r < 3; ++r) {
    theta.SetValues(r, r);
    rate.SetValues(r, 100 + r);
  }
  auto *meter = new TInstrument(&form);
  meter->SetParent(&form);
  meter->SetBounds(0, 0, 300, 250);
  meter->Channels()->Add(&u);
  auto *tab = new TTabular(&form);
  tab->SetParent(&form);
  tab->SetBounds(320, 0, 240, 200);
  tab->Channels()->Add(&theta);
  tab->Channels()->Add(&rate);
  form.Show();
  meter->Panel()->Repaint();
  meter->DrawValueDisplay();

  const QPoint origin = form.Widget()->mapToGlobal(QPoint(0, 0));
  auto send = [&](TControl *c, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPoint g = c->Widget()->mapToGlobal(local);
    QCursor::setPos(g);
    QMouseEvent e(type, QPointF(local), QPointF(g), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(c->Widget(), &e);
  };
  TPaintPanel *panel = meter->Panel();
  const QPoint number(1 + meter->ValueBitmap()->Width() / 2 + 20, panel->Height() / 2);
  send(panel, QEvent::MouseMove, number, Qt::NoButton, Qt::NoButton);
  ASSERT_EQ(panel->Cursor(), crValueHot);
  send(panel, QEvent::MouseButtonPress, number, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(panel->Dragging());
  const TRect cell = tab->CellRect(1, 3);
  const QPoint over = tab->Widget()->mapTo(form.Widget(), QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  for (QPoint p : {over - QPoint(4, 0), over}) {
    const QPoint g = origin + p;
    QCursor::setPos(g);
    QMouseEvent e(QEvent::MouseMove, QPointF(panel->Widget()->mapFromGlobal(g)), QPointF(g), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel->Widget(), &e);
  }
  const QPoint g = origin + over;
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(panel->Widget()->mapFromGlobal(g)), QPointF(g), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel->Widget(), &up);
  EXPECT_FALSE(panel->Dragging());
  EXPECT_DOUBLE_EQ(rate.Values(2), 17.5);
  EXPECT_DOUBLE_EQ(rate.Values(1), 101);
  tab->Channels()->Clear();
  meter->Channels()->Clear();
  form.Hide();
}

TEST(InstrumentDrag, DropsSetOnlyConstantChannels) {
  struct Case {
    bool constant;
    const char *text;
    bool accept;
  } cases[] = {{true, "4 V", true}, {false, "4 V", false}, {true, "", false}};
  for (const Case &c : cases) {
    Meter t;
    t.u.SetConstValue(c.constant);
    t.u.SetValue(1);
    DraggedValue = 4;
    DraggedText = c.text;
    TTabular other(nullptr);
    for (TControl *target : {static_cast<TControl *>(t.m.Scale()), static_cast<TControl *>(t.m.Panel())}) {
      bool accept = !c.accept;
      target->DragOver(&other, 5, 5, dsDragMove, accept);
      EXPECT_EQ(accept, c.accept) << c.constant << " '" << c.text << "'";
      target->DragDrop(&other, 5, 5);
      EXPECT_EQ(t.u.Value(), c.accept ? 4 : 1);
      t.u.SetValue(1);
    }
  }
  DraggedText.clear();
}

TEST(InstrumentChannels, TheActiveChannelFollowsTheList) {
  Meter t;
  int changes = 0;
  t.m.OnChange = TNotifyEvent(std::function<void(TObject *)>([&](TObject *) { ++changes; }));
  EXPECT_EQ(t.m.ActiveChannel(), &t.u);
  EXPECT_EQ(t.m.Scale()->Channel(), &t.u);
  // A channel not in the list is appended.
  TChannel extra(nullptr);
  t.m.SetActiveChannel(&extra);
  EXPECT_EQ(t.m.Channels()->Count(), 3);
  EXPECT_EQ(t.m.Scale()->Channel(), &extra);
  // A dropped active channel gives way to the first.
  t.m.Channels()->SetItems(2, nullptr);
  EXPECT_EQ(t.m.ActiveChannel(), &t.u);
  t.m.SetActiveChannel(nullptr);
  EXPECT_EQ(t.m.ActiveChannel(), &t.u);
  changes = 0;
  t.u.SetValue(4);
  EXPECT_EQ(changes, 1);
  t.m.Channels()->Clear();
  EXPECT_EQ(t.m.ActiveChannel(), nullptr);
}
