#include "Instruments.h"

#include "Formatting.h"
#include "MathTextGui.h"
#include "ScaleMap.h"
#include "UtilityGui.h"
#include "Utility.h"

#include <QTime>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int UpDownWidth = 24, UpDownHeight = 16;
constexpr int BarHeight = 14, BarMargin = 9;

double LocalDayTime() { return QTime::currentTime().msecsSinceStartOfDay() / 86400000.0; }
}  // namespace

// ===========================================================================
// TPaintScale
// ===========================================================================

RIZU_DEFINE_CLASS(TPaintScale, TClassBuilder<TPaintScale>("TPaintScale", &TScale::StaticClassInfo()).Build())

TPaintScale::TPaintScale(TComponent *AOwner) : TScale(AOwner) {}

TInstrument *TPaintScale::Meter() const { return dynamic_cast<TInstrument *>(Parent()); }

double TPaintScale::ValueAt(int X) const {
  const TChannel *c = Channel();
  double v = PixelToValue(X - Margin()->Left());
  if (!c) return v;
  if (c->LogScale()) v = std::pow(10.0, v);
  const double a = ChannelRangeValue(c, c->Min()), b = ChannelRangeValue(c, c->Max());
  return std::clamp(v, std::min(a, b), std::max(a, b));
}

void TPaintScale::SetValueAt(int X) {
  TInstrument *m = Meter();
  if (m && m->ActiveChannel()) m->ActiveChannel()->SetValue(ValueAt(X));
}

void TPaintScale::MouseMove(TShiftState Shift, int X, int Y) {
  TScale::MouseMove(Shift, X, Y);
  TInstrument *m = Meter();
  if (m && m->AllowDragValue() && m->ActiveChannel()) {
    SetCursor(crScaleValue);
    if (FPressed) SetValueAt(X);
  } else {
    SetCursor(crDefault);
  }
}

void TPaintScale::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TScale::MouseDown(Button, Shift, X, Y);
  TInstrument *m = Meter();
  if (Button != mbLeft || !m) return;
  TChannel *a = m->ActiveChannel();
  if (m->AllowDragValue()) {
    if (!a) return;
    if (m->Binary()) {
      a->SetValue(a->ValueValid() && a->Value() == 0 ? 1 : 0);
    } else {
      FPressed = true;
      SetValueAt(X);
    }
    return;
  }
  // The channel whose pointer is nearest to the click becomes active.
  const double clicked = PixelToValue(X - Margin()->Left());
  TChannel *best = nullptr;
  double bestDistance = 0;
  TChannels *list = m->Channels();
  for (int i = 0; i < list->Count(); ++i) {
    TChannel *c = list->Items(i);
    if (!c || !c->ValueValid()) continue;
    const double d = std::fabs(m->AxisValue(c) - clicked);
    if (!std::isfinite(d)) continue;
    if (!best || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  if (best) m->SetActiveChannel(best);
}

void TPaintScale::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TScale::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft) FPressed = false;
}

void TPaintScale::DragOver(TObject *, int, int, TDragState, bool &Accept) {
  TInstrument *m = Meter();
  TChannel *a = m ? m->ActiveChannel() : nullptr;
  Accept = a && a->ConstValue() && !DraggedText.empty();
}

void TPaintScale::DragDrop(TObject *, int, int) {
  TInstrument *m = Meter();
  TChannel *a = m ? m->ActiveChannel() : nullptr;
  if (a && a->ConstValue() && !DraggedText.empty()) a->SetValue(DraggedValue);
}

void TPaintScale::Paint() {
  TScale::Paint();
  TInstrument *m = Meter();
  if (m && m->ActiveChannel()) m->DrawScaleDisplay();
}

// ===========================================================================
// TPaintPanel
// ===========================================================================

RIZU_DEFINE_CLASS(TPaintPanel, TClassBuilder<TPaintPanel>("TPaintPanel", &TPanel::StaticClassInfo()).Build())

TPaintPanel::TPaintPanel(TComponent *AOwner) : TPanel(AOwner) {}

TInstrument *TPaintPanel::Meter() const { return dynamic_cast<TInstrument *>(Parent()); }

void TPaintPanel::MouseMove(TShiftState Shift, int X, int Y) {
  TPanel::MouseMove(Shift, X, Y);
  TInstrument *m = Meter();
  TChannel *a = m ? m->ActiveChannel() : nullptr;
  TBitmap *b = m ? m->ValueBitmap() : nullptr;
  if (a && m->AllowDrag() && b->Width() > 2 && b->Height() > 2 && a->ValueValid() && !a->Overload())
    // The text is drawn centred in the image, which sits at (1, 1).
    HitTestValue(this, b->Canvas(), TA_CENTER, X - 1 - b->Width() / 2, m->ShownText());
  else
    SetCursor(crDefault);
}

void TPaintPanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TPanel::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || Cursor() != crValueHot) return;
  SetDragCursor(crValueDrag);
  BeginDrag(true);
}

void TPaintPanel::DragOver(TObject *Source, int, int, TDragState, bool &Accept) {
  TInstrument *m = Meter();
  TChannel *a = m ? m->ActiveChannel() : nullptr;
  Accept = Source == this || (a && a->ConstValue() && !DraggedText.empty());
}

void TPaintPanel::DragDrop(TObject *Source, int, int) {
  // A value dropped back where it came from changes nothing.
  if (Source == this) return;
  TInstrument *m = Meter();
  TChannel *a = m ? m->ActiveChannel() : nullptr;
  if (a && a->ConstValue() && !DraggedText.empty()) a->SetValue(DraggedValue);
}

void TPaintPanel::Paint() {
  SetCaption("");
  TPanel::Paint();
  TInstrument *m = Meter();
  if (m && m->ActiveChannel()) m->DrawValueDisplay();
}

// ===========================================================================
// TInstrument
// ===========================================================================

RIZU_DEFINE_CLASS(
    TInstrument,
    TClassBuilder<TInstrument>("TInstrument", &TCustomPanel::StaticClassInfo())
        .Event("OnChange", &TInstrument::OnChange)
        .Event("OnUpDown", &TInstrument::OnUpDown)
        .Custom("ActiveChannel", TChannel::StaticClassInfo().Type,
                [](const TInstrument &m) -> TPropValue { return static_cast<TObject *>(m.ActiveChannel()); },
                [](TInstrument &m, const TPropValue &v) {
                  m.SetActiveChannel(dynamic_cast<TChannel *>(std::get<TObject *>(v)));
                })
        .Prop("ChannelColor", TypeInfoBoolean(), &TInstrument::ChannelColor, &TInstrument::SetChannelColor, 1)
        .Prop("Ratio", TypeInfoDouble(), &TInstrument::Ratio, &TInstrument::SetRatio)
        .Custom("Pen", TPen::StaticClassInfo().Type,
                [](const TInstrument &m) -> TPropValue { return static_cast<TObject *>(m.Pen()); },
                [](TInstrument &m, const TPropValue &v) {
                  if (auto *p = dynamic_cast<TPen *>(std::get<TObject *>(v))) m.SetPen(p);
                })
        .Prop("DisplayColor", TypeInfoTColor(), &TInstrument::DisplayColor, &TInstrument::SetDisplayColor)
        .Prop("LeftButton", TypeInfoBoolean(), &TInstrument::LeftButton, &TInstrument::SetLeftButton, 0)
        .Prop("RightButton", TypeInfoBoolean(), &TInstrument::RightButton, &TInstrument::SetRightButton, 0)
        .Prop("ShowSymbols", TypeInfoBoolean(), &TInstrument::ShowSymbols, &TInstrument::SetShowSymbols, 1)
        .Prop("Binary", TypeInfoBoolean(), &TInstrument::Binary, &TInstrument::SetBinary, 0)
        .Prop("ActiveColor", TypeInfoTColor(), &TInstrument::ActiveColor, &TInstrument::SetActiveColor, 255)
        .Prop("StatusText", TypeInfoAnsiString(), &TInstrument::StatusText, &TInstrument::SetStatusText)
        .Prop("ValueText", TypeInfoAnsiString(), &TInstrument::ValueText, &TInstrument::SetValueText)
        .Prop("AllowDrag", TypeInfoBoolean(), &TInstrument::AllowDrag, &TInstrument::SetAllowDrag, 1)
        .Prop("AllowDragValue", TypeInfoBoolean(), &TInstrument::AllowDragValue, &TInstrument::SetAllowDragValue, 0)
        .Build())

TInstrument::TInstrument(TComponent *AOwner)
    : TCustomPanel(AOwner),
      DayTime(&LocalDayTime),
      FChannels(new TChannels(false)),
      FPen(new TPen),
      FPointerBitmap(new TBitmap),
      FValueBitmap(new TBitmap) {
  Font()->SetName("Arial");
  auto upDown = [this] {
    auto *u = new TUpDown(this);
    u->SetParent(this);
    u->SetOrientation(udHorizontal);
    u->SetBounds(0, 0, UpDownWidth, UpDownHeight);
    u->SetMin(-10000);
    u->SetMax(10000);
    u->SetPosition(0);
    u->SetVisible(false);
    u->OnClick.Bind<&TInstrument::UpDownClick>(this);
    return u;
  };
  FLeftUpDown = upDown();
  FRightUpDown = upDown();

  FScale = new TPaintScale(this);
  FScale->SetParent(this);
  FScale->SetBevelInner(bvLowered);
  FScale->SetBevelOuter(bvNone);
  FScale->SetDrawAxis(false);
  FScale->SetParentColor(false);
  FScale->SetParentFont(false);

  FBar = new TBorderLine(this);
  FBar->SetParent(this);
  FBar->SetKind(borHorizontal);
  FBar->SetAlign(alNone);
  FBar->SetSize(BarHeight);
  FBar->SetMargin(BarMargin);

  FPanel = new TPaintPanel(this);
  FPanel->SetParent(this);
  FPanel->SetCaption("Test");
  FPanel->SetBevelInner(bvLowered);
  FPanel->SetBevelOuter(bvNone);
  FPanel->SetParentColor(false);
  FPanel->SetParentFont(false);
  FBar->SetNeighbours(FScale, FPanel);

  FScale->OnResize.Bind<&TInstrument::ScaleResized>(this);
  FPanel->OnResize.Bind<&TInstrument::PanelResized>(this);
  FChannels->OnChange.Bind<&TInstrument::ChannelsChanged>(this);
  FPen->OnChange.Bind<&TInstrument::PenChanged>(this);
  FontOrPenChanged(Font());
  FontOrPenChanged(FPen.get());
  Resize();
}

TInstrument::~TInstrument() {
  // The children go with their owner; nothing must call back meanwhile.
  FChannels->OnChange = TChangedEvent();
  FPen->OnChange = TNotifyEvent();
  if (FScale) FScale->OnResize = TNotifyEvent();
  if (FPanel) FPanel->OnResize = TNotifyEvent();
}

// --- properties ----------------------------------------------------------------

void TInstrument::SetActiveChannel(TChannel *C) {
  if (C == FActiveChannel) return;
  if (!C) {
    FActiveChannel = nullptr;
    FScale->SetChannel(nullptr);
    ChannelsChanged(this, chgFormat);
  } else {
    FActiveChannel = C;
    if (FChannels->IndexOf(C) < 0) FChannels->Add(C);
    FScale->SetChannel(C);
  }
  FScale->Invalidate();
  FPanel->Invalidate();
}

void TInstrument::SetChannelColor(bool B) {
  if (B == FChannelColor) return;
  FChannelColor = B;
  FScale->Invalidate();
}

void TInstrument::SetRatio(double R) {
  if (std::isnan(R)) R = 0;
  R = std::clamp(R, 0.0, 1.0);
  if (R == FRatio) return;
  FRatio = R;
  Resize();
}

void TInstrument::SetDisplayColor(TColor C) {
  if (C == FDisplayColor) return;
  FDisplayColor = C;
  FontOrPenChanged(this);
}

void TInstrument::SetLeftButton(bool B) {
  if (B == FLeftButton) return;
  FLeftButton = B;
  UpdateButtons();
  ChannelsChanged(this, chgFormat);
}

void TInstrument::SetRightButton(bool B) {
  if (B == FRightButton) return;
  FRightButton = B;
  UpdateButtons();
  ChannelsChanged(this, chgFormat);
}

void TInstrument::SetShowSymbols(bool B) {
  if (B == FShowSymbols) return;
  FShowSymbols = B;
  FScale->Invalidate();
}

void TInstrument::SetBinary(bool B) {
  if (B == FBinary) return;
  FBinary = B;
  FScale->Invalidate();
}

void TInstrument::SetActiveColor(TColor C) {
  if (C == FActiveColor) return;
  FActiveColor = C;
  FScale->Invalidate();
}

void TInstrument::SetStatusText(const AnsiString &S) {
  if (S == FStatusText) return;
  FStatusText = S;
  FPanel->Invalidate();
}

void TInstrument::SetValueText(const AnsiString &S) {
  if (S == FValueText) return;
  FValueText = S;
  FPanel->Invalidate();
}

void TInstrument::UpdateButtons() {
  FLeftUpDown->SetVisible(FLeftButton && FScale->Height() >= FLeftUpDown->Height());
  FRightUpDown->SetVisible(FRightButton && FScale->Height() >= FRightUpDown->Height());
}

// --- events ----------------------------------------------------------------------

void TInstrument::Loaded() {
  TCustomPanel::Loaded();
  FScale->OnMouseDown = OnMouseDown;
  FPanel->OnMouseDown = OnMouseDown;
  // The bar is placed in code, not aligned: its neighbours are fixed.
  FBar->SetNeighbours(FScale, FPanel);
  Resize();
}

void TInstrument::Changed() {
  if (OnChange) OnChange(this);
}

void TInstrument::FontChanged() {
  TCustomPanel::FontChanged();
  FontOrPenChanged(Font());
}

void TInstrument::FontOrPenChanged(TObject *Sender) {
  if (!FScale || !FPanel) return;
  if (Sender == Font()) {
    FScale->Font()->Assign(Font());
    FPanel->Font()->Assign(Font());
    // The parts size their text to their height.
    ScaleResized(FScale);
    PanelResized(FPanel);
  } else if (Sender == FPen.get()) {
    FScale->SetPen(FPen.get());
  }
  FScale->SetColor(FDisplayColor);
  FPanel->SetColor(FDisplayColor);
  Invalidate();
  FScale->Invalidate();
  FPanel->Invalidate();
}

void TInstrument::ChannelsChanged(TObject *, TChangedFlag Flag) {
  if (Flag == chgFormat || Flag == chgSymbol) {
    if (FActiveChannel && FChannels->IndexOf(FActiveChannel) < 0) {
      FActiveChannel = nullptr;
      FScale->SetChannel(nullptr);
    }
    if (!FActiveChannel)
      for (int i = 0; i < FChannels->Count(); ++i)
        if (TChannel *c = FChannels->Items(i)) {
          FActiveChannel = c;
          FScale->SetChannel(c);
          break;
        }
    FScale->Invalidate();
    FPanel->Invalidate();
    Changed();
  } else if (Flag == chgValue || Flag == chgValues) {
    // A constant channel reports a new current value as chgValues.
    if (!Parent() || Parent()->Visible()) {
      DrawScaleDisplay();
      DrawValueDisplay();
    }
    Changed();
  }
}

// --- layout ------------------------------------------------------------------------

void TInstrument::Resize() {
  if (!FBar || !FScale || !FPanel || FResizing) {
    TCustomPanel::Resize();
    return;
  }
  FResizing = true;
  TWinControl *p = Parent();
  if (p) p->DisableAlign();
  const int cw = ClientWidth(), ch = ClientHeight(), bh = FBar->Height();
  const int barTop = static_cast<int>(std::trunc((Height() - bh + 1) * FRatio));
  FBar->SetBounds(1, barTop, std::max(0, cw - 2), bh);
  const int scaleTop = FBar->Margin();
  const int scaleLeft = FLeftUpDown->Width() + 5;
  const int width = std::max(0, cw - 2 * scaleLeft);
  FScale->SetBounds(scaleLeft, scaleTop, width, std::max(0, barTop - scaleTop));
  FPanel->SetBounds(scaleLeft, barTop + bh, width, std::max(0, ch - bh - barTop - scaleTop));
  FLeftUpDown->SetBounds(scaleLeft - 2 - FLeftUpDown->Width(), scaleTop, FLeftUpDown->Width(), FLeftUpDown->Height());
  FRightUpDown->SetBounds(scaleLeft + width + 2, scaleTop, FRightUpDown->Width(), FRightUpDown->Height());
  UpdateButtons();
  if (p) p->EnableAlign();
  FResizing = false;
  TCustomPanel::Resize();
}

void TInstrument::ScaleResized(TObject *) {
  UpdateButtons();
  const int w = FScale->Width(), h = FScale->Height();
  FScale->SetLength(h / 5);
  FScale->Font()->SetHeight(-(h / 4));
  TScaleMargin *m = FScale->Margin();
  m->SetTop(h / 20);
  m->SetBottom(2 * h / 5);
  m->SetLeft(w / 12);
  m->SetRight(w / 12);
}

void TInstrument::PanelResized(TObject *) { FPanel->Font()->SetHeight(-(2 * FPanel->Height() / 3)); }

void TInstrument::Paint() {
  // Dragging the bar changes the share of the height.
  const int room = Height() - FBar->Height();
  if (room > 0) {
    const double r = static_cast<double>(FBar->Top()) / room;
    FRatio = std::isnan(r) ? 0 : std::clamp(r, 0.0, 1.0);
  }
  FBar->SetColor(Color());
  TCustomPanel::Paint();
}

// --- range stepping --------------------------------------------------------------

int TInstrument::RangeIndex(double X) {
  if (!(X > 0)) return 0;
  X = std::min(X, DBL_MAX);
  const double n = Round(5 * (3 + std::log10(X)));
  return n > 0 ? static_cast<int>(n) : 0;
}

double TInstrument::RangeValue(int N) { return std::pow(10.0, 0.2 * N) * 0.001; }

void TInstrument::UpDownClick(TObject *Sender, TUDBtnType Button) {
  TChannel *c = FActiveChannel;
  if (!c) return;
  int L = -RangeIndex(-c->Min()), R = RangeIndex(c->Max());
  const int step = Button == btNext ? 1 : -1;
  if (Sender == FLeftUpDown && FLeftButton) L += step;
  if (Sender == FRightUpDown && FRightButton) R += step;
  const double mn = -RangeValue(-L), mx = RangeValue(R);
  // The grid ends where the numbers do.
  if (std::isfinite(mn) && std::isfinite(mx)) {
    c->SetMin(mn);
    c->SetMax(mx);
  }
  if (OnUpDown) OnUpDown(this);
}

// --- displays ----------------------------------------------------------------------

bool TInstrument::BlinkOn(double Time) {
  if (!std::isfinite(Time)) return true;
  return (static_cast<int64_t>(Round(Time * 120000)) & 1) != 0;
}

TColor TInstrument::LampColor(TColor Active, double Value) {
  const double v = std::isnan(Value) ? 0 : std::clamp(Value, 0.0, 1.0);
  const TColor c = ColorToRGB(Active);
  auto part = [v](int x) { return static_cast<int>(Round(x * v)); };
  return static_cast<TColor>(part(GetRValue(c)) | (part(GetGValue(c)) << 8) | (part(GetBValue(c)) << 16));
}

std::vector<TPoint> TInstrument::PointerShape(int T, int W, int D) {
  const int w = W / 30;
  return {TPoint(T - 1 - w, D), TPoint(T - 1 - w, D / 2), TPoint(T - 2, D / 3), TPoint(T - 2, 0),
          TPoint(T, 0),         TPoint(T, D / 3),         TPoint(T - 1 + w, D / 2), TPoint(T - 1 + w, D)};
}

std::vector<TPoint> TInstrument::ShadowLine(int T, int W, int D) {
  const int w = W / 30;
  return {TPoint(T + 1, 1), TPoint(T + 1, D / 3 + 1), TPoint(T + w, D / 2 + 1), TPoint(T + w, D)};
}

bool TInstrument::ValueShown(const TChannel *C) const {
  return C && C->ValueValid() && (!C->Overload() || BlinkOn(DayTime ? DayTime() : LocalDayTime()));
}

double TInstrument::AxisValue(const TChannel *C) const {
  const TChannel *axis = FScale->Channel();
  return axis && axis->LogScale() ? LogValue(C->Value()) : C->Value();
}

AnsiString TInstrument::ShownText() const {
  if (!FValueText.empty()) return FValueText;
  return FActiveChannel ? FActiveChannel->GetSymbolValueUnitString(FActiveChannel->Value()) : AnsiString();
}

void TInstrument::DrawScaleDisplay() {
  TChannel *active = FActiveChannel;
  TCanvas *target = FScale->Canvas();
  if (!active || !target) return;
  if (FBinary) {
    target->Brush()->SetStyle(bsSolid);
    target->Brush()->SetColor(LampColor(FActiveColor, active->ValueValid() ? active->Value() : NAN));
    target->FillRect(Rect(1, 1, FScale->Width() - 1, FScale->Height() - 1));
    return;
  }
  const int W = FScale->Width() - 2, D = FScale->Margin()->Bottom() - 2;
  if (W <= 0 || D <= 0) return;
  FPointerBitmap->SetSize(W, D);
  TCanvas *c = FPointerBitmap->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FScale->Color());
  c->FillRect(Rect(0, 0, W, D));
  // The active channel's pointer is drawn last, on top.
  std::vector<TChannel *> shown;
  for (int i = 0; i < FChannels->Count(); ++i) {
    TChannel *ch = FChannels->Items(i);
    if (ch && ch != active && ValueShown(ch)) shown.push_back(ch);
  }
  if (ValueShown(active)) shown.push_back(active);
  const int S = 2 * D / 3 - 2;
  for (TChannel *ch : shown) {
    const int t = FScale->ValueToPixel(AxisValue(ch)) + FScale->Margin()->Left();
    c->Pen()->SetMode(pmCopy);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(clGray);
    c->Polyline(ShadowLine(t, W, D));
    const TColor color = FChannelColor ? ch->Pen()->Color() : FActiveColor;
    c->Pen()->SetColor(color);
    c->Brush()->SetColor(color);
    c->Polygon(PointerShape(t, W, D));
    if (FShowSymbols && S > 9) {
      const int height = S > 13 ? 14 : S, rest = S > 13 ? S - 14 : 0;
      c->SetFont(Font());
      c->Font()->SetHeight(height);
      c->Font()->SetColor(clWhite);
      c->SetTextAlign(TA_CENTER | TA_BOTTOM);
      DrawMathText(c, t - 1, D - rest / 2, 0, ch->Symbol());
      c->SetTextAlign(TA_LEFT | TA_TOP);
    }
  }
  target->Draw(1, FScale->Height() - FScale->Margin()->Bottom() + 1, FPointerBitmap.get());
}

void TInstrument::DrawValueDisplay() {
  TCanvas *target = FPanel->Canvas();
  if (!FActiveChannel || !target || FPanel->Width() < 3 || FPanel->Height() < 3) return;
  const int w = FPanel->Width() - 2, h = FPanel->Height() - 2;
  FValueBitmap->SetSize(w, h);
  TCanvas *c = FValueBitmap->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FPanel->Color());
  c->FillRect(Rect(0, 0, w, h));
  const AnsiString text = ShownText();
  c->SetFont(FPanel->Font());
  if (!FValueText.empty()) {
    c->Font()->SetName("Courier New");
    c->Font()->SetStyle(TFontStyles{fsBold});
  }
  // A text wider than nine tenths of the image is made to fill them.
  const int room = w * 9 / 10, width = MathTextWidth(c, text);
  if (width > room && width > 0) {
    const int scaled = static_cast<int>(static_cast<int64_t>(c->Font()->Height()) * room / width);
    c->Font()->SetHeight(scaled != 0 ? scaled : (c->Font()->Height() < 0 ? -1 : 1));
  }
  const int fontHeight = std::abs(c->Font()->Height());
  if (ValueShown(FActiveChannel)) {
    c->SetTextAlign(TA_CENTER | TA_TOP);
    DrawMathText(c, w / 2, (h - fontHeight) / 2 - 1, 0, text);
    c->SetTextAlign(TA_LEFT | TA_TOP);
  }
  if (!FStatusText.empty() && fontHeight > 12) {
    TFont valueFont;
    valueFont.Assign(c->Font());
    c->Font()->SetHeight(-12);
    c->Font()->SetStyle(TFontStyles{});
    c->SetTextAlign(TA_RIGHT | TA_BASELINE);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(FPanel->Width() - 3, h - 1, FStatusText);
    c->SetTextAlign(TA_LEFT | TA_TOP);
    // The hit test measures the value in its own font.
    c->SetFont(&valueFont);
  }
  target->Draw(1, 1, FValueBitmap.get());
}
