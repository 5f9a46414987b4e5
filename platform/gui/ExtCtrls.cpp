#include "ExtCtrls.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

const TTypeInfo &TypeInfoTBevelShape() {
  static const TTypeInfo t = MakeEnumType(
      "TBevelShape", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"});
  return t;
}
const TTypeInfo &TypeInfoTBevelStyle() {
  static const TTypeInfo t = MakeEnumType("TBevelStyle", {"bsLowered", "bsRaised"});
  return t;
}

void Frame3D(TCanvas *canvas, TRect &rect, TColor topColor, TColor bottomColor, int width) {
  if (!canvas) return;
  TPenMode mode = canvas->Pen()->Mode();
  int pw = canvas->Pen()->Width();
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  --rect.Bottom;
  --rect.Right;
  while (width > 0) {
    --width;
    canvas->Pen()->SetColor(topColor);
    TPoint a[] = {Point(rect.Left, rect.Bottom), Point(rect.Left, rect.Top), Point(rect.Right, rect.Top)};
    canvas->Polyline(a, 3);
    canvas->Pen()->SetColor(bottomColor);
    TPoint b[] = {Point(rect.Right, rect.Top), Point(rect.Right, rect.Bottom), Point(rect.Left - 1, rect.Bottom)};
    canvas->Polyline(b, 3);
    InflateRect(rect, -1, -1);
  }
  ++rect.Bottom;
  ++rect.Right;
  canvas->Pen()->SetMode(mode);
  canvas->Pen()->SetWidth(pw);
}

// ===========================================================================
// Panel
// ===========================================================================
RIZU_DEFINE_CLASS(TCustomPanel,
                  TClassBuilder<TCustomPanel>("TCustomPanel", &TCustomControl::StaticClassInfo()).NoFactory().Build())

TCustomPanel::TCustomPanel(TComponent *owner) : TCustomControl(owner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TCustomPanel::SetBevelInner(TBevelCut b) {
  FBevelInner = b;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut b) {
  FBevelOuter = b;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(TBevelWidth w) {
  FBevelWidth = std::max(1, w);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderWidth(int w) {
  FBorderWidth = std::max(0, w);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle b) {
  FBorderStyle = b;
  Realign();
  Invalidate();
}
void TCustomPanel::SetAlignment(TAlignment a) {
  FAlignment = a;
  Invalidate();
}

void TCustomPanel::AdjustClientRect(TRect &r) const {
  if (FBorderStyle == bsSingle) InflateRect(r, -1, -1);
  InflateRect(r, -FBorderWidth, -FBorderWidth);
  int bevel = 0;
  if (FBevelOuter != bvNone) bevel += FBevelWidth;
  if (FBevelInner != bvNone) bevel += FBevelWidth;
  InflateRect(r, -bevel, -bevel);
}

void TCustomPanel::Paint() {
  TCanvas *c = Canvas();
  TRect r = ClientRect();
  auto colors = [](TBevelCut b, TColor &top, TColor &bottom) {
    top = b == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = b == bvLowered ? clBtnHighlight : clBtnShadow;
  };
  if (FBorderStyle == bsSingle) Frame3D(c, r, clWindowFrame, clWindowFrame, 1);
  TColor top, bottom;
  if (FBevelOuter != bvNone) {
    colors(FBevelOuter, top, bottom);
    Frame3D(c, r, top, bottom, FBevelWidth);
  }
  Frame3D(c, r, Color(), Color(), FBorderWidth);
  if (FBevelInner != bvNone) {
    colors(FBevelInner, top, bottom);
    Frame3D(c, r, top, bottom, FBevelWidth);
  }
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  AnsiString text = Caption();
  if (text.empty()) return;
  c->Brush()->SetStyle(bsClear);
  c->SetFont(Font());
  int h = c->TextHeight("W");
  r.Top = (r.Bottom + r.Top - h) / 2;
  r.Bottom = r.Top + h;
  int flags = DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  DrawText(c, text, r, flags);
}

RIZU_DEFINE_CLASS(TPanel, TClassBuilder<TPanel>("TPanel", &TCustomPanel::StaticClassInfo())
                              .Prop("Caption", TypeInfoTCaption(), &TPanel::Caption, &TPanel::SetCaption)
                              .Prop("Alignment", TypeInfoTAlignment(), &TPanel::Alignment, &TPanel::SetAlignment, taCenter)
                              .Prop("BevelInner", TypeInfoTBevelCut(), &TPanel::BevelInner, &TPanel::SetBevelInner, bvNone)
                              .Prop("BevelOuter", TypeInfoTBevelCut(), &TPanel::BevelOuter, &TPanel::SetBevelOuter, bvRaised)
                              .Prop("BevelWidth", TypeInfoInteger(), &TPanel::BevelWidth, &TPanel::SetBevelWidth, 1)
                              .Prop("BorderWidth", TypeInfoInteger(), &TPanel::BorderWidth, &TPanel::SetBorderWidth, 0)
                              .Prop("BorderStyle", TypeInfoTBorderStyle(), &TPanel::BorderStyle, &TPanel::SetBorderStyle, bsNone)
                              .Build())

TPanel::TPanel(TComponent *owner) : TCustomPanel(owner) {}

// ===========================================================================
// Timer
// ===========================================================================
RIZU_DEFINE_CLASS(TTimer, TClassBuilder<TTimer>("TTimer", &TComponent::StaticClassInfo())
                              .Prop("Enabled", TypeInfoBoolean(), &TTimer::Enabled, &TTimer::SetEnabled, 1)
                              .Prop("Interval", TypeInfoCardinal(), &TTimer::Interval, &TTimer::SetInterval, 1000)
                              .Event("OnTimer", &TTimer::OnTimer)
                              .Build())

TTimer::TTimer(TComponent *owner) : TComponent(owner), FTimer(new QTimer) {
  FTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
    try {
      Timer();
    } catch (...) {
      HandleControlException(this);
    }
  });
  UpdateTimer();
}

TTimer::~TTimer() {
  Destroying();
  FTimer->stop();
}

void TTimer::SetEnabled(bool e) {
  if (e == FEnabled) return;
  FEnabled = e;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == FInterval) return;
  FInterval = ms;
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  FTimer->stop();
  if (FEnabled && FInterval > 0) FTimer->start(static_cast<int>(std::min<unsigned>(FInterval, INT32_MAX)));
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

// ===========================================================================
// Paint box, image, bevel
// ===========================================================================
RIZU_DEFINE_CLASS(TPaintBox, TClassBuilder<TPaintBox>("TPaintBox", &TGraphicControl::StaticClassInfo())
                                 .Event("OnPaint", &TPaintBox::OnPaint)
                                 .Build())

TPaintBox::TPaintBox(TComponent *owner) : TGraphicControl(owner, true) {
  SetBounds(0, 0, 105, 105);
  SetParentColor(true);
}

void TPaintBox::Paint() {
  TCanvas *c = Canvas();
  c->SetFont(Font());
  c->Brush()->SetColor(Color());
  if (OnPaint) OnPaint(this);
}

struct TImageProps {
  static TClassInfo Build() {
    return TClassBuilder<TImage>("TImage", &TGraphicControl::StaticClassInfo())
        .Prop("AutoSize", TypeInfoBoolean(), &TImage::AutoSize, &TImage::SetAutoSize, 0)
        .Prop("Center", TypeInfoBoolean(), &TImage::Center, &TImage::SetCenter, 0)
        .Custom("Picture", TPicture::StaticClassInfo().Type,
                [](const TImage &i) -> TPropValue { return static_cast<TObject *>(i.Picture()); },
                [](TImage &i, const TPropValue &v) {
                  if (auto *p = dynamic_cast<TPicture *>(std::get<TObject *>(v))) i.SetPicture(p);
                })
        .Prop("Proportional", TypeInfoBoolean(), &TImage::Proportional, &TImage::SetProportional, 0)
        .Prop("Stretch", TypeInfoBoolean(), &TImage::Stretch, &TImage::SetStretch, 0)
        .Prop("Transparent", TypeInfoBoolean(), &TImage::Transparent, &TImage::SetTransparent, 0)
        .Build();
  }
};
RIZU_DEFINE_CLASS(TImage, TImageProps::Build())

TImage::TImage(TComponent *owner) : TGraphicControl(owner, false), FPicture(new TPicture) {
  SetBounds(0, 0, 105, 105);
  FPicture->OnChange.Bind<&TImage::PictureChanged>(this);
}

TImage::~TImage() { FPicture->OnChange.Clear(); }

void TImage::PictureChanged(TObject *) {
  if (AutoSize()) AdjustSize();
  if (TGraphic *g = FPicture->Graphic()) g->SetTransparent(FTransparent);
  Invalidate();
}

void TImage::SetStretch(bool s) {
  FStretch = s;
  Invalidate();
}
void TImage::SetCenter(bool c) {
  FCenter = c;
  Invalidate();
}
void TImage::SetProportional(bool p) {
  FProportional = p;
  Invalidate();
}
void TImage::SetTransparent(bool t) {
  FTransparent = t;
  if (TGraphic *g = FPicture->Graphic()) g->SetTransparent(t);
  Invalidate();
}
void TImage::SetAutoSize(bool a) { TGraphicControl::SetAutoSize(a); }

void TImage::AdjustSize() {
  if (FPicture->Width() > 0 && FPicture->Height() > 0) SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
}

void TImage::Paint() {
  TGraphic *g = FPicture->Graphic();
  if (!g || g->Empty()) return;
  int w = g->Width(), h = g->Height(), cw = ClientWidth(), ch = ClientHeight();
  TRect r;
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      double xy = static_cast<double>(w) / h;
      int nw = cw, nh = static_cast<int>(cw / xy);
      if (nh > ch) {
        nh = ch;
        nw = static_cast<int>(ch * xy);
      }
      w = nw;
      h = nh;
    } else {
      w = cw;
      h = ch;
    }
  }
  r = Bounds(0, 0, w, h);
  if (FCenter) OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
  Canvas()->StretchDraw(r, g);
}

RIZU_DEFINE_CLASS(TBevel, TClassBuilder<TBevel>("TBevel", &TGraphicControl::StaticClassInfo())
                              .Prop("Shape", TypeInfoTBevelShape(), &TBevel::Shape, &TBevel::SetShape, bsBox)
                              .Prop("Style", TypeInfoTBevelStyle(), &TBevel::Style, &TBevel::SetStyle, bsLowered)
                              .Build())

TBevel::TBevel(TComponent *owner) : TGraphicControl(owner, false) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape s) {
  FShape = s;
  Invalidate();
}
void TBevel::SetStyle(TBevelStyle s) {
  FStyle = s;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas *c = Canvas();
  TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  int w = Width(), h = Height();
  auto line = [&](TColor col, int x1, int y1, int x2, int y2) {
    c->Pen()->SetColor(col);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  c->Pen()->SetWidth(1);
  c->Pen()->SetMode(pmCopy);
  switch (FShape) {
    case bsBox: {
      TRect r = ClientRect();
      Frame3D(c, r, c1, c2, 1);
      break;
    }
    case bsFrame: {
      TRect r = ClientRect();
      --r.Right;
      --r.Bottom;
      Frame3D(c, r, c1, c1, 1);
      TRect r2 = ClientRect();
      ++r2.Left;
      ++r2.Top;
      Frame3D(c, r2, c2, c2, 1);
      break;
    }
    case bsTopLine:
      line(c1, 0, 0, w, 0);
      line(c2, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(c1, 0, h - 2, w, h - 2);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, h);
      line(c2, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(c1, w - 2, 0, w - 2, h);
      line(c2, w - 1, 0, w - 1, h);
      break;
    case bsSpacer: break;
  }
}

// ===========================================================================
// Radio group
// ===========================================================================
RIZU_DEFINE_CLASS(TCustomRadioGroup, TClassBuilder<TCustomRadioGroup>("TCustomRadioGroup", &TCustomGroupBox::StaticClassInfo())
                                         .NoFactory()
                                         .Build())

TCustomRadioGroup::TCustomRadioGroup(TComponent *owner) : TCustomGroupBox(owner), FItems(new TControlStrings) {
  FItems->OnListChange.Bind<&TCustomRadioGroup::ItemsChanged>(this);
}

TCustomRadioGroup::~TCustomRadioGroup() { FItems->OnListChange.Clear(); }

QAbstractButton *TCustomRadioGroup::Buttons(int index) const {
  if (index < 0 || index >= ButtonCount()) RaiseListIndexError(index);
  return FButtons[static_cast<size_t>(index)].data();
}

void TCustomRadioGroup::ItemsChanged(TObject *) {
  RebuildButtons();
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  SetItemIndex(FItemIndex);
}

void TCustomRadioGroup::RebuildButtons() {
  for (auto &b : FButtons)
    if (b) delete b.data();
  FButtons.clear();
  QWidget *w = Widget();
  if (!w) return;
  for (int i = 0; i < FItems->Count(); ++i) {
    auto *b = new QRadioButton(ToQString(FItems->Get(i)), w);
    b->setAutoExclusive(false);
    b->setFont(Font()->ToQFont());
    b->setEnabled(Enabled());
    b->setChecked(i == FItemIndex);
    QObject::connect(b, &QRadioButton::clicked, b, [this, i](bool) { ButtonToggled(i, true); });
    b->show();
    FButtons.emplace_back(b);
  }
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  int count = ButtonCount();
  if (count == 0 || !Widget()) return;
  int cols = std::max(1, FColumns);
  int perCol = (count + cols - 1) / cols;
  int buttonWidth = (Width() - 10) / cols;
  int fontHeight = QFontMetrics(Font()->ToQFont()).height();
  int i = Height() - fontHeight - 5;
  int buttonHeight = i / perCol;
  int topMargin = fontHeight + 1 + (i % perCol) / 2;
  for (int k = 0; k < count; ++k)
    if (FButtons[static_cast<size_t>(k)])
      FButtons[static_cast<size_t>(k)]->setGeometry((k / perCol) * buttonWidth + 8, (k % perCol) * buttonHeight + topMargin,
                                                    std::max(0, buttonWidth), std::max(0, buttonHeight));
}

void TCustomRadioGroup::ButtonToggled(int index, bool) {
  if (FUpdating) return;
  if (index == FItemIndex) {
    if (FButtons[static_cast<size_t>(index)]) FButtons[static_cast<size_t>(index)]->setChecked(true);
    return;
  }
  Guard([&] { SetItemIndex(index); });
}

void TCustomRadioGroup::SetItemIndex(int i) {
  if (i < -1 || i >= FItems->Count()) i = -1;
  bool changed = i != FItemIndex;
  FItemIndex = i;
  FUpdating = true;
  for (int k = 0; k < ButtonCount(); ++k)
    if (FButtons[static_cast<size_t>(k)]) FButtons[static_cast<size_t>(k)]->setChecked(k == i);
  FUpdating = false;
  if (changed) Click();
}

void TCustomRadioGroup::SetColumns(int c) {
  FColumns = std::clamp(c, 1, 16);
  ArrangeButtons();
}

void TCustomRadioGroup::BoundsChanged() {
  TCustomGroupBox::BoundsChanged();
  ArrangeButtons();
}

void TCustomRadioGroup::FontChanged() {
  TCustomGroupBox::FontChanged();
  for (auto &b : FButtons)
    if (b) b->setFont(Font()->ToQFont());
  ArrangeButtons();
}

void TCustomRadioGroup::EnabledChanged() {
  TCustomGroupBox::EnabledChanged();
  for (auto &b : FButtons)
    if (b) b->setEnabled(Enabled());
}

struct TRadioGroupProps {
  static TClassInfo Build() {
    return TClassBuilder<TRadioGroup>("TRadioGroup", &TCustomRadioGroup::StaticClassInfo())
        .Prop("Caption", TypeInfoTCaption(), &TRadioGroup::Caption, &TRadioGroup::SetCaption)
        .Prop("Columns", TypeInfoInteger(), &TRadioGroup::Columns, &TRadioGroup::SetColumns, 1)
        .Prop("ItemIndex", TypeInfoInteger(), &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex, -1)
        .Custom("Items", TStrings::StaticClassInfo().Type,
                [](const TRadioGroup &g) -> TPropValue { return static_cast<TObject *>(g.Items()); },
                [](TRadioGroup &g, const TPropValue &v) {
                  if (auto *s = dynamic_cast<TStrings *>(std::get<TObject *>(v))) g.SetItems(s);
                })
        .Build();
  }
};
RIZU_DEFINE_CLASS(TRadioGroup, TRadioGroupProps::Build())

TRadioGroup::TRadioGroup(TComponent *owner) : TCustomRadioGroup(owner) {}
