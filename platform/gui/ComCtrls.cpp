#include "ComCtrls.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTabBar>

#include <algorithm>

const TTypeInfo &TypeInfoTStatusPanelStyle() {
  static const TTypeInfo t = MakeEnumType("TStatusPanelStyle", {"psText", "psOwnerDraw"});
  return t;
}
const TTypeInfo &TypeInfoTStatusPanelBevel() {
  static const TTypeInfo t = MakeEnumType("TStatusPanelBevel", {"pbNone", "pbLowered", "pbRaised"});
  return t;
}

// ===========================================================================
// Tab controls
// ===========================================================================
// The user's tab changes go through CanChange, so that OnChanging can refuse.
class TTabBarFilter : public QObject {
public:
  explicit TTabBarFilter(TCustomTabControl *c) : FControl(c) {}
  TCustomTabControl *FControl;
  bool eventFilter(QObject *obj, QEvent *ev) override {
    if (!FControl || obj != FControl->FTabBar) return false;
    QTabBar *bar = FControl->FTabBar;
    switch (ev->type()) {
      case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(ev);
        if (me->button() != Qt::LeftButton) return false;
        int i = bar->tabAt(me->position().toPoint());
        if (i < 0 || i == bar->currentIndex()) return false;
        FControl->Guard([&] { FControl->SelectTabByUser(i); });
        return true;
      }
      case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(ev);
        int i = bar->currentIndex();
        if (ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Up) --i;
        else if (ke->key() == Qt::Key_Right || ke->key() == Qt::Key_Down) ++i;
        else return false;
        if (i >= 0 && i < bar->count()) FControl->Guard([&] { FControl->SelectTabByUser(i); });
        return true;
      }
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }
};

RIZU_DEFINE_CLASS(TCustomTabControl, TClassBuilder<TCustomTabControl>("TCustomTabControl", &TWinControl::StaticClassInfo())
                                         .Event("OnChange", &TCustomTabControl::OnChange)
                                         .Event("OnChanging", &TCustomTabControl::OnChanging, "TTabChangingEvent")
                                         .NoFactory()
                                         .Build())

TCustomTabControl::TCustomTabControl(TComponent *owner) : TWinControl(owner, new QWidget) {
  QWidget *w = Widget();
  auto *frame = new QFrame(w);
  frame->setObjectName("rizuTabFrame");
  frame->setFrameShape(QFrame::StyledPanel);
  frame->show();
  FTabBar = new QTabBar(w);
  FTabBar->setDrawBase(false);
  FTabBar->setExpanding(false);
  FTabBar->show();
  FFilter = std::make_unique<TTabBarFilter>(this);
  FTabBar->installEventFilter(FFilter.get());
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
}

TCustomTabControl::~TCustomTabControl() {
  if (FFilter) static_cast<TTabBarFilter *>(FFilter.get())->FControl = nullptr;
}

QTabBar *TCustomTabControl::TabBar() const { return FTabBar.data(); }

int TCustomTabControl::TabHeight() const { return FTabBar ? FTabBar->sizeHint().height() : 0; }

TRect TCustomTabControl::DisplayRect() const {
  int th = FTabBar && FTabBar->count() > 0 ? TabHeight() : 0;
  return Rect(2, th + 2, std::max(2, Width() - 2), std::max(th + 2, Height() - 2));
}

void TCustomTabControl::AdjustClientRect(TRect &r) const { r = DisplayRect(); }

int TCustomTabControl::IndexOfTabAt(int x, int y) const {
  if (!FTabBar) return -1;
  return FTabBar->tabAt(FTabBar->mapFrom(Widget(), QPoint(x, y)));
}

void TCustomTabControl::LayoutTabBar() {
  QWidget *w = Widget();
  if (!w || !FTabBar) return;
  int th = FTabBar->count() > 0 ? TabHeight() : 0;
  FTabBar->setGeometry(0, 0, Width(), th);
  if (auto *frame = w->findChild<QFrame *>("rizuTabFrame", Qt::FindDirectChildrenOnly)) {
    frame->setGeometry(0, std::max(0, th - 1), Width(), std::max(0, Height() - th + 1));
    frame->lower();
  }
  FTabBar->raise();
}

void TCustomTabControl::BoundsChanged() {
  LayoutTabBar();
  TWinControl::BoundsChanged();
}

void TCustomTabControl::FontChanged() {
  TWinControl::FontChanged();
  if (FTabBar) FTabBar->setFont(Font()->ToQFont());
  LayoutTabBar();
  Realign();
}

void TCustomTabControl::SetTabTexts(const std::vector<AnsiString> &texts) {
  if (!FTabBar) return;
  FUpdating = true;
  int cur = FTabBar->currentIndex();
  while (FTabBar->count() > static_cast<int>(texts.size())) FTabBar->removeTab(FTabBar->count() - 1);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (static_cast<int>(i) < FTabBar->count())
      FTabBar->setTabText(static_cast<int>(i), ToQString(texts[i]));
    else
      FTabBar->addTab(ToQString(texts[i]));
  }
  if (cur >= 0 && cur < FTabBar->count()) FTabBar->setCurrentIndex(cur);
  FUpdating = false;
  LayoutTabBar();
  Realign();
  TabsRebuilt();
}

int TCustomTabControl::CurrentTab() const { return FTabBar ? FTabBar->currentIndex() : -1; }

void TCustomTabControl::SetTabIndexSilently(int index) {
  if (!FTabBar) return;
  if (index < -1 || index >= FTabBar->count()) return;
  FUpdating = true;
  FTabBar->setCurrentIndex(index);
  FUpdating = false;
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

bool TCustomTabControl::SelectTabByUser(int index) {
  if (!FTabBar || index < 0 || index >= FTabBar->count() || index == CurrentTab()) return false;
  if (!CanChange()) return false;
  SetTabIndexSilently(index);
  Change();
  return true;
}

struct TTabControlProps {
  static TClassInfo Build() {
    return TClassBuilder<TTabControl>("TTabControl", &TCustomTabControl::StaticClassInfo())
        .Prop("MultiLine", TypeInfoBoolean(), &TTabControl::MultiLine, &TTabControl::SetMultiLine, 0)
        .Prop("TabIndex", TypeInfoInteger(), &TTabControl::TabIndex, &TTabControl::SetTabIndex, -1)
        .Custom("Tabs", TStrings::StaticClassInfo().Type,
                [](const TTabControl &t) -> TPropValue { return static_cast<TObject *>(t.Tabs()); },
                [](TTabControl &t, const TPropValue &v) {
                  if (auto *s = dynamic_cast<TStrings *>(std::get<TObject *>(v))) t.SetTabs(s);
                })
        .Build();
  }
};
RIZU_DEFINE_CLASS(TTabControl, TTabControlProps::Build())

TTabControl::TTabControl(TComponent *owner) : TCustomTabControl(owner), FTabs(new TControlStrings) {
  FTabs->OnListChange.Bind<&TTabControl::TabsChanged>(this);
}

TTabControl::~TTabControl() { FTabs->OnListChange.Clear(); }

void TTabControl::TabsChanged(TObject *) {
  std::vector<AnsiString> t;
  for (int i = 0; i < FTabs->Count(); ++i) t.push_back(FTabs->Get(i));
  SetTabTexts(t);
}

void TTabControl::SetTabIndex(int i) { SetTabIndexSilently(i); }

// ---------------------------------------------------------------------------
RIZU_DEFINE_CLASS(TTabSheet, TClassBuilder<TTabSheet>("TTabSheet", &TWinControl::StaticClassInfo())
                                 .Prop("Caption", TypeInfoTCaption(), &TTabSheet::Caption, &TTabSheet::SetCaption)
                                 // Typed by the base class: the page control's own class
                                 // information refers to this one's.
                                 .Custom("PageControl", TCustomTabControl::StaticClassInfo().Type,
                                         [](const TTabSheet &s) -> TPropValue { return static_cast<TObject *>(s.PageControl()); },
                                         [](TTabSheet &s, const TPropValue &v) {
                                           s.SetPageControl(dynamic_cast<TPageControl *>(std::get<TObject *>(v)));
                                         })
                                 .Prop("PageIndex", TypeInfoInteger(), &TTabSheet::PageIndex, &TTabSheet::SetPageIndex)
                                 .Prop("TabVisible", TypeInfoBoolean(), &TTabSheet::TabVisible, &TTabSheet::SetTabVisible, 1)
                                 .Event("OnShow", &TTabSheet::OnShow)
                                 .Event("OnHide", &TTabSheet::OnHide)
                                 .Build())

TTabSheet::TTabSheet(TComponent *owner) : TWinControl(owner, new QWidget) { SetVisible(false); }

TTabSheet::~TTabSheet() {
  Destroying();
  if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl *p) {
  if (p == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  FPageControl = nullptr;
  if (p) p->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto &v = FPageControl->FPages;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TTabSheet::SetPageIndex(int i) {
  if (!FPageControl) return;
  auto &v = FPageControl->FPages;
  int cur = PageIndex();
  if (cur < 0) return;
  i = std::clamp(i, 0, static_cast<int>(v.size()) - 1);
  v.erase(v.begin() + cur);
  v.insert(v.begin() + i, this);
  FPageControl->RebuildTabs();
}

int TTabSheet::TabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  int n = 0;
  for (TTabSheet *s : FPageControl->FPages) {
    if (s == this) return n;
    if (s->FTabVisible) ++n;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool v) {
  FTabVisible = v;
  if (FPageControl) FPageControl->RebuildTabs();
}

void TTabSheet::TextChanged() {
  if (FPageControl) FPageControl->RebuildTabs();
}

RIZU_DEFINE_CLASS(TPageControl, TClassBuilder<TPageControl>("TPageControl", &TCustomTabControl::StaticClassInfo())
                                    .Custom("ActivePage", TTabSheet::StaticClassInfo().Type,
                                            [](const TPageControl &p) -> TPropValue { return static_cast<TObject *>(p.ActivePage()); },
                                            [](TPageControl &p, const TPropValue &v) {
                                              p.SetActivePage(dynamic_cast<TTabSheet *>(std::get<TObject *>(v)));
                                            })
                                    .Prop("MultiLine", TypeInfoBoolean(), &TPageControl::MultiLine, &TPageControl::SetMultiLine, 0)
                                    .Build())

TPageControl::TPageControl(TComponent *owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl() {
  Destroying();
  for (TTabSheet *s : FPages) s->FPageControl = nullptr;
  FPages.clear();
}

TTabSheet *TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount()) RaiseListIndexError(index);
  return FPages[static_cast<size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet *p) {
  FPages.push_back(p);
  p->FPageControl = this;
  p->SetParent(this);
  p->SetAlign(alClient);
  p->FreeNotification(this);
  RebuildTabs();
  if (!FActivePage) SetActivePage(p);
}

void TPageControl::RemovePage(TTabSheet *p) {
  auto it = std::find(FPages.begin(), FPages.end(), p);
  if (it == FPages.end()) return;
  TTabSheet *next = nullptr;
  if (p == FActivePage) next = FindNextPage(p, true, true);
  if (next == p) next = nullptr;
  FPages.erase(it);
  p->FPageControl = nullptr;
  if (p == FActivePage) {
    FActivePage = nullptr;
    if (!IsDestroying()) SetActivePage(next);
  }
  if (!IsDestroying()) RebuildTabs();
}

void TPageControl::Notification(TComponent *c, TOperation op) {
  TCustomTabControl::Notification(c, op);
  if (op == opRemove) {
    auto *s = dynamic_cast<TTabSheet *>(c);
    if (s && s->FPageControl == this) RemovePage(s);
  }
}

void TPageControl::RebuildTabs() {
  std::vector<AnsiString> texts;
  for (TTabSheet *s : FPages)
    if (s->FTabVisible) texts.push_back(s->Caption());
  SetTabTexts(texts);
  if (FActivePage) SetTabIndexSilently(FActivePage->TabIndex());
}

void TPageControl::SetActivePage(TTabSheet *p) {
  if (p && p->FPageControl != this) return;
  if (p == FActivePage) {
    ShowActive();
    return;
  }
  TTabSheet *old = FActivePage;
  FActivePage = p;
  if (old) {
    old->SetVisible(false);
    if (old->OnHide) Guard([&] { old->OnHide(old); });
  }
  ShowActive();
  if (p) {
    SetTabIndexSilently(p->TabIndex());
    if (p->OnShow) Guard([&] { p->OnShow(p); });
  }
}

void TPageControl::ShowActive() {
  for (TTabSheet *s : FPages) s->SetVisible(s == FActivePage);
  Realign();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int i) {
  if (i < 0 || i >= PageCount())
    SetActivePage(nullptr);
  else
    SetActivePage(FPages[static_cast<size_t>(i)]);
}

TTabSheet *TPageControl::FindNextPage(TTabSheet *cur, bool forward, bool checkTabVisible) const {
  if (FPages.empty()) return nullptr;
  int n = PageCount();
  int start = cur ? cur->PageIndex() : (forward ? n - 1 : 0);
  if (start < 0) start = forward ? n - 1 : 0;
  int i = start;
  for (int k = 0; k < n; ++k) {
    i = forward ? (i + 1) % n : (i - 1 + n) % n;
    TTabSheet *s = FPages[static_cast<size_t>(i)];
    if (!checkTabVisible || s->FTabVisible) return s;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool forward) {
  TTabSheet *p = FindNextPage(FActivePage, forward, true);
  if (!p || p == FActivePage) return;
  if (!CanChange()) return;
  SetActivePage(p);
  TCustomTabControl::Change();
}

void TPageControl::Change() {
  int tab = CurrentTab();
  for (TTabSheet *s : FPages)
    if (s->TabIndex() == tab) {
      SetActivePage(s);
      break;
    }
  TCustomTabControl::Change();
}

// ===========================================================================
// Status bar
// ===========================================================================
RIZU_DEFINE_CLASS(TStatusPanel, TClassBuilder<TStatusPanel>("TStatusPanel", &TCollectionItem::StaticClassInfo())
                                    .Prop("Alignment", TypeInfoTAlignment(), &TStatusPanel::Alignment, &TStatusPanel::SetAlignment, taLeftJustify)
                                    .Prop("Bevel", TypeInfoTStatusPanelBevel(), &TStatusPanel::Bevel, &TStatusPanel::SetBevel, pbLowered)
                                    .Prop("Style", TypeInfoTStatusPanelStyle(), &TStatusPanel::Style, &TStatusPanel::SetStyle, psText)
                                    .Prop("Text", TypeInfoAnsiString(), &TStatusPanel::Text, &TStatusPanel::SetText)
                                    .Prop("Width", TypeInfoInteger(), &TStatusPanel::Width, &TStatusPanel::SetWidth, 50)
                                    .Build())

TStatusPanel::TStatusPanel(TCollection *collection) : TCollectionItem(collection) {}

void TStatusPanel::Changed() {
  if (auto *c = dynamic_cast<TStatusPanels *>(Collection())) c->Update(this);
}

void TStatusPanel::SetText(const AnsiString &t) {
  if (t == FText) return;
  FText = t;
  Changed();
}
void TStatusPanel::SetWidth(int w) {
  if (w == FWidth) return;
  FWidth = w;
  Changed();
}
void TStatusPanel::SetAlignment(TAlignment a) {
  FAlignment = a;
  Changed();
}
void TStatusPanel::SetStyle(TStatusPanelStyle s) {
  FStyle = s;
  Changed();
}
void TStatusPanel::SetBevel(TStatusPanelBevel b) {
  FBevel = b;
  Changed();
}

void TStatusPanel::Assign(TPersistent *source) {
  if (auto *p = dynamic_cast<TStatusPanel *>(source)) {
    FText = p->FText;
    FWidth = p->FWidth;
    FAlignment = p->FAlignment;
    FStyle = p->FStyle;
    FBevel = p->FBevel;
    Changed();
    return;
  }
  TCollectionItem::Assign(source);
}

RIZU_DEFINE_CLASS(TStatusPanels, TClassBuilder<TStatusPanels>("TStatusPanels", &TCollection::StaticClassInfo()).Build())

TStatusPanels::TStatusPanels(TStatusBar *bar)
    : TCollection(TStatusPanel::StaticClassInfo(), [](TCollection *c) { return new TStatusPanel(c); }), FBar(bar) {}

void TStatusPanels::Update(TCollectionItem *item) {
  TCollection::Update(item);
  if (FBar) FBar->Invalidate();
}

struct TStatusBarProps {
  static TClassInfo Build() {
    return TClassBuilder<TStatusBar>("TStatusBar", &TCustomControl::StaticClassInfo())
        .Custom("Panels", TStatusPanels::StaticClassInfo().Type,
                [](const TStatusBar &b) -> TPropValue { return static_cast<TObject *>(b.Panels()); },
                [](TStatusBar &b, const TPropValue &v) {
                  if (auto *p = dynamic_cast<TStatusPanels *>(std::get<TObject *>(v))) b.SetPanels(p);
                })
        .Prop("SimplePanel", TypeInfoBoolean(), &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel, 0)
        .Prop("SimpleText", TypeInfoAnsiString(), &TStatusBar::SimpleText, &TStatusBar::SetSimpleText)
        .Prop("SizeGrip", TypeInfoBoolean(), &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip, 1)
        .Event("OnDrawPanel", &TStatusBar::OnDrawPanel, "TDrawPanelEvent")
        .Build();
  }
};
RIZU_DEFINE_CLASS(TStatusBar, TStatusBarProps::Build())

TStatusBar::TStatusBar(TComponent *owner) : TCustomControl(owner), FPanels(new TStatusPanels(this)) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
  Destroying();
  FPanels->FBar = nullptr;
}

void TStatusBar::SetSimplePanel(bool s) {
  FSimplePanel = s;
  Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString &t) {
  FSimpleText = t;
  if (FSimplePanel) Invalidate();
}

TRect TStatusBar::PanelRect(int index) const {
  if (FSimplePanel) return Rect(1, 3, Width() - 1, Height() - 1);
  int n = FPanels->Count();
  if (index < 0 || index >= n) return TRect();
  int left = 0;
  for (int i = 0; i < index; ++i) left += FPanels->Items(i)->Width();
  int right = index == n - 1 ? Width() : left + FPanels->Items(index)->Width();
  TRect bevel = Rect(left + (index > 0 ? 2 : 0), 2, right, Height());
  InflateRect(bevel, -1, -1);
  return bevel;
}

int TStatusBar::PanelAt(int x) const {
  if (FSimplePanel) return x >= 0 && x < Width() ? 0 : -1;
  int left = 0, n = FPanels->Count();
  for (int i = 0; i < n; ++i) {
    int right = i == n - 1 ? Width() : left + FPanels->Items(i)->Width();
    if (x >= left && x < right) return i;
    left = right;
  }
  return -1;
}

void TStatusBar::DrawPanel(TStatusPanel *panel, const TRect &rect) {
  if (OnDrawPanel)
    OnDrawPanel(this, panel, rect);
  else
    Canvas()->FillRect(rect);
}

void TStatusBar::Paint() {
  TCanvas *c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  auto drawText = [&](const AnsiString &text, const TRect &r, TAlignment a) {
    c->Brush()->SetStyle(bsClear);
    c->SetFont(Font());
    TRect t = r;
    InflateRect(t, -2, 0);
    int flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (a == taCenter) flags |= DT_CENTER;
    if (a == taRightJustify) flags |= DT_RIGHT;
    DrawText(c, text, t, flags);
  };
  if (FSimplePanel) {
    drawText(FSimpleText, PanelRect(0), taLeftJustify);
    return;
  }
  for (int i = 0; i < FPanels->Count(); ++i) {
    TStatusPanel *p = FPanels->Items(i);
    TRect inner = PanelRect(i);
    if (inner.IsEmpty()) continue;
    TRect bevel = inner;
    InflateRect(bevel, 1, 1);
    if (p->Bevel() != pbNone) {
      bool lowered = p->Bevel() == pbLowered;
      Frame3D(c, bevel, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow, 1);
    }
    if (p->Style() == psOwnerDraw) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(Color());
      c->SetFont(Font());
      c->SetClipRect(inner);
      DrawPanel(p, inner);
      c->ResetClip();
    } else {
      drawText(p->Text(), inner, p->Alignment());
    }
  }
}

// ===========================================================================
// Progress bar, up-down
// ===========================================================================
RIZU_DEFINE_CLASS(TProgressBar, TClassBuilder<TProgressBar>("TProgressBar", &TWinControl::StaticClassInfo())
                                    .Prop("Max", TypeInfoInteger(), &TProgressBar::Max, &TProgressBar::SetMax, 100)
                                    .Prop("Min", TypeInfoInteger(), &TProgressBar::Min, &TProgressBar::SetMin, 0)
                                    .Prop("Position", TypeInfoInteger(), &TProgressBar::Position, &TProgressBar::SetPosition, 0)
                                    .Prop("Smooth", TypeInfoBoolean(), &TProgressBar::Smooth, &TProgressBar::SetSmooth, 0)
                                    .Prop("Step", TypeInfoInteger(), &TProgressBar::Step, &TProgressBar::SetStep, 10)
                                    .Build())

TProgressBar::TProgressBar(TComponent *owner) : TWinControl(owner, new QProgressBar) {
  SetBounds(0, 0, 150, 16);
  Bar()->setTextVisible(false);
  Apply();
}

QProgressBar *TProgressBar::Bar() const { return qobject_cast<QProgressBar *>(Widget()); }

void TProgressBar::Apply() {
  if (QProgressBar *b = Bar()) {
    b->setRange(FMin, std::max(FMin, FMax));
    b->setValue(std::clamp(FPosition, FMin, std::max(FMin, FMax)));
  }
}

void TProgressBar::SetMin(int v) {
  FMin = v;
  FPosition = std::max(FPosition, FMin);
  Apply();
}
void TProgressBar::SetMax(int v) {
  FMax = v;
  FPosition = std::min(FPosition, FMax);
  Apply();
}
void TProgressBar::SetPosition(int v) {
  FPosition = std::clamp(v, FMin, std::max(FMin, FMax));
  Apply();
}
void TProgressBar::SetOrientation(TProgressBarOrientation o) {
  FOrientation = o;
  if (QProgressBar *b = Bar()) b->setOrientation(o == pbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

RIZU_DEFINE_CLASS(TUpDown, TClassBuilder<TUpDown>("TUpDown", &TCustomControl::StaticClassInfo())
                               .Custom("Associate", TWinControl::StaticClassInfo().Type,
                                       [](const TUpDown &u) -> TPropValue { return static_cast<TObject *>(u.Associate()); },
                                       [](TUpDown &u, const TPropValue &v) {
                                         u.SetAssociate(dynamic_cast<TWinControl *>(std::get<TObject *>(v)));
                                       })
                               .Prop("Increment", TypeInfoInteger(), &TUpDown::Increment, &TUpDown::SetIncrement, 1)
                               .Prop("Max", TypeInfoSmallInt(), &TUpDown::Max, &TUpDown::SetMax, 100)
                               .Prop("Min", TypeInfoSmallInt(), &TUpDown::Min, &TUpDown::SetMin, 0)
                               .Prop("Position", TypeInfoSmallInt(), &TUpDown::Position, &TUpDown::SetPosition, 0)
                               .Prop("Wrap", TypeInfoBoolean(), &TUpDown::Wrap, &TUpDown::SetWrap, 0)
                               .Build())

TUpDown::TUpDown(TComponent *owner) : TCustomControl(owner) { SetBounds(0, 0, 17, 25); }

void TUpDown::SetPosition(int v) {
  v = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
  FPosition = v;
  UpdateAssociate();
}

void TUpDown::SetAssociate(TWinControl *c) {
  if (FAssociate) FAssociate->RemoveFreeNotification(this);
  FAssociate = c;
  if (c) {
    c->FreeNotification(this);
    UpdateAssociate();
  }
}

void TUpDown::Notification(TComponent *c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op == opRemove && c == FAssociate) FAssociate = nullptr;
}

void TUpDown::UpdateAssociate() {
  if (FAssociate) FAssociate->SetText(IntToStr(FPosition));
}

void TUpDown::UpDownClick(TUDBtnType button) {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return;
  int lo = std::min(FMin, FMax), hi = std::max(FMin, FMax);
  int p = FPosition + (button == btNext ? FIncrement : -FIncrement);
  if (p > hi) p = FWrap ? lo : hi;
  if (p < lo) p = FWrap ? hi : lo;
  FPosition = p;
  UpdateAssociate();
  Invalidate();
  if (OnClick) OnClick(this, button);
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  bool next = FOrientation == udVertical ? y < Height() / 2 : x >= Width() / 2;
  UpDownClick(next ? btNext : btPrev);
}

void TUpDown::Paint() {
  TCanvas *c = Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(ClientRect());
  TRect a = FOrientation == udVertical ? Rect(0, 0, Width(), Height() / 2) : Rect(Width() / 2, 0, Width(), Height());
  TRect b = FOrientation == udVertical ? Rect(0, Height() / 2, Width(), Height()) : Rect(0, 0, Width() / 2, Height());
  Frame3D(c, a, clBtnHighlight, clBtnShadow, 1);
  Frame3D(c, b, clBtnHighlight, clBtnShadow, 1);
  c->Brush()->SetColor(clBtnText);
  c->Pen()->SetColor(clBtnText);
  auto tri = [&](const TRect &r, bool up) {
    int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    TPoint p[3];
    if (FOrientation == udVertical) {
      int d = up ? -2 : 2;
      p[0] = Point(cx - 3, cy - d / 2);
      p[1] = Point(cx + 3, cy - d / 2);
      p[2] = Point(cx, cy + d);
    } else {
      int d = up ? 2 : -2;
      p[0] = Point(cx - d / 2, cy - 3);
      p[1] = Point(cx - d / 2, cy + 3);
      p[2] = Point(cx + d, cy);
    }
    c->Polygon(p, 3);
  };
  tri(a, true);
  tri(b, false);
}
