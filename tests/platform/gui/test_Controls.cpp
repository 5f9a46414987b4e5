#include "GuiTestEnv.h"

#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Menus.h"
#include "StdCtrls.h"

#include <QBackingStore>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWindow>

namespace {

std::vector<AnsiString> PropNames(const TObject *o) {
  std::vector<AnsiString> r;
  for (auto *p : GetPropList(o->ClassInfo())) r.push_back(p->Name);
  return r;
}

bool Has(const std::vector<AnsiString> &v, const char *name) {
  return std::find(v.begin(), v.end(), AnsiString(name)) != v.end();
}

void SendMouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers m = Qt::NoModifier) {
  Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), b, buttons, m);
  QCoreApplication::sendEvent(w, &e);
}

// The paint events a widget gets: the rectangle of each.
class TPaintLog : public QObject {
public:
  explicit TPaintLog(QWidget *w) { w->installEventFilter(this); }
  std::vector<QRect> Rects;
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent *>(e)->rect());
    return false;
  }
};

}  // namespace

TEST(Published, ControlsListAndSetTheirPropertiesByName) {
  TForm form(nullptr);
  auto *b = new TButton(&form);
  b->SetParent(&form);
  auto names = PropNames(b);
  for (const char *n : {"Name", "Tag", "Left", "Top", "Width", "Height", "Align", "Visible", "Enabled", "Hint",
                        "ShowHint", "Font", "Color", "PopupMenu", "HelpContext", "Cursor", "TabOrder", "Caption",
                        "ModalResult", "OnClick", "OnKeyDown"})
    EXPECT_TRUE(Has(names, n)) << n;
  for (int i = 0; i < b->ClassInfo().PropCount(); ++i) EXPECT_EQ(b->ClassInfo().PropByIndex(i)->Index, i);

  SetStrProp(b, *GetPropInfo(b, "caption"), A("&Schließen"));
  EXPECT_EQ(b->Caption(), A("&Schließen"));
  EXPECT_EQ(static_cast<QPushButton *>(b->Widget())->text(), QString::fromUtf8("&Schließen"));
  SetOrdProp(b, *GetPropInfo(b, "Width"), 99);
  EXPECT_EQ(b->Widget()->width(), 99);
  EXPECT_EQ(GetPropInfo(b, "Color")->PropType->Name, "TColor");
  EXPECT_EQ(GetPropInfo(b, "Cursor")->PropType->Name, "TCursor");

  // Font is a class property with published properties of its own.
  const TPropInfo *fp = GetPropInfo(b, "Font");
  ASSERT_EQ(fp->Kind(), tkClass);
  auto *font = dynamic_cast<TFont *>(GetObjectProp(b, *fp));
  ASSERT_EQ(font, b->Font());
  SetOrdProp(font, *GetPropInfo(font, "Height"), -19);
  EXPECT_EQ(b->Widget()->font().pixelSize(), 19);
  EXPECT_FALSE(b->ParentFont());

  // Items of a combo box: the string list through the class property.
  auto *cb = new TComboBox(&form);
  cb->SetParent(&form);
  auto *items = dynamic_cast<TStrings *>(GetObjectProp(cb, *GetPropInfo(cb, "Items")));
  ASSERT_NE(items, nullptr);
  items->Add("USB");
  items->Add("COM1");
  EXPECT_EQ(cb->Combo()->count(), 2);
  TStringList other;
  other.SetText("USB\r\nCOM1\r\nCOM2\r\n");
  SetObjectProp(cb, *GetPropInfo(cb, "Items"), &other);
  ASSERT_EQ(cb->Combo()->count(), 3);
  EXPECT_EQ(cb->Combo()->itemText(2), "COM2");

  // Event properties hold bound handlers.
  EXPECT_EQ(GetPropInfo(b, "OnClick")->Kind(), tkMethod);
  EXPECT_EQ(GetPropInfo(b, "OnKeyDown")->PropType->Name, "TKeyEvent");
}

TEST(Ownership, FormFreesItsComponentsBeforeItsWindow) {
  QPointer<QWidget> panelWidget, buttonWidget, labelWidget;
  auto *form = new TForm(nullptr);
  auto *panel = new TPanel(form);
  panel->SetParent(form);
  auto *button = new TButton(form);  // owned by the form, shown on the panel
  button->SetParent(panel);
  auto *label = new TLabel(form);
  label->SetParent(panel);
  auto *timer = new TTimer(form);
  (void)timer;
  panelWidget = panel->Widget();
  buttonWidget = button->Widget();
  labelWidget = label->Widget();
  EXPECT_EQ(buttonWidget->parentWidget(), panelWidget.data());
  EXPECT_EQ(form->ComponentCount(), 4);

  // A parent frees its child controls, which leave their owner's list.
  QPointer<QWidget> formWidget = form->Widget();
  delete panel;
  EXPECT_TRUE(panelWidget.isNull());
  EXPECT_TRUE(buttonWidget.isNull());
  EXPECT_TRUE(labelWidget.isNull());
  EXPECT_EQ(form->ComponentCount(), 1);

  auto *edit = new TEdit(form);
  edit->SetParent(form);
  QPointer<QWidget> editWidget = edit->Widget();
  form->Free();
  EXPECT_TRUE(editWidget.isNull());
  EXPECT_TRUE(formWidget.isNull());
}

TEST(Ownership, FreedPopupMenuIsForgottenByItsControls) {
  TForm form(nullptr);
  auto *menu = new TPopupMenu(&form);
  auto *panel = new TPanel(&form);
  panel->SetPopupMenu(menu);
  delete menu;
  EXPECT_EQ(panel->PopupMenu(), nullptr);
}

TEST(Align, AlignedChildrenFillTheParentInOrder) {
  TForm form(nullptr);
  auto *host = new TPanel(&form);
  host->SetParent(&form);
  host->SetBevelOuter(bvNone);
  host->SetBounds(0, 0, 200, 100);
  auto make = [&](TAlign a, int w, int h) {
    auto *p = new TPanel(&form);
    p->SetBounds(0, 0, w, h);
    p->SetParent(host);
    p->SetAlign(a);
    return p;
  };
  TPanel *top1 = make(alTop, 10, 10);
  TPanel *top2 = make(alTop, 10, 15);
  TPanel *bottom = make(alBottom, 10, 20);
  TPanel *client = make(alClient, 1, 1);
  TPanel *left = make(alLeft, 30, 1);
  TPanel *right = make(alRight, 40, 1);
  EXPECT_EQ(top1->BoundsRect(), Rect(0, 0, 200, 10));
  EXPECT_EQ(top2->BoundsRect(), Rect(0, 10, 200, 25));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 80, 200, 100));
  EXPECT_EQ(left->BoundsRect(), Rect(0, 25, 30, 80));
  EXPECT_EQ(right->BoundsRect(), Rect(160, 25, 200, 80));
  EXPECT_EQ(client->BoundsRect(), Rect(30, 25, 160, 80));
  EXPECT_EQ(client->Widget()->geometry(), QRect(30, 25, 130, 55));

  host->SetBounds(0, 0, 300, 200);
  EXPECT_EQ(top2->BoundsRect(), Rect(0, 10, 300, 25));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 180, 300, 200));
  EXPECT_EQ(client->BoundsRect(), Rect(30, 25, 260, 180));

  // A hidden aligned control gives its room to the others.
  top1->SetVisible(false);
  EXPECT_EQ(top2->BoundsRect(), Rect(0, 0, 300, 15));
  EXPECT_EQ(client->BoundsRect(), Rect(30, 15, 260, 180));
  // A taller top panel pushes the rest down.
  top2->SetHeight(30);
  EXPECT_EQ(client->BoundsRect(), Rect(30, 30, 260, 180));
}

TEST(Align, BevelsAndAnchorsOfAPanel) {
  TForm form(nullptr);
  auto *host = new TPanel(&form);
  host->SetParent(&form);
  host->SetBounds(0, 0, 100, 50);
  host->SetBevelOuter(bvRaised);
  host->SetBevelInner(bvLowered);
  auto *client = new TPanel(&form);
  client->SetParent(host);
  client->SetAlign(alClient);
  EXPECT_EQ(client->BoundsRect(), Rect(2, 2, 98, 48));
  auto *label = new TLabel(&form);
  label->SetAutoSize(false);
  label->SetParent(host);
  label->SetBounds(70, 5, 20, 10);
  label->SetAnchors({akTop, akRight});
  host->SetWidth(150);
  EXPECT_EQ(label->Left(), 120);
  EXPECT_EQ(label->Width(), 20);
}

TEST(CustomDrawn, PaintFillsTheImageAndFeedbackStaysUntilRepaint) {
  TForm form(nullptr);
  auto *box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 40, 30);
  int paints = 0;
  box->OnPaint = TNotifyEvent([&](TObject *) {
    ++paints;
    box->Canvas()->Brush()->SetColor(clWhite);
    box->Canvas()->FillRect(box->ClientRect());
    box->Canvas()->Pen()->SetColor(clBlack);
    box->Canvas()->MoveTo(0, 10);
    box->Canvas()->LineTo(40, 10);
  });
  const QImage &img = box->SurfaceImage();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(img.size(), QSize(40, 30));
  EXPECT_EQ(FromQColor(img.pixelColor(5, 10)), clBlack);
  EXPECT_EQ(FromQColor(img.pixelColor(5, 20)), clWhite);

  // Feedback drawn outside Paint goes into the same image, XOR twice removes it.
  TCanvas *c = box->Canvas();
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetColor(clWhite);
  c->MoveTo(5, 0);
  c->LineTo(5, 30);
  EXPECT_EQ(FromQColor(box->SurfaceImage().pixelColor(5, 20)), clBlack);
  EXPECT_EQ(paints, 1);
  c->MoveTo(5, 0);
  c->LineTo(5, 30);
  c->Pen()->SetMode(pmCopy);
  EXPECT_EQ(FromQColor(box->SurfaceImage().pixelColor(5, 20)), clWhite);

  // Resizing or invalidating paints again.
  box->SetWidth(60);
  EXPECT_EQ(box->SurfaceImage().width(), 60);
  EXPECT_EQ(paints, 2);
  box->Invalidate();
  box->Repaint();
  EXPECT_EQ(paints, 3);
}

TEST(CustomDrawn, UpdatePaintsAtOnceOnlyWhatWasInvalidated) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  const TRect boundsA = Bounds(10, 10, 50, 40);
  auto *a = new TPaintBox(&form);
  a->SetParent(&form);
  a->SetBounds(boundsA.Left, boundsA.Top, boundsA.Width(), boundsA.Height());
  auto *b = new TPaintBox(&form);
  b->SetParent(&form);
  b->SetBounds(100, 10, 50, 40);
  int paintsA = 0, paintsB = 0;
  auto fill = [](TPaintBox *box, TColor color) {
    box->Canvas()->Brush()->SetColor(color);
    box->Canvas()->FillRect(box->ClientRect());
  };
  a->OnPaint = TNotifyEvent([&](TObject *) { ++paintsA, fill(a, clRed); });
  b->OnPaint = TNotifyEvent([&](TObject *) { ++paintsB, fill(b, clBlue); });
  form.Show();
  for (int i = 0; i < 100 && (paintsA == 0 || paintsB == 0); ++i) QCoreApplication::processEvents();
  ASSERT_GT(paintsA, 0);
  ASSERT_GT(paintsB, 0);

  TPaintLog formLog(form.Widget()), logA(a->Widget()), logB(b->Widget());
  paintsA = paintsB = 0;
  a->Invalidate();
  EXPECT_EQ(paintsA, 0) << "Invalidate only marks";
  form.Update();
  EXPECT_EQ(paintsA, 1) << "Update paints what waits, at once";
  EXPECT_EQ(logA.Rects.size(), 1u);
  EXPECT_EQ(paintsB, 0);
  EXPECT_TRUE(logB.Rects.empty()) << "a control that was not invalidated is not painted";
  const QRect areaA(boundsA.Left, boundsA.Top, boundsA.Width(), boundsA.Height());
  for (const QRect &r : formLog.Rects) EXPECT_TRUE(areaA.contains(r)) << "the form behind the box only";

  // With nothing waiting nothing is painted; what Update painted stays.
  form.Update();
  EXPECT_EQ(logA.Rects.size(), 1u);
  EXPECT_EQ(FromQColor(form.Widget()->grab().toImage().pixelColor(20, 20)), clRed);
  form.Hide();
}

// The scroll bar of a control's own client area looks like a plain
// QScrollBar in every state, however tall, although it paints in bands.
TEST(ControlScrollBars, LookLikePlainScrollBars) {
  struct Case {
    const char *name;
    Qt::Orientation orientation;
    QSize size;
    int value;
    bool sliderPressed;
  } cases[] = {
      {"tall, at the top", Qt::Vertical, QSize(16, 700), 0, false},
      {"tall, in the middle", Qt::Vertical, QSize(16, 700), 37, false},
      {"tall, at the end", Qt::Vertical, QSize(16, 700), 100, false},
      {"tall, slider held", Qt::Vertical, QSize(16, 700), 50, true},
      {"short", Qt::Vertical, QSize(16, 90), 20, false},
      {"wide", Qt::Horizontal, QSize(500, 16), 63, false},
      {"wide, slider held", Qt::Horizontal, QSize(500, 16), 63, true},
  };
  for (const Case &c : cases) {
    QScrollBar plain(c.orientation);
    std::unique_ptr<QScrollBar> banded(NewControlScrollBar(c.orientation, nullptr));
    for (QScrollBar *bar : {&plain, banded.get()}) {
      bar->resize(c.size);
      bar->setRange(0, 100);
      bar->setPageStep(10);
      bar->setValue(c.value);
      if (c.sliderPressed) {
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = c.orientation;
        opt.minimum = 0;
        opt.maximum = 100;
        opt.pageStep = 10;
        opt.sliderPosition = opt.sliderValue = c.value;
        QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        SendMouse(bar, QEvent::MouseButtonPress, slider.center(), Qt::LeftButton);
      }
    }
    ASSERT_EQ(banded->isSliderDown(), c.sliderPressed) << c.name;
    const QImage expected = plain.grab().toImage(), got = banded->grab().toImage();
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    EXPECT_TRUE(got == expected) << c.name;
  }
}

// A new value or range repaints only what changes on the bar, and the bar
// then looks like a plain one in the same state.
TEST(ControlScrollBars, RepaintOnlyWhatMoved) {
  struct Case {
    const char *name;
    int maximum, from, to;
    enum { Nothing, Slider, Whole } painted;
  } cases[] = {
      {"the slider moves", 100, 50, 60, Case::Slider},
      {"the slider stays on its pixels", 100000, 50000, 50001, Case::Nothing},
      {"to the end", 100, 50, 100, Case::Whole},
      {"from the start", 100, 0, 30, Case::Whole},
  };
  for (const Case &c : cases) {
    QWidget window;
    window.resize(40, 420);
    std::unique_ptr<QScrollBar> bar(NewControlScrollBar(Qt::Vertical, &window));
    bar->setGeometry(0, 0, 16, 400);
    bar->setRange(0, c.maximum);
    bar->setPageStep(10);
    bar->setValue(c.from);
    TPaintLog log(bar.get());
    window.show();
    for (int i = 0; i < 100 && log.Rects.empty(); ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(log.Rects.empty()) << c.name << ": never shown";
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // every first paint
    auto sliderRect = [&] {
      QStyleOptionSlider opt;
      opt.initFrom(bar.get());
      opt.orientation = Qt::Vertical;
      opt.minimum = 0;
      opt.maximum = bar->maximum();
      opt.pageStep = bar->pageStep();
      opt.sliderPosition = opt.sliderValue = bar->value();
      return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar.get());
    };
    const QRect before = sliderRect();
    log.Rects.clear();
    bar->setValue(c.to);
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    const QRect after = sliderRect();
    QRegion painted;
    for (const QRect &r : log.Rects) painted += r;
    switch (c.painted) {
      case Case::Nothing: EXPECT_TRUE(painted.isEmpty()) << c.name; break;
      case Case::Slider:
        // The slider's old and new place (with its outline), not the bar.
        EXPECT_TRUE(painted.contains(before.united(after))) << c.name;
        EXPECT_LT(painted.boundingRect().height(), before.united(after).height() + 10) << c.name;
        break;
      case Case::Whole: EXPECT_EQ(painted, QRegion(bar->rect())) << c.name; break;
    }
    // What the window shows of the bar, against the whole bar painted afresh.
    auto *store = dynamic_cast<QImage *>(window.backingStore()->paintDevice());
    ASSERT_NE(store, nullptr);
    const QImage shown = store->copy(bar->geometry()).convertToFormat(QImage::Format_RGB32);
    const QImage expected = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == expected) << c.name;
  }
}

TEST(CustomDrawn, MouseReachesTheControlWithItsArguments) {
  TForm form(nullptr);
  auto *box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(10, 10, 50, 50);
  std::vector<std::string> log;
  box->OnMouseDown = TMouseEvent([&](TObject *, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back("down " + std::to_string(b) + (s.Contains(ssShift) ? " shift" : "") +
                  (s.Contains(ssLeft) ? " left" : "") + (s.Contains(ssDouble) ? " double" : "") + " " +
                  std::to_string(x) + "," + std::to_string(y));
  });
  box->OnMouseUp = TMouseEvent([&](TObject *, TMouseButton b, TShiftState, int x, int y) {
    log.push_back("up " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  });
  box->OnClick = TNotifyEvent([&](TObject *) { log.push_back("click"); });
  box->OnDblClick = TNotifyEvent([&](TObject *) { log.push_back("dblclick"); });
  QWidget *w = box->Widget();
  SendMouse(w, QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(3, 4), Qt::LeftButton);
  SendMouse(w, QEvent::MouseButtonPress, QPoint(7, 8), Qt::RightButton);
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(70, 8), Qt::RightButton);
  SendMouse(w, QEvent::MouseButtonDblClick, QPoint(1, 1), Qt::LeftButton);
  // Released outside: no click.
  SendMouse(w, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(80, 2), Qt::LeftButton);
  std::vector<std::string> want = {"down 0 shift left 3,4", "click",         "up 0 3,4",  "down 1 7,8",
                                   "up 1 70,8",             "dblclick",      "down 0 left double 1,1",
                                   "down 0 left 2,2",       "up 0 80,2"};
  EXPECT_EQ(log, want);
}

TEST(CustomDrawn, ExceptionsInHandlersGoToTheApplication) {
  TForm form(nullptr);
  auto *box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(0, 0, 10, 10);
  box->OnMouseDown = TMouseEvent([](TObject *, TMouseButton, TShiftState, int, int) { throw Exception("kaputt"); });
  AnsiString seen;
  Application->OnException = TExceptionEvent([&](TObject *, const Exception &e) { seen = e.Message(); });
  SendMouse(box->Widget(), QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
  Application->OnException = nullptr;
  EXPECT_EQ(seen, "kaputt");
}

TEST(SpeedButtons, GroupsAreExclusivePerParent) {
  TForm form(nullptr);
  auto *bar = new TPanel(&form);
  bar->SetParent(&form);
  auto *other = new TPanel(&form);
  other->SetParent(&form);
  auto make = [&](TWinControl *parent, int group, bool allUp) {
    auto *b = new TSpeedButton(&form);
    b->SetParent(parent);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(allUp);
    return b;
  };
  TSpeedButton *a = make(bar, 1, false);
  TSpeedButton *b = make(bar, 1, false);
  TSpeedButton *c = make(other, 1, false);
  TSpeedButton *toggle = make(bar, 2, true);
  TSpeedButton *plain = make(bar, 0, false);
  int clicks = 0;
  a->OnClick = TNotifyEvent([&](TObject *) { ++clicks; });

  a->Click();
  EXPECT_TRUE(a->Down());
  EXPECT_EQ(clicks, 1);
  c->Click();  // another parent: a stays down
  EXPECT_TRUE(a->Down());
  EXPECT_TRUE(c->Down());
  b->Click();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  // Without AllowAllUp the down button stays down, but still clicks.
  b->OnClick = TNotifyEvent([&](TObject *) { ++clicks; });
  b->Click();
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(clicks, 2);
  b->SetDown(false);
  EXPECT_TRUE(b->Down());
  // With AllowAllUp a click lets it pop up again.
  toggle->Click();
  EXPECT_TRUE(toggle->Down());
  toggle->Click();
  EXPECT_FALSE(toggle->Down());
  toggle->SetDown(true);
  toggle->SetDown(false);
  EXPECT_FALSE(toggle->Down());
  // Group 0 never stays down.
  plain->Click();
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());
  // A mouse click on the button toggles it like Click.
  SendMouse(toggle->Widget(), QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
  SendMouse(toggle->Widget(), QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton);
  EXPECT_TRUE(toggle->Down());
}

TEST(StatusBar, OwnerDrawnPanelsAreDrawnInTheirRectangles) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto *bar = new TStatusBar(&form);
  bar->SetParent(&form);
  EXPECT_EQ(bar->Align(), alBottom);
  EXPECT_EQ(bar->Top(), form.ClientHeight() - bar->Height());
  EXPECT_EQ(bar->Width(), form.ClientWidth());
  TStatusPanel *p0 = bar->Panels()->Add();
  p0->SetWidth(150);
  p0->SetStyle(psOwnerDraw);
  TStatusPanel *p1 = bar->Panels()->Add();
  p1->SetText("1.0");
  p1->SetAlignment(taRightJustify);
  std::vector<std::pair<TStatusPanel *, TRect>> calls;
  bar->OnDrawPanel = TDrawPanelEvent([&](TStatusBar *sb, TStatusPanel *p, const TRect &r) {
    calls.push_back({p, r});
    sb->Canvas()->Brush()->SetColor(clRed);
    sb->Canvas()->FillRect(r);
  });
  bar->Repaint();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, p0);
  TRect r0 = bar->PanelRect(0);
  EXPECT_EQ(calls[0].second, r0);
  EXPECT_LT(r0.Right, 151);
  EXPECT_GT(r0.Width(), 140);
  EXPECT_EQ(FromQColor(bar->SurfaceImage().pixelColor(r0.Left + 5, r0.Top + 3)), clRed);
  // The last panel reaches the right edge.
  EXPECT_EQ(bar->PanelRect(1).Right, bar->Width() - 1);
  EXPECT_EQ(bar->PanelAt(10), 0);
  EXPECT_EQ(bar->PanelAt(200), 1);
  // A change of a panel paints the bar again.
  calls.clear();
  p0->SetText("x");
  (void)bar->SurfaceImage();
  EXPECT_EQ(calls.size(), 1u);
}

TEST(StdControls, CheckAndRadioButtonsClickLikeThePlatform) {
  TForm form(nullptr);
  auto *group = new TGroupBox(&form);
  group->SetParent(&form);
  auto *r1 = new TRadioButton(&form);
  r1->SetParent(group);
  auto *r2 = new TRadioButton(&form);
  r2->SetParent(group);
  auto *r3 = new TRadioButton(&form);
  r3->SetParent(&form);  // another parent
  int clicks = 0;
  r1->OnClick = r2->OnClick = TNotifyEvent([&](TObject *) { ++clicks; });
  r1->SetChecked(true);
  r3->SetChecked(true);
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());
  EXPECT_TRUE(r2->Checked());
  EXPECT_TRUE(r3->Checked());
  EXPECT_EQ(clicks, 2);
  r2->SetChecked(true);  // no change, no click
  EXPECT_EQ(clicks, 2);

  auto *cb = new TCheckBox(&form);
  cb->SetParent(&form);
  int cbClicks = 0;
  cb->OnClick = TNotifyEvent([&](TObject *) { ++cbClicks; });
  cb->SetChecked(true);
  cb->SetChecked(true);
  cb->SetChecked(false);
  EXPECT_EQ(cbClicks, 2);
}

TEST(StdControls, EditsAndCombosReportTheirChanges) {
  TForm form(nullptr);
  auto *e = new TEdit(&form);
  e->SetParent(&form);
  int changes = 0;
  e->OnChange = TNotifyEvent([&](TObject *) { ++changes; });
  e->SetText(A("25,0 kV"));
  EXPECT_EQ(e->Text(), A("25,0 kV"));
  EXPECT_EQ(changes, 1);
  e->SetText(A("25,0 kV"));
  EXPECT_EQ(changes, 1);

  auto *c = new TComboBox(&form);
  c->SetParent(&form);
  c->SetStyle(csDropDownList);
  c->Items()->SetText("USB\r\nCOM1\r\nCOM2\r\n");
  int selects = 0, cchanges = 0;
  c->OnChange = TNotifyEvent([&](TObject *) { ++cchanges; });
  c->SetItemIndex(2);  // the program's choice fires nothing
  EXPECT_EQ(c->Text(), "COM2");
  EXPECT_EQ(cchanges, 0);
  emit c->Combo()->activated(1);  // as the user's choice
  EXPECT_EQ(cchanges, 1);
  c->OnSelect = TNotifyEvent([&](TObject *) { ++selects; });
  emit c->Combo()->activated(1);
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(cchanges, 1);
  c->SetText("COM1");
  EXPECT_EQ(c->ItemIndex(), 1);
  c->Items()->Clear();
  EXPECT_EQ(c->ItemIndex(), -1);
}

TEST(StdControls, AutoSizedLabelsFollowTheirText) {
  TForm form(nullptr);
  auto *l = new TLabel(&form);
  l->SetParent(&form);
  l->SetCaption("Hi");
  int w1 = l->Width();
  l->SetCaption("Hallo Welt");
  EXPECT_GT(l->Width(), w1);
  EXPECT_EQ(l->Height(), l->Canvas()->TextHeight("Hallo Welt"));
  // Right-aligned labels keep their right edge.
  l->SetAlignment(taRightJustify);
  int right = l->Left() + l->Width();
  l->SetCaption("Hi");
  EXPECT_EQ(l->Left() + l->Width(), right);
}

TEST(Keys, FocusedControlGetsKeyDownAndKeyPress) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto *e = new TEdit(&form);
  e->SetParent(&form);
  form.Show();
  QApplication::setActiveWindow(form.Widget());
  e->SetFocus();
  ASSERT_TRUE(e->Focused());
  std::vector<int> downs;
  e->OnKeyDown = TEvent<TObject *, Word &, TShiftState>([&](TObject *, Word &k, TShiftState s) {
    downs.push_back(k + (s.Contains(ssCtrl) ? 1000 : 0));
    if (k == VK_F2) k = 0;
  });
  e->OnKeyPress = TKeyPressEvent([&](TObject *, char &c) {
    if (c == 'x') c = 0;
    if (c == ',') c = '.';
  });
  auto key = [&](int qtKey, const QString &text, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, qtKey, m, text);
    QCoreApplication::sendEvent(form.Widget()->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, m, text);
    QCoreApplication::sendEvent(form.Widget()->windowHandle(), &release);
  };
  key(Qt::Key_A, "a");
  key(Qt::Key_X, "x");
  key(Qt::Key_Comma, ",");
  key(Qt::Key_F2, "");
  key(Qt::Key_S, "\x13", Qt::ControlModifier);
  EXPECT_EQ(e->Text(), "a.");
  EXPECT_EQ(downs, (std::vector<int>{'A', 'X', 0xBC, VK_F2, 'S' + 1000}));
  form.Hide();
}

TEST(Menus, ItemsShortcutsAndRadioGroups) {
  TForm form(nullptr);
  auto *menu = new TPopupMenu(&form);
  auto *thin = NewItem(&form, A("&Schmale Linien"), 0, true, true, nullptr, 112, "ThinLines");
  auto *thick = NewItem(&form, A("&Dicke Linien"), 0, false, true, nullptr, 112, "ThickLines");
  thin->SetRadioItem(true);
  thick->SetRadioItem(true);
  menu->Items()->Add(thin);
  menu->Items()->Add(NewLine(&form));
  menu->Items()->Add(thick);
  thick->SetChecked(true);
  EXPECT_FALSE(thin->Checked());
  EXPECT_EQ(menu->Items()->Count(), 3);
  EXPECT_TRUE(menu->Items()->Items(1)->IsLine());
  EXPECT_EQ(ShortCutToText(ShortCut('K', {ssAlt})), "Alt+K");
  EXPECT_EQ(ShortCutToText(ShortCut(VK_BACK, {ssAlt})), "Alt+BkSp");
  EXPECT_EQ(TextToShortCut("Ctrl+F9"), ShortCut(VK_F9, {ssCtrl}));
  EXPECT_EQ(StripHotkey(A("Linien&breite && mehr")), A("Linienbreite & mehr"));
  EXPECT_EQ(GetHotkey("Z&oom"), 'O');

  int zooms = 0;
  auto *zoom = NewItem(&form, "&Zoomen", ShortCut('Z', {ssAlt}), false, true,
                       TNotifyEvent([&](TObject *) { ++zooms; }), 118, "Zoom");
  menu->Items()->Add(zoom);
  EXPECT_TRUE(menu->IsShortCut('Z', {ssAlt}));
  EXPECT_EQ(zooms, 1);
  zoom->SetEnabled(false);
  EXPECT_FALSE(menu->IsShortCut('Z', {ssAlt}));

  // Popup: OnPopup first, then the chosen item's click after the menu closed.
  std::vector<std::string> log;
  menu->OnPopup = TNotifyEvent([&](TObject *) { log.push_back("popup"); });
  thin->OnClick = TNotifyEvent([&](TObject *) { log.push_back("thin"); });
  TPopupMenu::SetPopupHook([&](TPopupMenu *m) {
    log.push_back("shown " + std::to_string(m->Items()->Count()));
    return thin;
  });
  menu->Popup(10, 10);
  TPopupMenu::SetPopupHook(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"popup", "shown 4", "thin"}));
  // Deleting an item takes it out of its menu.
  delete thick;
  EXPECT_EQ(menu->Items()->Count(), 3);
}

// F1 over an item of an open popup menu asks for that item's help context
// (also in a submenu); the menu closes and no item runs. The keys reach the
// menu however the platform hands them over: on a display they arrive at
// the window that has the focus, and the application's key hook, which
// takes F1 for the window's own help, does not see them.
TEST(Menus, F1OverAnItemAsksForItsHelpContext) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  form.Show();
  QWindow *focusWindow = form.Widget()->windowHandle();
  ASSERT_NE(focusWindow, nullptr);
  auto *menu = new TPopupMenu(&form);
  int clicks = 0;
  TNotifyEvent click([&](TObject *) { ++clicks; });
  auto *coordinates = NewItem(&form, "Koordinaten", 0, false, true, click, 111, "ShowCoordinates");
  auto *width = NewItem(&form, "Linienbreite", 0, false, true, nullptr, 112, "SelectLineWidth");
  auto *thin = NewItem(&form, "Schmal", 0, false, true, click, 0, "ThinLines");  // its parent's context
  auto *grid = NewItem(&form, "Gitter", 0, false, true, click, 116, "ShowGrid");
  width->Add(thin);
  menu->Items()->Add(coordinates);
  menu->Items()->Add(width);
  menu->Items()->Add(grid);

  std::vector<intptr_t> asked;
  const THelpEvent savedHelp = Application->OnHelp;
  Application->OnHelp = THelpEvent([&](Word, intptr_t data, bool &callHelp, bool &) {
    callHelp = false;
    asked.push_back(data);
  });
  std::vector<intptr_t> hooked;
  const TMessageEvent savedHook = Application->OnMessage;
  Application->OnMessage = TMessageEvent([&](TMsg &msg, bool &handled) {
    if (msg.message != WM_KEYDOWN) return;
    hooked.push_back(msg.wParam);
    if (msg.wParam == VK_F1) {
      handled = true;
      Application->HelpContext(10);
    }
  });
  struct Case {
    std::vector<int> keys;  // pressed in the open menu before F1
    intptr_t context;
  } cases[] = {
      {{Qt::Key_Down}, 111},
      {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 116},
      {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down}, 112},
  };
  for (const bool toFocusWindow : {false, true})
  for (const Case &c : cases) {
    SCOPED_TRACE(c.context);
    SCOPED_TRACE(toFocusWindow ? "keys to the focus window" : "keys to the menu");
    asked.clear();
    hooked.clear();
    // The keys go to whichever menu is open once the menu runs its loop.
    std::vector<int> keys = c.keys;
    keys.push_back(Qt::Key_F1);
    size_t next = 0;
    QTimer presser;
    presser.setInterval(10);
    QObject::connect(&presser, &QTimer::timeout, [&] {
      QWidget *open = QApplication::activePopupWidget();
      if (!open || next >= keys.size()) return;
      QKeyEvent down(QEvent::KeyPress, keys[next++], Qt::NoModifier);
      if (toFocusWindow)
        QApplication::sendEvent(focusWindow, &down);
      else
        QApplication::sendEvent(open, &down);
    });
    presser.start();
    // A menu that stays open would hang the test: it is closed after a while.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (QWidget *open = QApplication::activePopupWidget()) open->close();
    });
    closer.start(3000);
    menu->Popup(10, 10);
    EXPECT_EQ(asked, std::vector<intptr_t>{c.context});
    EXPECT_TRUE(hooked.empty());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  Application->OnHelp = savedHelp;
  Application->OnMessage = savedHook;
}

TEST(TabControl, UserChangesAskOnChangingAndSetTabIndexIsSilent) {
  TForm form(nullptr);
  auto *tabs = new TTabControl(&form);
  tabs->SetParent(&form);
  tabs->SetBounds(0, 0, 300, 200);
  tabs->Tabs()->SetCommaText("Bragg,Planck,Transmission,Moseley");
  EXPECT_EQ(tabs->TabIndex(), 0);
  auto *inside = new TPanel(&form);
  inside->SetParent(tabs);
  inside->SetAlign(alClient);
  TRect d = tabs->DisplayRect();
  EXPECT_EQ(inside->BoundsRect(), d);
  EXPECT_GT(d.Top, 10);  // below the tabs
  int changes = 0;
  bool allow = false;
  tabs->OnChange = TNotifyEvent([&](TObject *) { ++changes; });
  tabs->OnChanging = TTabChangingEvent([&](TObject *, bool &a) { a = allow; });
  EXPECT_FALSE(tabs->SelectTabByUser(2));
  EXPECT_EQ(tabs->TabIndex(), 0);
  allow = true;
  EXPECT_TRUE(tabs->SelectTabByUser(2));
  EXPECT_EQ(tabs->TabIndex(), 2);
  EXPECT_EQ(changes, 1);
  tabs->SetTabIndex(3);
  EXPECT_EQ(tabs->TabIndex(), 3);
  EXPECT_EQ(changes, 1);
}

TEST(PageControl, PagesShowTheActiveOne) {
  TForm form(nullptr);
  auto *pc = new TPageControl(&form);
  pc->SetParent(&form);
  pc->SetBounds(0, 0, 300, 200);
  auto *a = new TTabSheet(&form);
  a->SetCaption("A");
  a->SetPageControl(pc);
  auto *b = new TTabSheet(&form);
  b->SetCaption("B");
  b->SetPageControl(pc);
  EXPECT_EQ(pc->ActivePage(), a);
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(b->Visible());
  EXPECT_EQ(a->BoundsRect(), pc->DisplayRect());
  pc->SetActivePage(b);
  EXPECT_TRUE(b->Visible());
  EXPECT_FALSE(a->Visible());
  EXPECT_EQ(pc->ActivePageIndex(), 1);
  delete b;
  EXPECT_EQ(pc->PageCount(), 1);
  EXPECT_EQ(pc->ActivePage(), a);
}

TEST(Timer, TicksOnTheGuiThreadWhileEnabled) {
  TTimer timer(nullptr);
  timer.SetInterval(5);
  int ticks = 0;
  timer.OnTimer = TNotifyEvent([&](TObject *) {
    if (++ticks == 2) timer.SetEnabled(false);
  });
  while (ticks < 2) Application->HandleMessage();
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(timer.Enabled());
}

TEST(Dragging, ValuesDragFromOneControlToAnother) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto *source = new TPaintBox(&form);
  source->SetParent(&form);
  source->SetBounds(0, 0, 50, 50);
  source->SetDragCursor(crDrag);
  auto *target = new TPaintBox(&form);
  target->SetParent(&form);
  target->SetBounds(100, 0, 50, 50);
  form.Show();
  std::vector<std::string> log;
  target->OnDragOver = TDragOverEvent([&](TObject *, TObject *src, int x, int y, TDragState st, bool &accept) {
    log.push_back("over " + std::to_string(st) + " " + std::to_string(x) + "," + std::to_string(y));
    accept = src == source;
  });
  target->OnDragDrop = TDragDropEvent([&](TObject *, TObject *src, int x, int y) {
    log.push_back("drop " + std::string(src == source ? "source " : "? ") + std::to_string(x) + "," + std::to_string(y));
  });
  source->OnEndDrag = TEndDragEvent([&](TObject *, TObject *t, int, int) {
    log.push_back(std::string("end ") + (t == target ? "target" : "none"));
  });
  QWidget *sw = source->Widget();
  QPoint origin = form.Widget()->mapToGlobal(QPoint(0, 0));
  QCursor::setPos(origin + QPoint(10, 10));
  source->BeginDrag(false, 5);
  EXPECT_TRUE(source->Dragging());
  auto move = [&](QPoint local) {
    QPoint g = origin + local;
    QCursor::setPos(g);
    QMouseEvent e(QEvent::MouseMove, QPointF(sw->mapFromGlobal(g)), QPointF(g), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(sw, &e);
  };
  move(QPoint(12, 10));   // below the threshold: nothing yet
  move(QPoint(120, 20));  // enters the target
  move(QPoint(125, 22));
  QPoint g = origin + QPoint(125, 22);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(sw->mapFromGlobal(g)), QPointF(g), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QCoreApplication::sendEvent(sw, &up);
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(log, (std::vector<std::string>{"over 0 20,20", "over 2 25,22", "drop source 25,22", "end target"}));
  form.Hide();
}
