#include "Scales.h"

#include "Formatting.h"
#include "MathTextGui.h"
#include "ScaleMap.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

// ===========================================================================
// TScaleMargin
// ===========================================================================
RIZU_DEFINE_CLASS(TScaleMargin,
                  TClassBuilder<TScaleMargin>("TScaleMargin", &TPersistent::StaticClassInfo())
                      .Event("OnChange", &TScaleMargin::OnChange)
                      .Prop("Left", TypeInfoInteger(), &TScaleMargin::Left, &TScaleMargin::SetLeft, 0)
                      .Prop("Right", TypeInfoInteger(), &TScaleMargin::Right, &TScaleMargin::SetRight, 0)
                      .Prop("Top", TypeInfoInteger(), &TScaleMargin::Top, &TScaleMargin::SetTop, 0)
                      .Prop("Bottom", TypeInfoInteger(), &TScaleMargin::Bottom, &TScaleMargin::SetBottom, 0)
                      .Prop("ScrollerAdjust", TypeInfoInteger(), &TScaleMargin::ScrollerAdjust,
                            &TScaleMargin::SetScrollerAdjust, 0)
                      .Build())

void TScaleMargin::SetValue(int &field, int v) {
  if (v < 0) v = 0;
  if (v == field) return;
  field = v;
  Changed();
}

void TScaleMargin::Changed() {
  if (OnChange) OnChange(this);
}

void TScaleMargin::Assign(TPersistent *Source) {
  if (auto *m = dynamic_cast<TScaleMargin *>(Source)) {
    SetLeft(m->Left());
    SetRight(m->Right());
    SetTop(m->Top());
    SetBottom(m->Bottom());
    return;
  }
  TPersistent::Assign(Source);
}

// ===========================================================================
// TScale
// ===========================================================================
const TTypeInfo &TypeInfoTScaleKind() {
  static const TTypeInfo t = MakeEnumType("TScaleKind", {"sclTop", "sclBottom", "sclLeft", "sclRight"});
  return t;
}

namespace {
int Mod(int k, int n) {
  if (n <= 0) return 0;
  int r = k % n;
  return r < 0 ? r + n : r;
}
int RoundInt(double x) {
  if (!std::isfinite(x)) return 0;
  x = std::clamp(x, -2.0e9, 2.0e9);
  return static_cast<int>(Round(x));
}
}  // namespace

RIZU_DEFINE_CLASS(
    TScale,
    TClassBuilder<TScale>("TScale", &TCustomPanel::StaticClassInfo())
        .Prop("Kind", TypeInfoTScaleKind(), &TScale::Kind, &TScale::SetKind, sclTop)
        .Prop("TextShift", TypeInfoInteger(), &TScale::TextShift, &TScale::SetTextShift, 0)
        .Prop("DrawAxis", TypeInfoBoolean(), &TScale::DrawAxis, &TScale::SetDrawAxis, 1)
        .Prop("ZoomMin", TypeInfoDouble(), &TScale::ZoomMin, &TScale::SetZoomMin)
        .Prop("ZoomMax", TypeInfoDouble(), &TScale::ZoomMax, &TScale::SetZoomMax)
        .Prop("Zoomed", TypeInfoBoolean(), &TScale::Zoomed, nullptr)
        .Prop("SymbolUnit", TypeInfoBoolean(), &TScale::SymbolUnit, &TScale::SetSymbolUnit, 0)
        .Custom("Pen", TPen::StaticClassInfo().Type,
                [](const TScale &s) -> TPropValue { return static_cast<TObject *>(s.Pen()); },
                [](TScale &s, const TPropValue &v) {
                  if (auto *p = dynamic_cast<TPen *>(std::get<TObject *>(v))) s.SetPen(p);
                })
        .Prop("AutoMargin", TypeInfoBoolean(), &TScale::AutoMargin, &TScale::SetAutoMargin, 0)
        .Custom("Margin", TScaleMargin::StaticClassInfo().Type,
                [](const TScale &s) -> TPropValue { return static_cast<TObject *>(s.Margin()); },
                [](TScale &s, const TPropValue &v) {
                  if (auto *m = dynamic_cast<TScaleMargin *>(std::get<TObject *>(v))) s.SetMargin(m);
                })
        .Custom("Channel", TChannel::StaticClassInfo().Type,
                [](const TScale &s) -> TPropValue { return static_cast<TObject *>(s.Channel()); },
                [](TScale &s, const TPropValue &v) { s.SetChannel(dynamic_cast<TChannel *>(std::get<TObject *>(v))); })
        .Prop("Length", TypeInfoInteger(), &TScale::Length, &TScale::SetLength)
        .Event("OnDragged", &TScale::OnDragged)
        .Method<&TScale::RegisterChangedEvent, TObject *, const TChangedEvent &>("RegisterChangedEvent")
        .Build())

TScale::TScale(TComponent *AOwner)
    : TCustomPanel(AOwner), FChangedList(new TChangedList(this)), FPen(new TPen), FMargin(new TScaleMargin) {
  FPen->OnChange.Bind<&TScale::StyleChanged>(this);
  FMargin->OnChange.Bind<&TScale::StyleChanged>(this);
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetBorderStyle(bsNone);
}

TScale::~TScale() {
  if (Parent()) AlignMargins(this);
  if (FChannel) FChannel->RegisterChangedEvent(this, TChangedEvent());
  FChannel = nullptr;
  FChangedList.reset();
  FPen->OnChange = TNotifyEvent();
  FMargin->OnChange = TNotifyEvent();
}

void TScale::RegisterChangedEvent(TObject *Key, const TChangedEvent &Method) { FChangedList->Register(Key, Method); }

void TScale::SetKind(TScaleKind K) {
  if (K == FKind) return;
  AlignMargins(this);
  FKind = K;
  Resize();
  Invalidate();
}
void TScale::SetTextShift(int V) {
  if (V == FTextShift) return;
  FTextShift = V;
  Invalidate();
}
void TScale::SetDrawAxis(bool B) {
  if (B == FDrawAxis) return;
  FDrawAxis = B;
  Invalidate();
}
void TScale::SetSymbolUnit(bool B) {
  if (B == FSymbolUnit) return;
  FSymbolUnit = B;
  Invalidate();
}
void TScale::SetLength(int V) {
  if (V == FLength) return;
  FLength = V;
  Invalidate();
}
void TScale::SetZoomMin(double X) {
  X = std::isnan(X) ? 0 : std::clamp(X, 0.0, 1.0);
  if (X == FZoomMin) return;
  FZoomMin = X;
  Bind(FChannel);
}
void TScale::SetZoomMax(double X) {
  X = std::isnan(X) ? 0 : std::clamp(X, 0.0, 1.0);
  if (X == FZoomMax) return;
  FZoomMax = X;
  Bind(FChannel);
}
void TScale::SetAutoMargin(bool B) {
  if (B == FAutoMargin) return;
  FAutoMargin = B;
  FMargin->SetLeft(0);
  FMargin->SetRight(0);
  FMargin->SetTop(0);
  FMargin->SetBottom(0);
  Resize();
  Invalidate();
}
void TScale::SetPolar(bool Value) {
  if (Value == FPolar) return;
  FPolar = Value;
  Resize();
  Invalidate();
}
void TScale::SetChannel(TChannel *C) { Bind(C); }

void TScale::Bind(TChannel *C) {
  if (FChannel && FChannel != C) FChannel->RegisterChangedEvent(this, TChangedEvent());
  FChannel = C;
  if (C) {
    TChangedEvent e;
    e.Bind<&TScale::ChannelChanged>(this);
    C->RegisterChangedEvent(this, e);
    ComputeTicks();
  } else {
    FFactor = 0;
  }
  if (!FDragging && FChangedList) FChangedList->Notify(chgFormat);
  Resize();
  Invalidate();
}

void TScale::ComputeTicks() {
  TChannel *c = FChannel;
  double mn = c->Min(), mx = c->Max();
  double Lo = mn, Hi = mx, S = c->Scale();
  double zw = FZoomMax - FZoomMin;
  if (Width() > 0) {
    double E = zw * (mx - mn) / Width();
    if (FPolar) {
      Hi = Hi + 2 * E;
    } else {
      Lo = mn + FZoomMin * (mx - mn) - E;
      Hi = mn + FZoomMax * (mx - mn) + E;
    }
  }
  double tf = c->TimeFactor();
  if (!(tf > 0) || !std::isfinite(tf)) tf = 1;
  Lo /= tf;
  Hi /= tf;
  S /= tf;
  // No division at all (an empty range or a broken step): no ticks.
  FTickCount = -1;
  FLabelEvery = 1;
  FLabelPhase = 0;
  FFirstTick = 0;
  FMinorStep = 0;
  double Step;
  try {
    Step = FPolar ? NiceStep(2 * Lo * zw, 2 * Hi * zw, S) : NiceStep(Lo, Hi, S);
  } catch (...) {
    return;
  }
  if (!(Step > 0) || !std::isfinite(Step) || !std::isfinite(Lo) || !std::isfinite(Hi)) return;
  double Minor = DecadeFloor(Step);
  if (1.0000001 * Minor > Step) Minor *= 0.1;
  double n = std::trunc(1.0000001 * Step / Minor);
  if (Step / Minor > 1.0000001 * n) Minor = 0.2 * Step;
  if (tf == 3600 && Step > 5.0001) {
    Step *= 1.2;
    Minor *= 1.2;
  }
  if (c->LogScale()) {
    Lo -= 1;
    Hi += 1;
    if (Minor > 0.1) Minor = 0.1;
    if (Round(Step / Minor) != 10) Step = 10 * Minor;
  }
  double L0 = 0, F = 0, count = 0;
  int every = 1, phase = 0;
  for (;;) {
    L0 = std::trunc(1.0000001 * Lo / Step) * Step;
    if (Lo - std::fabs(Lo) * 1e-7 > L0) L0 += Step;
    F = std::trunc(1.0000001 * Lo / Minor) * Minor;
    if (Lo < Hi) {
      if (Lo - std::fabs(Lo) * 1e-7 > F) F += Minor;
    } else if (Lo + std::fabs(Lo) * 1e-7 < F) {
      F -= Minor;
    }
    every = std::max(1, RoundInt(Step / Minor));
    phase = every - RoundInt((L0 - F) / Minor);
    count = std::trunc((Hi - F) * 1.0000001 / Minor);
    // A range and step that would give an absurd number of ticks (a file
    // may hold any) get a coarser division.
    if (!std::isfinite(count)) return;
    if (count <= MaxTicks) break;
    Step *= 10;
    Minor *= 10;
  }
  FLabelEvery = every;
  FLabelPhase = phase;
  FTickCount = static_cast<int>(count);
  FMinorStep = Minor * tf;
  FFirstTick = F * tf;
  if (c->LogScale()) {
    while (FTickCount > 1 && LogTickValue(FFirstTick) < mn - 1e-10) {
      FFirstTick += FMinorStep;
      ++FLabelPhase;
      --FTickCount;
    }
    while (FTickCount > 1 && LogTickValue(FTickCount * FMinorStep + FFirstTick) > mx + 1e-10) --FTickCount;
  }
}

void TScale::ChannelChanged(TObject *Sender, TChangedFlag Flag) {
  auto *c = dynamic_cast<TChannel *>(Sender);
  if (!c) return;
  if (Flag == chgDestroy) {
    if (c == FChannel) {
      FChannel = nullptr;
      FDragging = false;
      Bind(nullptr);
    }
  } else if (Flag == chgFormat || Flag == chgSymbol) {
    Bind(c);
  }
}

void TScale::CalcFactor(int W, int H) {
  if (!FChannel) return;
  TScaleMap m;
  if (Horizontal())
    m.Fit(W - FMargin->Left() - FMargin->Right() - 1, FChannel->Min(), FChannel->Max(), FZoomMin, FZoomMax, false,
          FPolar);
  else
    m.Fit(H - FMargin->Top() - FMargin->Bottom() - 1, FChannel->Min(), FChannel->Max(), FZoomMin, FZoomMax, true,
          FPolar);
  FFactor = m.Factor;
  FOffset = m.Offset;
  FZoomShift = static_cast<int>(m.Shift);
}

int TScale::ValueToPixel(double X) const { return Map().Pixel(X); }

double TScale::PixelToValue(int P) const { return Map().Value(P); }

double TScale::LogTickValue(double X) const {
  if (!FChannel || !FChannel->LogScale() || !std::isfinite(X)) return X;
  int64_t r = Round(FMinorStep * 100);
  if (r == 10) {
    int64_t d = Round(10 * X + 10000) % 10;
    int64_t base = Round(10 * X - d);
    base = base >= 0 ? base / 10 : -((-base + 9) / 10);
    if (d == 0) return static_cast<double>(base);
    if (d == 1) return base + std::log10(2.0);
    return base + std::log10(static_cast<double>(d));
  }
  if (r == 1) {
    int64_t d = Round(100 * X + 10000) % 100;
    int64_t base = Round(100 * X - d);
    base = base >= 0 ? base / 100 : -((-base + 99) / 100);
    if (d == 0) return static_cast<double>(base);
    if (d <= 19) return base + std::log10(1 + (d % 10) * 0.1);
    return base + std::log10(d * 0.1);
  }
  return X;
}

void TScale::Resize() {
  AlignMargins(nullptr);
  CalcFactor(Width(), Height());
  TCustomPanel::Resize();
}

void TScale::StyleChanged(TObject *Sender) {
  if (Sender == FMargin.get()) Resize();
  Invalidate();
}

void TScale::AlignMargins(TScale *Except) {
  static bool busy = false;
  if (busy || !Parent()) return;
  busy = true;
  try {
    TWinControl *p = Parent();
    std::vector<TScale *> scales;
    for (int i = 0; i < p->ControlCount(); ++i)
      if (auto *s = dynamic_cast<TScale *>(p->Controls(i)))
        if (s->Visible() && s->AutoMargin()) scales.push_back(s);
    for (TScale *S : scales) {
      bool left = false, right = false, top = false, bottom = false;
      for (TScale *T : scales) {
        if (S->Horizontal()) {
          if (T->Kind() == sclLeft && !left) {
            left = true;
            S->Margin()->SetLeft(T == Except ? 0 : T->Left() + T->Width() - S->Left());
          } else if (T->Kind() == sclRight && !right) {
            right = true;
            S->Margin()->SetRight(T == Except ? S->Margin()->ScrollerAdjust()
                                              : S->Left() + S->Width() + S->Margin()->ScrollerAdjust() - T->Left());
          }
        } else {
          if (T->Kind() == sclTop && !top) {
            top = true;
            S->Margin()->SetTop(T == Except ? 0 : T->Top() + T->Height() - S->Top());
          } else if (T->Kind() == sclBottom && !bottom) {
            bottom = true;
            S->Margin()->SetBottom(T == Except ? S->Margin()->ScrollerAdjust()
                                               : S->Top() + S->Height() + S->Margin()->ScrollerAdjust() - T->Top());
          }
        }
      }
    }
  } catch (...) {
    busy = false;
    throw;
  }
  busy = false;
}

// --- drawing -----------------------------------------------------------------

void TScale::Paint() {
  TCustomPanel::Paint();
  DrawScale(Canvas(), Width(), Height());
}

void TScale::DrawLabel(TCanvas *Canvas, int X, int Y, unsigned Align, const AnsiString &Text) {
  Canvas->SetTextAlign(Align);
  DrawMathText(Canvas, X, Y, 0, Text);
}

AnsiString TScale::LabelText(double V) const {
  // A log scale's values are decades: its labels show the quantity 10^V.
  if (FChannel->LogScale()) return FChannel->GetValueString(false, std::pow(10.0, V));
  bool full = false;
  TTimeScale ts = FChannel->TimeScale();
  if (ts == tscMin || ts == tscHour) full = FLabelEvery * FMinorStep < 59;
  return FChannel->GetValueString(full, V);
}

void TScale::DrawScale(TCanvas *Canvas, int W, int H) {
  if (FFactor == 0 || !FChannel || !Canvas) return;
  Canvas->SetFont(Font());
  PrintScale(Canvas, W, H);
}

void TScale::PrintScale(TCanvas *Canvas, int W, int H) {
  if (FFactor == 0 || !FChannel || !Canvas) return;
  Canvas->SetPen(FPen.get());
  Canvas->Brush()->SetStyle(bsClear);
  unsigned oldAlign = Canvas->TextAlign();
  if (Horizontal())
    DrawHorizontal(Canvas, W, H);
  else
    DrawVertical(Canvas, W, H);
  Canvas->SetTextAlign(oldAlign);
}

void TScale::DrawHorizontal(TCanvas *Canvas, int W, int H) {
  const int T = FLength ? FLength : Canvas->TextHeight("0");
  const int zeroW = Canvas->TextWidth("0");
  const bool top = FKind == sclTop;
  const int Y = top ? H - FMargin->Bottom() - 1 : FMargin->Top();
  const int dir = top ? -1 : 1;
  TColor fontColor = Canvas->Font()->Color();
  if (FSymbolUnit) {
    Canvas->Font()->SetColor(FChannel->Pen()->Color());
    if (top)
      DrawLabel(Canvas, W - FMargin->Right(), FMargin->Top() + 1, TA_RIGHT | TA_TOP, FChannel->SymbolUnit() + " ");
    else
      DrawLabel(Canvas, W - FMargin->Right(), H - FMargin->Bottom() - 1, TA_RIGHT | TA_BOTTOM,
                FChannel->SymbolUnit() + " ");
    Canvas->Font()->SetColor(fontColor);
  }
  if (FDrawAxis) {
    Canvas->MoveTo(FMargin->Left(), Y);
    Canvas->LineTo(W - FMargin->Right(), Y);
  }
  int lastRight = 0;
  auto tick = [&](int x, int len, bool label, double v) {
    if (x < FMargin->Left() || x > W - FMargin->Right() - 1) return;
    Canvas->MoveTo(x, Y);
    Canvas->LineTo(x, Y + dir * len);
    if (!label) return;
    AnsiString text = LabelText(v);
    int wl = MathTextWidth(Canvas, text);
    int cx = x;
    int right = cx + wl / 2 + 1;
    if (right > W - 1) cx -= right - (W - 1);
    int left = cx - wl / 2 - 1;
    if (left < 1) cx += 1 - left;
    left = cx - wl / 2 - 1;
    right = cx + wl / 2 + 1;
    if (left < lastRight) return;
    int ly = Y + dir * (T + FTextShift);
    DrawLabel(Canvas, cx, ly, top ? (TA_CENTER | TA_BOTTOM) : (TA_CENTER | TA_TOP), text);
    lastRight = right;
  };
  auto pass = [&](bool mirrored) {
    for (int j = 0; j <= FTickCount; ++j) {
      int i = mirrored ? FTickCount - j : j;
      double v = LogTickValue(i * FMinorStep + FFirstTick);
      int x = (mirrored ? ValueToPixel(2 * FChannel->Min() - v) : ValueToPixel(v)) + FMargin->Left();
      int k = FLabelPhase + i;
      if (Mod(k, FLabelEvery) == 0) {
        tick(x, T, true, v);
      } else if (FLabelEvery == 10 && Mod(k, 10) == 5) {
        int d = RoundInt(FFactor * 5 * FMinorStep);
        if (d > 8) tick(x, 2 * T / 3, Zoomed() && d > 8 * zeroW, v);
      } else {
        int d = RoundInt(FFactor * FMinorStep);
        if (d > 8) tick(x, FLabelEvery == 10 ? T / 3 : 2 * T / 3, Zoomed() && d > 8 * zeroW, v);
      }
    }
  };
  if (FPolar) pass(true);
  pass(false);
}

void TScale::DrawVertical(TCanvas *Canvas, int W, int H) {
  const int T = FLength ? FLength : Canvas->TextHeight("0");
  const int zeroH = Canvas->TextHeight("0");
  const int colonW = Canvas->TextWidth(":");
  const bool left = FKind == sclLeft;
  const int X = left ? W - FMargin->Right() - 1 : FMargin->Left();
  const int dir = left ? -1 : 1;
  TColor fontColor = Canvas->Font()->Color();
  // The stacked title's box; no tick label is drawn into it.
  TRect titleBox(0, 0, 0, 0);
  if (FSymbolUnit) {
    AnsiString sym = FChannel->Symbol(), unit = FChannel->Units();
    if (!unit.empty() && unit[0] == '*') unit.erase(0, 1);
    int w = std::max(MathTextWidth(Canvas, sym), MathTextWidth(Canvas, unit));
    int h = Canvas->TextHeight(sym.empty() ? AnsiString("0") : sym);
    int cx = left ? FMargin->Left() + (w + 4) / 2 : W - FMargin->Right() - (w + 4) / 2;
    const int titleLeft = left ? FMargin->Left() : W - FMargin->Right() - w - 4;
    titleBox = TRect(titleLeft, 0, titleLeft + w + 4, h + 6 + Canvas->TextHeight(unit.empty() ? AnsiString("0") : unit));
    TColor penColor = FChannel->Pen()->Color();
    Canvas->Font()->SetColor(penColor);
    DrawLabel(Canvas, cx, 2, TA_CENTER | TA_TOP, sym);
    Canvas->Pen()->SetColor(penColor);
    if (left) {
      Canvas->MoveTo(FMargin->Left(), h + 4);
      Canvas->LineTo(FMargin->Left() + w + 4, h + 4);
    } else {
      Canvas->MoveTo(W - FMargin->Right(), h + 4);
      Canvas->LineTo(W - FMargin->Right() - w - 4, h + 4);
    }
    Canvas->Pen()->SetColor(clBlack);
    DrawLabel(Canvas, cx, h + 6, TA_CENTER | TA_TOP, unit);
    Canvas->Font()->SetColor(fontColor);
  }
  if (FDrawAxis) {
    Canvas->MoveTo(X, FMargin->Top());
    Canvas->LineTo(X, H - FMargin->Bottom());
  }
  int lastTop = H;
  const int textH = Canvas->TextHeight("0");
  const int H2 = textH / 2 + 1;
  auto tick = [&](int y, int len, bool label, double v) {
    if (y < FMargin->Top() || y > H - FMargin->Bottom() - 1) return;
    Canvas->MoveTo(X, y);
    Canvas->LineTo(X + dir * len, y);
    if (!label) return;
    int bottom = y + H2;
    if (bottom > H) bottom = H;
    if (bottom - textH < 0) bottom = textH;
    if (bottom > lastTop) return;
    AnsiString text = LabelText(v);
    int lx = X + dir * (T + colonW + FTextShift);
    if (!titleBox.IsEmpty() && bottom - textH < titleBox.Bottom) {
      const int width = MathTextWidth(Canvas, text);
      const int l = left ? lx - width : lx, r = left ? lx : lx + width;
      if (l < titleBox.Right && titleBox.Left < r) return;  // it would run into the title
    }
    DrawLabel(Canvas, lx, bottom, left ? (TA_RIGHT | TA_BOTTOM) : (TA_LEFT | TA_BOTTOM), text);
    lastTop = bottom - textH;
  };
  auto pass = [&](bool mirrored) {
    for (int j = 0; j <= FTickCount; ++j) {
      int i = mirrored ? FTickCount - j : j;
      double v = LogTickValue(i * FMinorStep + FFirstTick);
      int y = (mirrored ? ValueToPixel(2 * FChannel->Min() - v) : ValueToPixel(v)) + FMargin->Top();
      int k = FLabelPhase + i;
      if (Mod(k, FLabelEvery) == 0) {
        tick(y, T, true, v);
      } else if (FLabelEvery == 10 && Mod(k, 10) == 5) {
        int d = RoundInt(-FFactor * 5 * FMinorStep);
        if (d > 8) tick(y, 2 * T / 3, Zoomed() && d > 2 * zeroH, v);
      } else {
        int d = RoundInt(-FFactor * FMinorStep);
        if (d > 8) tick(y, FLabelEvery == 10 ? T / 3 : 2 * T / 3, Zoomed() && d > 2 * zeroH, v);
      }
    }
  };
  if (FPolar) pass(true);
  pass(false);
}

void TScale::DrawGrid(TScale *OtherScale, TCanvas *Canvas, TColor MinorColor, int W, int H) {
  if (FFactor == 0 || !FChannel || !Canvas) return;
  TColor major = Canvas->Pen()->Color();
  double mn = FChannel->Min();
  double R = 0;
  bool polar = FPolar && OtherScale;
  if (polar) Canvas->Brush()->SetStyle(bsClear);
  int dist = RoundInt(std::fabs(FFactor) * FMinorStep);
  for (int i = 0; i <= FTickCount; ++i) {
    int k = FLabelPhase + i;
    bool isMajor = Mod(k, FLabelEvery) == 0 || (FLabelEvery == 10 && Mod(k, 10) == 5);
    if (!isMajor && (dist < 9 || MinorColor == clWhite)) continue;
    Canvas->Pen()->SetColor(isMajor ? major : MinorColor);
    double v = LogTickValue(i * FMinorStep + FFirstTick);
    if (polar) {
      int a1 = ValueToPixel(v), a2 = ValueToPixel(2 * mn - v);
      int b1 = OtherScale->ValueToPixel(v), b2 = OtherScale->ValueToPixel(2 * mn - v);
      if (Horizontal())
        Canvas->Ellipse(std::min(a1, a2), std::min(b1, b2), std::max(a1, a2), std::max(b1, b2));
      else
        Canvas->Ellipse(std::min(b1, b2), std::min(a1, a2), std::max(b1, b2), std::max(a1, a2));
      R = std::max(R, std::fabs(v - mn));
      continue;
    }
    int p = ValueToPixel(v);
    if (Horizontal()) {
      Canvas->MoveTo(p, 0);
      Canvas->LineTo(p, H);
    } else {
      Canvas->MoveTo(0, p);
      Canvas->LineTo(W, p);
    }
  }
  Canvas->Pen()->SetColor(major);
  if (polar && R > 0) {
    for (int a = 0; a < 180; a += 30) {
      double rad = a * 3.14159265358979323846 / 180;
      double dx = std::cos(rad) * R, dy = std::sin(rad) * R;
      TScale *hs = Horizontal() ? this : OtherScale;
      TScale *vs = Horizontal() ? OtherScale : this;
      Canvas->MoveTo(hs->ValueToPixel(mn + dx), vs->ValueToPixel(mn + dy));
      Canvas->LineTo(hs->ValueToPixel(mn - dx), vs->ValueToPixel(mn - dy));
    }
  }
}

// --- panning -----------------------------------------------------------------

void TScale::StartPan(int X, int Y) {
  if (!FChannel) return;
  FChannel->BeginUpdate();
  FDragStart = Horizontal() ? X : Y;
  FMirrored = false;
  if (FPolar) {
    int p = Horizontal() ? X - FMargin->Left() : Y - FMargin->Top();
    FMirrored = PixelToValue(p) < FChannel->Min();
  }
  FSavedMin = FChannel->Min();
  FSavedMax = FChannel->Max();
  FDropped = false;
  FDragging = true;
}

void TScale::DoStartDrag() {
  if (!FChannel || !Widget()) return;
  QPoint p = Widget()->mapFromGlobal(QCursor::pos());
  StartPan(p.x(), p.y());
}

void TScale::DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) {
  if (Source == this && FDragging && FChannel && FFactor != 0) {
    Accept = true;
    double D = (Horizontal() ? X : Y) - FDragStart;
    if (FMirrored) D = -D;
    double lo = FSavedMin - D / FFactor, hi = FSavedMax - D / FFactor;
    if (std::isfinite(lo) && std::isfinite(hi)) {
      FChannel->SetMin(lo);
      FChannel->SetMax(hi);
    }
    ChannelChanged(FChannel, chgFormat);
    return;
  }
  TCustomPanel::DragOver(Source, X, Y, State, Accept);
}

void TScale::DragDrop(TObject *Source, int X, int Y) {
  if (Source == this) {
    FDropped = true;
    return;
  }
  TCustomPanel::DragDrop(Source, X, Y);
}

void TScale::DoEndDrag(TObject *Target, int X, int Y) {
  if (FDragging) {
    FDragging = false;
    if (FChannel) {
      if (FDropped) {
        FChannel->EndUpdate(chgFormat);
        if (OnDragged) OnDragged(this);
      } else {
        FChannel->SetMin(FSavedMin);
        FChannel->SetMax(FSavedMax);
        FChannel->EndUpdate(chgFormat);
      }
    }
  }
  TCustomPanel::DoEndDrag(Target, X, Y);
}
