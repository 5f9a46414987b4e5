#include "Curves.h"

#include "Formatting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const TTypeInfo &TypeInfoTCurveStyleMember() {
  static const TTypeInfo t =
      MakeEnumType("TCurveStyleMember", {"cstDots", "cstBars", "cstSquares", "cstTriangles", "cstCircles", "cstDiamonds",
                                         "cstAutoMarks", "cstLines", "cstNGaps", "cstPGaps", "cstBezier", "cstAkima",
                                         "cstSinc", "cstMeasurement", "cstAxes", "cstGrayed", "cstRainbow"});
  return t;
}
const TTypeInfo &TypeInfoTCurveStyle() {
  static const TTypeInfo t = MakeSetType("TCurveStyle", TypeInfoTCurveStyleMember());
  return t;
}

RIZU_DEFINE_CLASS(TCurve,
                  TClassBuilder<TCurve>("TCurve", &TPersistent::StaticClassInfo())
                      .Event("OnChange", &TCurve::OnChange)
                      .Custom("XAxis", TChannel::StaticClassInfo().Type,
                              [](const TCurve &c) -> TPropValue { return static_cast<TObject *>(c.XAxis()); },
                              [](TCurve &c, const TPropValue &v) { c.SetXAxis(dynamic_cast<TChannel *>(std::get<TObject *>(v))); })
                      .Custom("YAxis", TChannel::StaticClassInfo().Type,
                              [](const TCurve &c) -> TPropValue { return static_cast<TObject *>(c.YAxis()); },
                              [](TCurve &c, const TPropValue &v) { c.SetYAxis(dynamic_cast<TChannel *>(std::get<TObject *>(v))); })
                      .Prop("LineWidth", TypeInfoInteger(), &TCurve::LineWidth, &TCurve::SetLineWidth)
                      .Prop("Style", TypeInfoTCurveStyle(), &TCurve::StyleBits, &TCurve::SetStyleBits)
                      .Prop("AutoBarWidth", TypeInfoBoolean(), &TCurve::AutoBarWidth, &TCurve::SetAutoBarWidth, 0)
                      .Prop("DefaultBarWidth", TypeInfoDouble(), &TCurve::DefaultBarWidth, &TCurve::SetDefaultBarWidth)
                      .Prop("Visible", TypeInfoBoolean(), &TCurve::Visible, &TCurve::SetVisible, 1)
                      .NoFactory()
                      .Build())

TCurve::TCurve(TCurveHost *Diagram, TChannel *XAxis, TChannel *YAxis) : FDiagram(Diagram) {
  SetXAxis(XAxis);
  SetYAxis(YAxis);
  if (FDiagram) {
    if (FYAxis && FYAxis->Pen()) FYAxis->Pen()->SetWidth(FDiagram->LineWidth());
    FStyle = FDiagram->Style();
    FAutoBarWidth = FDiagram->AutoBarWidth();
    FDefaultBarWidth = FDiagram->DefaultBarWidth();
  }
  FVisible = true;
  FHighlightShown = false;
  // The writers above notified nobody: OnChange is assigned only afterwards.
  OnChange.Clear();
}

TCurve::~TCurve() {
  if (FXAxis) FXAxis->RegisterChangedEvent(this, TChangedEvent());
  if (FYAxis && FYAxis != FXAxis) FYAxis->RegisterChangedEvent(this, TChangedEvent());
  FXAxis = FYAxis = nullptr;
  if (OnChange) OnChange(this, chgDestroy);
}

void TCurve::Assign(TPersistent *Source) {
  if (auto *c = dynamic_cast<TCurve *>(Source)) {
    SetXAxis(c->XAxis());
    SetYAxis(c->YAxis());
    SetStyle(c->Style());
    return;
  }
  TPersistent::Assign(Source);
}

void TCurve::SetAxis(TChannel *&Field, TChannel *Other, TChannel *C) {
  if (Field && Field != C && Field != Other) Field->RegisterChangedEvent(this, TChangedEvent());
  Field = C;
  if (C) C->RegisterChangedEvent(this, TChangedEvent::Of<&TCurve::ChannelChanged>(this));
  ResetStepCache();
  Changed();
}

void TCurve::SetXAxis(TChannel *C) { SetAxis(FXAxis, FYAxis, C); }
void TCurve::SetYAxis(TChannel *C) { SetAxis(FYAxis, FXAxis, C); }

int TCurve::LineWidth() const { return FYAxis && FYAxis->Pen() ? FYAxis->Pen()->Width() : 0; }

void TCurve::SetLineWidth(int W) {
  if (!FYAxis || !FYAxis->Pen() || FYAxis->Pen()->Width() == W) return;
  FYAxis->Pen()->SetWidth(W);
  DiagramModified();
}

void TCurve::SetStyle(TCurveStyle S) {
  TCurveStyle added = S & ~FStyle, removed = FStyle & ~S;
  if ((FStyle & cstSmoothing) == 0 && (added == cstMeasurement || removed == cstMeasurement) &&
      (added | removed) == cstMeasurement) {
    FStyle = S;
    return;
  }
  if (S == FStyle) return;
  FStyle = S;
  DiagramModified();
  Changed();
}

void TCurve::SetAutoBarWidth(bool B) {
  if (B == FAutoBarWidth) return;
  FAutoBarWidth = B;
  DiagramModified();
  Changed();
}

void TCurve::SetDefaultBarWidth(double W) {
  if (W == FDefaultBarWidth) return;
  FDefaultBarWidth = W;
  DiagramModified();
  Changed();
}

void TCurve::SetVisible(bool B) {
  if (B == FVisible) return;
  FVisible = B;
  DiagramModified();
  Changed();
}

void TCurve::Changed() {
  if (OnChange) OnChange(this, chgFormat);
}

void TCurve::ChannelChanged(TObject *Sender, TChangedFlag Flag) {
  if (Flag != chgAppend && Flag != chgValue && Flag != chgSymbol) ResetStepCache();
  switch (Flag) {
    case chgDestroy:
      // The channel's listener list is going away: only forget it.
      if (Sender == FXAxis) FXAxis = nullptr;
      if (Sender == FYAxis) FYAxis = nullptr;
      Changed();
      return;
    case chgFormat:
      if (FVisible) {
        if (Sender == FXAxis) SetXAxis(FXAxis);
        else if (Sender == FYAxis) SetYAxis(FYAxis);
      }
      return;
    default:
      if (OnChange) OnChange(this, Flag);
  }
}

TColor WavelengthColor(double X) {
  auto c = [](double v) { return static_cast<int>(Round(std::clamp(v, 0.0, 255.0))); };
  if (!(X >= 400 && X <= 800)) return clNone;
  if (X < 475) return RGB(0, 0, c((X - 400) * 255 / 75));
  if (X < 530) return RGB(0, c((X - 475) * 220 / 55), c((530 - X) * 255 / 55));
  if (X < 580) return RGB(c((X - 530) * 220 / 50), 220, 0);
  if (X < 650) return RGB(220, c((650 - X) * 220 / 70), 0);
  return RGB(c((800 - X) * 220 / 150), 0, 0);
}

// --- mapping ------------------------------------------------------------------

TScaleMap TCurve::XMap() const {
  return TScaleMap{FXFactor, FXOffset, FDiagram ? static_cast<double>(FDiagram->ScrollX()) : 0.0};
}

TScaleMap TCurve::YMap() const {
  return TScaleMap{FYFactor, FYOffset, FDiagram ? static_cast<double>(FDiagram->ScrollY()) : 0.0};
}

void TCurve::SetTransforms(double XOffset, double XFactor, double YOffset, double YFactor) {
  FXOffset = XOffset;
  FXFactor = XFactor;
  FYOffset = YOffset;
  FYFactor = YFactor;
  FPaintedIndex = NothingPainted;
}

double TCurve::PixelToX(int P) const {
  if (FXFactor == 0) return 0;
  double x = XMap().Value(P);
  if (FXAxis && FXAxis->LogScale()) x = std::pow(10.0, x);
  return x;
}

void TCurve::TransformValues(double &X, double &Y) const {
  TChannel *polar = FDiagram ? FDiagram->PolarChannel() : nullptr;
  if (!polar && FXAxis && FXAxis->LogScale()) X = LogValue(X);
  if (FYAxis && FYAxis->LogScale()) Y = LogValue(Y);
  if (polar) PolarToCartesianValues(X, Y, FYAxis ? FYAxis->Min() : 0, FDiagram->PolarMathDirection());
}

void TCurve::ValueToPoint(double X, double Y, TPoint &P) const {
  TransformValues(X, Y);
  P = TPoint(XToPixel(X), YToPixel(Y));
}

bool TCurve::NearestPoint(const TPoint &Pt, int StartIndex, int &Index, int64_t &Best) const {
  if (!FVisible || !FXAxis || !FYAxis) return false;
  const bool polar = FDiagram && FDiagram->PolarChannel();
  const bool bars = (FStyle & cstBars) && !polar;
  const bool segments = !bars && (FStyle & cstLines) && !(FStyle & cstMarkers);
  const bool onYScale = FDiagram && FDiagram->YScaleChannel() == FYAxis;
  bool result = false;
  bool havePrev = false;
  TPoint prev;
  int64_t prevD = 0;
  int prevIndex = -1;
  int lastGap = -1;
  const int n = FYAxis->Count();
  try {
    for (int i = 0; i < n; ++i) {
      if (!FXAxis->Valid(i)) {
        havePrev = false;
        if (StartIndex >= 0) {
          if (lastGap < StartIndex && i > StartIndex) break;
          lastGap = i;
          Best = 2000000000;
          result = false;
        }
        continue;
      }
      if (!FYAxis->Valid(i)) continue;
      TPoint P;
      ValueToPoint(FXAxis->Values(i), FYAxis->Values(i), P);
      // Coordinates reach +-32000: squares and products need 64 bits.
      const int64_t dx = int64_t(P.X) - Pt.X, dy = int64_t(P.Y) - Pt.Y;
      int64_t d = bars ? dx * dx + std::llabs(dy) : dx * dx + dy * dy;
      if (segments && havePrev) {
        const int64_t sx = int64_t(P.X) - prev.X, sy = int64_t(P.Y) - prev.Y;
        const int64_t ax = int64_t(Pt.X) - prev.X, ay = int64_t(Pt.Y) - prev.Y;
        const int64_t bx = int64_t(Pt.X) - P.X, by = int64_t(Pt.Y) - P.Y;
        const int64_t dotA = sx * ax + sy * ay, dotB = sx * bx + sy * by;
        const int64_t len2 = sx * sx + sy * sy;
        if (len2 > 0 && ((dotA > 0 && dotB < 0) || (dotA < 0 && dotB > 0))) {
          const int64_t c = sx * (int64_t(prev.Y) - Pt.Y) - sy * (int64_t(prev.X) - Pt.X);
          if (std::llabs(c) < 32000) {
            const int64_t s = c * c / len2;
            if (s < d && s < Best) {
              Best = s;
              Index = prevD < d ? prevIndex : i;
              result = true;
            }
          }
        }
      }
      prev = P;
      prevD = d;
      prevIndex = i;
      havePrev = true;
      if (onYScale) d -= 16;
      if (d < Best) {
        Best = d;
        Index = i;
        result = true;
      }
    }
  } catch (const std::exception &) {
    // a point that cannot be placed ends the walk with what was found
  }
  return result;
}

TColor TCurve::SeriesColor(int Index, TColor Color) const {
  int p = PaletteIndex(Color);
  if (!FVisible || !FXAxis || p < 0 || Index < 0 || Index >= FXAxis->Count()) return Color;
  bool gap = true;
  for (int i = 0; i <= Index; ++i) {
    if (FXAxis->Valid(i)) {
      gap = false;
    } else if (!gap) {
      gap = true;
      p = (p + 1) % 8;
    }
  }
  return ChannelPalette[p];
}

double TCurve::SmallestXStep() const {
  if (!FXAxis || !FYAxis) return FDefaultBarWidth;
  const int n = std::min(FXAxis->Count(), FYAxis->Count());
  if (FStepRows > n) ResetStepCache();
  if (FStepRows == 0) {
    FStepAny = false;
    FStepChain = false;
    FStepMin = 0;
  }
  // Walks rows from..to-1 from the given state.
  auto walk = [&](int from, int to, bool &any, double &mn, bool &chain, double &prevX) {
    for (int i = from; i < to; ++i) {
      if (!FXAxis->Valid(i)) {
        chain = false;
        continue;
      }
      if (!FYAxis->Valid(i)) continue;
      double x = FXAxis->Values(i);
      if (chain) {
        double d = std::fabs(x - prevX);
        if (!any || d < mn) mn = d;
        any = true;
      }
      prevX = x;
      chain = true;
    }
  };
  const int settled = std::max(0, n - 1);
  if (FStepRows < settled) {
    walk(FStepRows, settled, FStepAny, FStepMin, FStepChain, FStepPrevX);
    FStepRows = settled;
  }
  bool any = FStepAny, chain = FStepChain;
  double mn = FStepMin, prevX = FStepPrevX;
  walk(FStepRows, n, any, mn, chain, prevX);
  return any ? mn : FDefaultBarWidth;
}

bool TCurve::BarWidthChanges() const {
  if (!FXAxis) return false;
  return std::fabs(WantedBarWidth() - FBarWidth) > std::fabs(FXAxis->Max() - FXAxis->Min()) * 1e-6;
}

// --- TCurves --------------------------------------------------------------------

RIZU_DEFINE_CLASS(TCurves, TClassBuilder<TCurves>("TCurves", &TDynaArray::StaticClassInfo()).Build())

TCurves::TCurves(bool AOwnsItems) : TDynaArray(AOwnsItems) {}

TCurves::~TCurves() {
  OnChange.Clear();
  for (int i = 0; i < Count(); ++i) Items(i)->OnChange.Clear();
  TDynaArray::Clear();
}

void TCurves::SetItems(int Index, TPersistent *Item) {
  TDynaArray::SetItems(Index, Item);
  if (auto *c = dynamic_cast<TCurve *>(Item)) c->OnChange.Bind<&TCurves::CurveChanged>(this);
  Changed(this);
}

void TCurves::CurveChanged(TObject *Sender, TChangedFlag Flag) {
  if (OnChange) OnChange(Sender, Flag);
}

void TCurves::Changed(TObject *Sender) {
  if (OnChange) OnChange(Sender, chgFormat);
}

void TCurves::Clear() {
  for (int i = 0; i < Count(); ++i) Items(i)->OnChange.Clear();
  TDynaArray::Clear();
  Changed(this);
}
