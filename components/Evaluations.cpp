#include "Evaluations.h"

#include "Formatting.h"
#include "CurveFits.h"
#include "FreeFit.h"
#include "Integrals.h"
#include "Marks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

const char *const EvaluationNotValid = "Evaluation not valid.";
const char *const EvalutionNotValid = "Evalution not valid.";

// ===========================================================================
// Numerics
// ===========================================================================

bool MeanAndError(const std::vector<double> &Values, double &Mean, double &StdError) {
  const size_t n = Values.size();
  if (n <= 1) return false;
  double s = 0;
  for (double x : Values) s += x;
  const double m = s / static_cast<double>(n);
  double q = 0;
  for (double x : Values) q += (x - m) * (x - m);
  Mean = m;
  StdError = std::sqrt(q / static_cast<double>(n) / static_cast<double>(n - 1));
  return true;
}

bool PeakCentroid(const std::vector<TXYPoint> &Points, TCentroid &R) {
  if (Points.empty()) return false;
  // The background through the first and the last point; a horizontal one
  // at the first point's height when both share one x.
  const double x0 = Points.front().X, y0 = Points.front().Y;
  double k = 0;
  if (Points.back().X != x0) k = (Points.back().Y - y0) / (Points.back().X - x0);
  // The height above the background. What is left of a point on the line
  // is rounding alone and counts as 0, so that a straight line is
  // recognised as having no peak.
  auto height = [&](const TXYPoint &p) {
    const double bg = (p.X - x0) * k + y0;
    const double h = p.Y - bg;
    const double noise = 16 * DBL_EPSILON * (std::fabs(p.Y) + std::fabs(y0) + std::fabs((p.X - x0) * k));
    return std::fabs(h) <= noise ? 0.0 : h;
  };
  // Trapezoid areas and their moments, the moments about the first x so
  // that a peak far from 0 keeps its digits.
  double s = 0, m = 0;
  for (size_t i = 1; i < Points.size(); ++i) {
    const TXYPoint &p = Points[i], &q = Points[i - 1];
    const double area = (height(p) + height(q)) * 0.5 * (p.X - q.X);
    s += area;
    m += ((p.X + q.X) * 0.5 - x0) * area;
  }
  if (s == 0) return false;
  const double mean = x0 + m / s;
  double s2 = 0, v = 0;
  for (const TXYPoint &p : Points) {
    const double h = height(p);
    s2 += h;
    v += h * (p.X - mean) * (p.X - mean);
  }
  if (s2 == 0) return false;
  R.Mean = mean;
  R.Sigma = std::sqrt(std::fabs(v / s2));
  R.Weight = s2;
  return std::isfinite(R.Mean) && std::isfinite(R.Sigma);
}

bool FrequencyMean(const std::vector<TXYPoint> &Points, TCentroid &R) {
  if (Points.empty()) return false;
  const double x0 = Points.front().X;
  double s = 0, m = 0;
  for (const TXYPoint &p : Points) {
    s += p.Y;
    m += (p.X - x0) * p.Y;
  }
  if (s == 0) return false;
  const double mean = x0 + m / s;
  double s2 = 0, v = 0;
  for (const TXYPoint &p : Points) {
    s2 += p.Y;
    v += p.Y * (p.X - mean) * (p.X - mean);
  }
  if (s2 <= 1) return false;
  R.Mean = mean;
  R.Sigma = std::sqrt(std::fabs(v / (s2 - 1)));
  R.Weight = s2;
  return std::isfinite(R.Mean) && std::isfinite(R.Sigma);
}

bool FitLine(const std::vector<TXYPoint> &Points, bool Intercept, double &A, double &B) {
  if (Points.empty()) return false;
  double a, b;
  if (Intercept) {
    // Identical u leave the line undetermined; tested directly, since the
    // centred sum of such values need not come out as exactly 0.
    bool spread = false;
    for (const TXYPoint &p : Points) spread = spread || p.X != Points.front().X;
    if (!spread) return false;
    const double n = static_cast<double>(Points.size());
    double su = 0, sv = 0;
    for (const TXYPoint &p : Points) {
      su += p.X;
      sv += p.Y;
    }
    const double mu = su / n, mv = sv / n;
    double suu = 0, suv = 0;
    for (const TXYPoint &p : Points) {
      suu += (p.X - mu) * (p.X - mu);
      suv += (p.X - mu) * (p.Y - mv);
    }
    if (suu == 0) return false;
    a = suv / suu;
    b = mv - a * mu;
  } else {
    double suu = 0, suv = 0;
    for (const TXYPoint &p : Points) {
      suu += p.X * p.X;
      suv += p.X * p.Y;
    }
    if (suu == 0) return false;
    a = suv / suu;
    b = 0;
  }
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  A = a;
  B = b;
  return true;
}

int64_t SegmentDistance(const TPoint &P, const TPoint &A, const TPoint &B) {
  const int64_t ax = int64_t(A.X) - P.X, ay = int64_t(A.Y) - P.Y;
  const int64_t bx = int64_t(B.X) - P.X, by = int64_t(B.Y) - P.Y;
  const int64_t r = std::min(ax * ax + ay * ay, bx * bx + by * by);
  const int64_t dx = int64_t(B.X) - A.X, dy = int64_t(B.Y) - A.Y;
  // The foot of the perpendicular lies outside the segment (always for a
  // segment of length 0): the nearer end point.
  if ((ax * dx + ay * dy > 0) == (bx * dx + by * dy > 0)) return r;
  // The perpendicular distance squared, c^2 / |d|^2; c^2 may need more than
  // 64 bits, the quotient does not (it is at most r).
  const int64_t c = ay * dx - ax * dy;
  const __int128 c2 = static_cast<__int128>(c) * c;
  const int64_t q = static_cast<int64_t>(c2 / (dx * dx + dy * dy));
  return std::min(r, q);
}

int64_t PolylineDistance(const TPoint &P, const TPoint &A, const TPoint &B, const TPoint &C) {
  return std::min(SegmentDistance(P, A, B), SegmentDistance(P, B, C));
}

// ===========================================================================
// Reading and writing the fields
// ===========================================================================

namespace {

bool IsFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == TTextFile::EofChar; }

void SkipFieldSpace(TTextFile &F) {
  while (!F.Eof() && IsFieldSpace(F.PeekChar())) F.ReadChar();
}

AnsiString ReadToken(TTextFile &F) {
  SkipFieldSpace(F);
  AnsiString t;
  while (!F.Eof() && !IsFieldSpace(F.PeekChar())) t += F.ReadChar();
  return t;
}

[[noreturn]] void RaiseInput() { throw EInOutError("Invalid numeric input"); }

}  // namespace

int32_t ReadEvaluationInteger(TTextFile &F) {
  AnsiString t = ReadToken(F);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  if (i >= t.size()) RaiseInput();
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') RaiseInput();
    v = v * 10 + (t[i] - '0');
    if (v > 2147483648LL) RaiseInput();
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) RaiseInput();
  return static_cast<int32_t>(v);
}

double ReadEvaluationReal(TTextFile &F) {
  AnsiString t = ReadToken(F);
  double x;
  if (t.empty() || !TryStrToFloatDot(t, x)) RaiseInput();
  return x;
}

void WriteEvaluationReals(TTextFile &F, std::initializer_list<double> Values) {
  AnsiString s;
  bool first = true;
  for (double v : Values) {
    if (!first) s += ' ';
    AppendFloatDot(s, v);
    first = false;
  }
  F.WriteLine(s);
}

// ===========================================================================
// TEvaluation
// ===========================================================================

RIZU_DEFINE_CLASS(TEvaluation, TClassBuilder<TEvaluation>("TEvaluation", &TPersistent::StaticClassInfo()).NoFactory().Build())

namespace {

TColor PenColor(const TChannel *C, bool &Ok) {
  Ok = C && C->Pen();
  return Ok ? C->Pen()->Color() : clBlack;
}

// The colour of an evaluation without a stored one: the pen of the curve's
// Y channel, else that of the Y channel, else black.
TColor DefaultColor(const TCurve *Curve, const TChannel *YChannel) {
  bool ok;
  TColor c = PenColor(Curve ? Curve->YAxis() : nullptr, ok);
  if (ok) return c;
  c = PenColor(YChannel, ok);
  return ok ? c : clBlack;
}

}  // namespace

TEvaluation::TEvaluation(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, const TEditEvent &OnEdit)
    : FDiagram(Diagram), FCurve(Curve), FOnEdit(OnEdit), FTypeCode(TypeCode) {
  TChannel *x = Diagram ? Diagram->XScaleChannel() : nullptr;
  TChannel *y = Diagram ? Diagram->YScaleChannel() : nullptr;
  if (!x || !y) throw EInvalidOperation("The diagram has no X or Y scale");
  SetXChannel(x);
  SetYChannel(y);
  FColor = DefaultColor(Curve, y);
}

TEvaluation::TEvaluation(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                         const TChannels *Channels)
    : FDiagram(Diagram), FOnEdit(OnEdit), FTypeCode(TypeCode) {
  const int curveIndex = ReadEvaluationInteger(F);
  int colorIndex = -1, xIndex;
  SkipFieldSpace(F);
  if (F.PeekChar() == 'C') {
    F.ReadChar();
    colorIndex = ReadEvaluationInteger(F);
    xIndex = ReadEvaluationInteger(F);
  } else {
    // An older head without the colour: a real in the place of the index.
    const double x = ReadEvaluationReal(F);
    if (!(std::fabs(x) < 2e9)) RaiseInput();
    xIndex = static_cast<int>(Round(x));
  }
  const int yIndex = ReadEvaluationInteger(F);
  TCurves *curves = Diagram ? Diagram->Curves() : nullptr;
  FCurve = curves && curveIndex >= 0 && curveIndex < curves->Count() ? curves->Items(curveIndex) : nullptr;
  if (Channels) {
    // An index outside the list fails the line.
    TChannel *x = Channels->Items(xIndex);
    TChannel *y = Channels->Items(yIndex);
    SetXChannel(x);
    SetYChannel(y);
  }
  FColor = colorIndex >= 0 && colorIndex <= 7 ? ChannelPalette[colorIndex] : DefaultColor(FCurve, FYChannel);
}

TEvaluation::~TEvaluation() {
  SetXChannel(nullptr);
  SetYChannel(nullptr);
}

void TEvaluation::SetXChannel(TChannel *C) {
  if (C == FXChannel) return;
  TChannel *old = FXChannel;
  FXChannel = C;
  if (old && old != FYChannel) old->RegisterChangedEvent(this, TChangedEvent());
  if (C && C != FYChannel) C->RegisterChangedEvent(this, TChangedEvent::Of<&TEvaluation::ChannelChanged>(this));
}

void TEvaluation::SetYChannel(TChannel *C) {
  if (C == FYChannel) return;
  TChannel *old = FYChannel;
  FYChannel = C;
  if (old && old != FXChannel) old->RegisterChangedEvent(this, TChangedEvent());
  if (C && C != FXChannel) C->RegisterChangedEvent(this, TChangedEvent::Of<&TEvaluation::ChannelChanged>(this));
}

void TEvaluation::ChannelChanged(TObject *Sender, TChangedFlag Flag) {
  if (Flag != chgDestroy) return;
  // The channel's listener list is going away: only forget the channel.
  if (Sender == FXChannel) FXChannel = nullptr;
  if (Sender == FYChannel) FYChannel = nullptr;
}

bool TEvaluation::CurveInDiagram() const {
  return FCurve && FDiagram && FDiagram->Curves() && FDiagram->Curves()->IndexOf(FCurve) >= 0;
}

TCurve *TEvaluation::LiveCurve() const {
  return CurveInDiagram() && FCurve->XAxis() && FCurve->YAxis() ? FCurve : nullptr;
}

bool TEvaluation::Showing() const {
  if (!FDiagram) return false;
  if (FCurve) return LiveCurve() && FCurve->Visible();
  return FXChannel && FYChannel && FDiagram->XScaleChannel() == FXChannel && FDiagram->YScaleChannel() == FYChannel;
}

void TEvaluation::Store(TTextFile &F, const TChannels *Channels) const {
  const int curve = CurveInDiagram() ? FDiagram->Curves()->IndexOf(FCurve) : -1;
  const int x = Channels && FXChannel ? Channels->IndexOf(FXChannel) : -1;
  const int y = Channels && FYChannel ? Channels->IndexOf(FYChannel) : -1;
  F.Write(IntToStr(FTypeCode) + " " + IntToStr(curve) + " C" + IntToStr(PaletteIndex(FColor)) + " " + IntToStr(x) + " " +
          IntToStr(y) + " ");
}

void TEvaluation::GetShape(TEvaluationShape &S) {
  S.Lines.clear();
  if (!Showing() || !HasGeometry()) return;
  UpdatePoints();
  S.Lines.push_back({FP1, FP2});
}

bool TEvaluation::HitTest(const TPoint &P, TEditEvent &OnEdit) {
  if (!Showing() || !HasGeometry()) return false;
  OnEdit = FOnEdit;
  TEvaluationShape s;
  GetShape(s);
  for (const auto &line : s.Lines) {
    if (line.size() == 1 && SegmentDistance(P, line[0], line[0]) < 25) return true;
    for (size_t i = 1; i < line.size(); ++i)
      if (SegmentDistance(P, line[i - 1], line[i]) < 25) return true;
  }
  return false;
}

void TEvaluation::Report(const AnsiString &Text, const AnsiString &Clip, double Value) {
  FResultText = Text;
  FClipboardText = Clip;
  FResultValue = Value;
  if (!FDiagram) return;
  FDiagram->SetCoordinates(false);
  FDiagram->SetStatusLine(Text);
  FDiagram->SetClipboardText(Clip);
}

// ===========================================================================
// Mean values and peak centroid
// ===========================================================================

namespace {

[[noreturn]] void RaiseNotValid(const char *Text) { throw Exception(Text); }

// Decimals for a text; a value that gives none (not finite) fails the
// evaluation like any other impossible result.
int SafeDecimalsFor(double X, const char *Failure) {
  if (!std::isfinite(X)) RaiseNotValid(Failure);
  return DecimalsFor(X);
}

// The curve of a creation with both channels, else the evaluation fails.
TCurve *CheckedCurve(TCurve *Curve, const char *Failure) {
  if (!Curve || !Curve->XAxis() || !Curve->YAxis()) RaiseNotValid(Failure);
  return Curve;
}

}  // namespace

// The vertical line at X = Mean over the whole Y range.
static void VerticalLineAt(const TCurve *Curve, TEvaluationHost *Diagram, double Mean, TPoint &P1, TPoint &P2) {
  TChannel *ys = Diagram->YScaleChannel();
  if (!ys) return;
  const double x = Curve->XAxis()->LogScale() ? LogValue(Mean) : Mean;
  const int column = Curve->XToPixel(x);
  P1 = TPoint(column, Diagram->YScaleValueToPixel(ys->Min()));
  P2 = TPoint(column, Diagram->YScaleValueToPixel(ys->Max()));
}

RIZU_DEFINE_CLASS(TYMeanValue, TClassBuilder<TYMeanValue>("TYMeanValue", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TYMeanValue::TYMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(10, F, Diagram, OnEdit, Channels) {
  FMean = ReadEvaluationReal(F);
  F.SkipLine();
}

void TYMeanValue::UpdatePoints() {
  TCurve *c = LiveCurve();
  TChannel *xs = FDiagram ? FDiagram->XScaleChannel() : nullptr;
  if (!c || !xs) return;
  double m = xs->Min(), M = xs->Max();
  if (xs->LogScale()) {
    m = std::pow(10.0, m);
    M = std::pow(10.0, M);
  }
  c->ValueToPoint(m, FMean, FP1);
  c->ValueToPoint(M, FMean, FP2);
}

void TYMeanValue::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FMean});
}

RIZU_DEFINE_CLASS(TXMeanValue, TClassBuilder<TXMeanValue>("TXMeanValue", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TXMeanValue::TXMeanValue(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TEvaluation(11, Diagram, Curve, OnEdit) {
  TCurve *c = CheckedCurve(Curve, EvaluationNotValid);
  TChannel *x = c->XAxis();
  const int lo = std::min(Index1, Index2), hi = std::max(Index1, Index2);
  FColor = c->SeriesColor(lo, DefaultColor(c, nullptr));
  std::vector<double> values;
  for (int i = lo; i <= hi; ++i) {
    double v;
    if (x->TryValue(i, v)) values.push_back(v);
  }
  if (!MeanAndError(values, FMean, FStdError) || !std::isfinite(FMean) || !std::isfinite(FStdError))
    RaiseNotValid(EvaluationNotValid);
  const int d = SafeDecimalsFor(0.2 * FStdError, EvaluationNotValid);
  Report(x->GetSymbolValueUnitString(FMean, d) + " \xB1 " + x->GetValueUnitString(FStdError, d),
         x->GetValueString(true, FMean, d), FMean);
}

TXMeanValue::TXMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(11, F, Diagram, OnEdit, Channels) {
  FMean = ReadEvaluationReal(F);
  F.SkipLine();
}

void TXMeanValue::UpdatePoints() {
  if (TCurve *c = LiveCurve()) VerticalLineAt(c, FDiagram, FMean, FP1, FP2);
}

void TXMeanValue::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FMean});
}

RIZU_DEFINE_CLASS(TPMeanValue, TClassBuilder<TPMeanValue>("TPMeanValue", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TPMeanValue::TPMeanValue(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2,
                         const TEditEvent &OnEdit)
    : TEvaluation(TypeCode, Diagram, Curve, OnEdit) {
  TCurve *c = CheckedCurve(Curve, EvalutionNotValid);
  TChannel *x = c->XAxis(), *y = c->YAxis();
  const int lo = std::min(Index1, Index2), hi = std::max(Index1, Index2);
  FColor = c->SeriesColor(lo, DefaultColor(c, nullptr));
  std::vector<TXYPoint> points;
  for (int i = lo; i <= hi; ++i) {
    double u, v;
    if (x->TryValue(i, u) && y->TryValue(i, v)) points.push_back({u, v});
  }
  const bool peak = TypeCode == 13;
  TCentroid r;
  if (!(peak ? PeakCentroid(points, r) : FrequencyMean(points, r))) RaiseNotValid(EvalutionNotValid);
  FMean = r.Mean;
  FSigma = r.Sigma;
  AnsiString text;
  int d;
  if (peak) {
    d = x->Dec() + 1;
    text = x->GetSymbolValueUnitString(FMean, d);
  } else {
    d = SafeDecimalsFor(0.2 * FMean / std::sqrt(r.Weight), EvalutionNotValid);
    text = "&m = " + x->GetValueUnitString(FMean, d);
  }
  text += ",   &s = " + x->GetValueUnitString(FSigma, d);
  Report(text, x->GetValueString(true, FMean, d), FMean);
}

TPMeanValue::TPMeanValue(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                         const TChannels *Channels)
    : TEvaluation(TypeCode, F, Diagram, OnEdit, Channels) {
  FMean = ReadEvaluationReal(F);
  FSigma = ReadEvaluationReal(F);
  F.SkipLine();
}

void TPMeanValue::UpdatePoints() {
  if (TCurve *c = LiveCurve()) VerticalLineAt(c, FDiagram, FMean, FP1, FP2);
}

void TPMeanValue::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FMean, FSigma});
}

RIZU_DEFINE_CLASS(TPoissonMeanValue,
                  TClassBuilder<TPoissonMeanValue>("TPoissonMeanValue", &TPMeanValue::StaticClassInfo()).NoFactory().Build())

TPoissonMeanValue::TPoissonMeanValue(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TPMeanValue(12, Diagram, Curve, Index1, Index2, OnEdit) {}

TPoissonMeanValue::TPoissonMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TPMeanValue(12, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TPeakMeanValue,
                  TClassBuilder<TPeakMeanValue>("TPeakMeanValue", &TPMeanValue::StaticClassInfo()).NoFactory().Build())

TPeakMeanValue::TPeakMeanValue(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TPMeanValue(13, Diagram, Curve, Index1, Index2, OnEdit) {}

TPeakMeanValue::TPeakMeanValue(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TPMeanValue(13, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TMeanValues, TClassBuilder<TMeanValues>("TMeanValues", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TMeanValues::TMeanValues(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                         const TChannels *Channels)
    : TEvaluation(TypeCode, F, Diagram, OnEdit, Channels) {
  FValue1 = ReadEvaluationReal(F);
  FValue2 = ReadEvaluationReal(F);
  FValue3 = ReadEvaluationReal(F);
  F.SkipLine();
}

void TMeanValues::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FValue1, FValue2, FValue3});
}

RIZU_DEFINE_CLASS(TFormFaktor, TClassBuilder<TFormFaktor>("TFormFaktor", &TMeanValues::StaticClassInfo()).NoFactory().Build())

TFormFaktor::TFormFaktor(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TMeanValues(14, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TWelligkeit, TClassBuilder<TWelligkeit>("TWelligkeit", &TMeanValues::StaticClassInfo()).NoFactory().Build())

TWelligkeit::TWelligkeit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TMeanValues(15, F, Diagram, OnEdit, Channels) {}

// ===========================================================================
// Line fits
// ===========================================================================

AnsiString LineFitFormula(int Index, bool Intercept) {
  static const char *const formulas[8] = {"(A*x)",       "(10^(A*x))",      "(A*logx)",   "(x^A)",
                                          "(A*x+B)",     "(10^(A*x)*10^B)", "(A*logx+B)", "(x^A*10^B)"};
  return formulas[(Intercept ? 4 : 0) + (Index & 3)];
}

RIZU_DEFINE_CLASS(TLineFits, TClassBuilder<TLineFits>("TLineFits", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TLineFits::TLineFits(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TEvaluation(TypeCode, Diagram, Curve, OnEdit) {
  TCurve *c = CheckedCurve(Curve, EvalutionNotValid);
  TChannel *x = c->XAxis(), *y = c->YAxis();
  const int lo = std::min(Index1, Index2), hi = std::max(Index1, Index2);
  FColor = c->SeriesColor(lo, DefaultColor(c, nullptr));
  const bool ofXOnY = TypeCode == 22;
  const TChannel *uc = ofXOnY ? y : x, *vc = ofXOnY ? x : y;
  const bool logU = uc->LogScale(), logV = vc->LogScale();
  std::vector<TXYPoint> points;
  for (int i = lo; i <= hi; ++i) {
    double u, v;
    if (!uc->TryValue(i, u) || !vc->TryValue(i, v)) continue;
    if (logU) {
      if (!(u > 0)) continue;
      u = std::log10(u);
    }
    if (logV) {
      if (!(v > 0)) continue;
      v = std::log10(v);
    }
    points.push_back({u, v});
  }
  if (!FitLine(points, TypeCode != 21, FA, FB)) RaiseNotValid(EvalutionNotValid);
  // A fit of x on y with slope 0 is a vertical line: dy/dx has no value.
  if (ofXOnY && FA == 0) RaiseNotValid(EvalutionNotValid);

  const double fx = x->TimeFactor(), fy = y->TimeFactor();
  const double wx = FDiagram->GetZoomWidth() * x->RangeWidth() / fx;
  const double wy = FDiagram->GetZoomHeight() * y->RangeWidth() / fy;
  if (wx == 0 || wy == 0 || !std::isfinite(wx) || !std::isfinite(wy)) RaiseNotValid(EvalutionNotValid);
  const bool anyLog = x->LogScale() || y->LogScale();
  const AnsiString ux = anyLog ? AnsiString() : x->Units(), uy = anyLog ? AnsiString() : y->Units();
  const AnsiString slopeUnit = DivideUnits(uy, ux);
  const int d = SafeDecimalsFor(0.003 * wy / wx, EvalutionNotValid);
  FShownSlope = (ofXOnY ? 1 / FA : FA) * fx / fy;
  if (!std::isfinite(FShownSlope)) RaiseNotValid(EvalutionNotValid);

  const int formula = 2 * (x->LogScale() ? 1 : 0) + (y->LogScale() ? 1 : 0);
  AnsiString text = FormatNameValueUnit("A", d, slopeUnit, FShownSlope);
  AnsiString clip = FormatFixed(d, true, FShownSlope);
  double value = FShownSlope;
  if (TypeCode == 21) {
    text += "   " + LineFitFormula(formula, false);
  } else if (TypeCode == 20) {
    text += ",   B = " + y->GetValueString(true, FB);
    if (!uy.empty()) text += " " + (uy.compare(0, 2, "1/") == 0 ? uy.substr(1) : uy);
    text += "   " + LineFitFormula(formula, true);
  } else {
    text += ",   B = " + x->GetValueUnitString(FB);
    clip = x->GetValueString(true, FB);
    value = FB;
  }
  Report(text, clip, value);
}

TLineFits::TLineFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(TypeCode, F, Diagram, OnEdit, Channels) {
  FA = ReadEvaluationReal(F);
  FB = ReadEvaluationReal(F);
  F.SkipLine();
}

void TLineFits::UpdatePoints() {
  TCurve *c = LiveCurve();
  if (!c) return;
  const TChannel *x = c->XAxis(), *y = c->YAxis();
  auto clampTo = [](double v, const TChannel *ch) {
    const double lo = std::min(ch->Min(), ch->Max()), hi = std::max(ch->Min(), ch->Max());
    return v < lo ? lo : v > hi ? hi : v;
  };
  double x1, y1, x2, y2;
  if (FTypeCode != 22) {
    x1 = x->Min();
    x2 = x->Max();
    y1 = FA * x1 + FB;
    y2 = FA * x2 + FB;
    if (FA != 0) {
      y1 = clampTo(y1, y);
      y2 = clampTo(y2, y);
      x1 = (y1 - FB) / FA;
      x2 = (y2 - FB) / FA;
    }
  } else {
    y1 = y->Min();
    y2 = y->Max();
    x1 = FA * y1 + FB;
    x2 = FA * y2 + FB;
    if (FA != 0) {
      x1 = clampTo(x1, x);
      x2 = clampTo(x2, x);
      y1 = (x1 - FB) / FA;
      y2 = (x2 - FB) / FA;
    }
  }
  if (x->LogScale()) {
    x1 = std::pow(10.0, x1);
    x2 = std::pow(10.0, x2);
  }
  if (y->LogScale()) {
    y1 = std::pow(10.0, y1);
    y2 = std::pow(10.0, y2);
  }
  c->ValueToPoint(x1, y1, FP1);
  c->ValueToPoint(x2, y2, FP2);
}

void TLineFits::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FA, FB});
}

RIZU_DEFINE_CLASS(TLineFit, TClassBuilder<TLineFit>("TLineFit", &TLineFits::StaticClassInfo()).NoFactory().Build())

TLineFit::TLineFit(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TLineFits(20, Diagram, Curve, Index1, Index2, OnEdit) {}

TLineFit::TLineFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TLineFits(20, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TLineFitOrigin,
                  TClassBuilder<TLineFitOrigin>("TLineFitOrigin", &TLineFits::StaticClassInfo()).NoFactory().Build())

TLineFitOrigin::TLineFitOrigin(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TLineFits(21, Diagram, Curve, Index1, Index2, OnEdit) {}

TLineFitOrigin::TLineFitOrigin(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TLineFits(21, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TXLineFit, TClassBuilder<TXLineFit>("TXLineFit", &TLineFits::StaticClassInfo()).NoFactory().Build())

TXLineFit::TXLineFit(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TLineFits(22, Diagram, Curve, Index1, Index2, OnEdit) {}

TXLineFit::TXLineFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TLineFits(22, F, Diagram, OnEdit, Channels) {}

// ===========================================================================
// Type codes
// ===========================================================================

const TEvaluationType EvaluationTypes[28] = {
    {0, "TTextMark", edTextMark},        {1, "TVertMark", edVertMark},
    {2, "THorzMark", edHorzMark},        {3, "TDistMark", edNone},
    {10, "TYMeanValue", edNone},         {11, "TXMeanValue", edNone},
    {12, "TPoissonMeanValue", edNone},   {13, "TPeakMeanValue", edNone},
    {14, "TFormFaktor", edNone},         {15, "TWelligkeit", edNone},
    {20, "TLineFit", edNone},            {21, "TLineFitOrigin", edNone},
    {22, "TXLineFit", edNone},           {30, "TParabolaFit", edNone},
    {31, "TParabolaFitOrigin", edNone},  {40, "THyperbola1Fit", edNone},
    {41, "THyperbola2Fit", edNone},      {42, "TEnvelopFit", edNone},
    {43, "TPoissonFit", edNone},         {44, "TGaussFit", edNone},
    {45, "TExpFit", edNone},             {46, "TFreeFit", edNone},
    {50, "TPeakIntegral", edNone},       {51, "TXIntegral", edNone},
    {55, "TPeakSum", edNone},            {56, "TXSum", edNone},
    {60, "TEquivPoint", edNone},         {61, "TSystoleDiastole", edNone},
};

const TEvaluationType *FindEvaluationType(int Code) {
  for (const TEvaluationType &t : EvaluationTypes)
    if (t.Code == Code) return &t;
  return nullptr;
}

namespace {

// The loaders by type code; the kinds of this module are there from the
// start, those of other modules register themselves.
std::map<int, TEvaluationLoader> &Loaders() {
  static std::map<int, TEvaluationLoader> loaders = {
      {10, EvaluationLoaderOf<TYMeanValue>()},      {11, EvaluationLoaderOf<TXMeanValue>()},
      {12, EvaluationLoaderOf<TPoissonMeanValue>()}, {13, EvaluationLoaderOf<TPeakMeanValue>()},
      {14, EvaluationLoaderOf<TFormFaktor>()},      {15, EvaluationLoaderOf<TWelligkeit>()},
      {20, EvaluationLoaderOf<TLineFit>()},         {21, EvaluationLoaderOf<TLineFitOrigin>()},
      {22, EvaluationLoaderOf<TXLineFit>()},
  };
  return loaders;
}

// The kinds of the modules that come with this one register themselves
// before the first look-up, and before any other registration, so that a
// later one replaces theirs. Loading runs on one thread; the flag is set
// first because their registrations come back here.
void RegisterBuiltInKinds() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterMarkKinds();
  RegisterIntegralKinds();
  RegisterCurveFitKinds();
  RegisterFreeFitKind();
}

}  // namespace

bool RegisterEvaluationLoader(int Code, TEvaluationLoader Loader) {
  RegisterBuiltInKinds();
  if (!FindEvaluationType(Code) || !Loader) return false;
  Loaders()[Code] = std::move(Loader);
  return true;
}

TEvaluationLoader FindEvaluationLoader(int Code) {
  RegisterBuiltInKinds();
  if (!FindEvaluationType(Code)) return {};
  auto it = Loaders().find(Code);
  return it == Loaders().end() ? TEvaluationLoader() : it->second;
}

// ===========================================================================
// TEvaluations
// ===========================================================================

RIZU_DEFINE_CLASS(TEvaluations, TClassBuilder<TEvaluations>("TEvaluations", &TDynaArray::StaticClassInfo()).NoFactory().Build())

TEvaluations::TEvaluations(TEvaluationHost *Diagram) : TDynaArray(true), FDiagram(Diagram) {}

TEvaluations::~TEvaluations() = default;

void TEvaluations::Clear() {
  TDynaArray::Clear();
  if (FDiagram) FDiagram->Invalidate();
}

bool TEvaluations::Deletable(const TEvaluation *E) {
  // A curve that is no longer the diagram's is not looked at: it counts as
  // none.
  return !E->CurveInDiagram() || E->Curve()->Visible();
}

void TEvaluations::DeleteCurveEvaluations(TCurve *Curve) {
  for (int i = Count() - 1; i >= 0; --i)
    if (i < Count() && Items(i)->Curve() == Curve) SetItems(i, nullptr);
  if (FDiagram) {
    FDiagram->SetModified(true);
    FDiagram->Invalidate();
  }
}

int TEvaluations::DeletableCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i)
    if (Deletable(Items(i))) ++n;
  return n;
}

void TEvaluations::DeleteAll() {
  for (int i = Count() - 1; i >= 0; --i)
    if (i < Count() && Deletable(Items(i))) SetItems(i, nullptr);
  if (FDiagram) {
    FDiagram->SetModified(true);
    FDiagram->Invalidate();
  }
}

void TEvaluations::DeleteLast() {
  for (int i = Count() - 1; i >= 0; --i)
    if (Deletable(Items(i))) {
      SetItems(i, nullptr);
      break;
    }
  if (FDiagram) {
    FDiagram->SetModified(true);
    FDiagram->Invalidate();
  }
}

void TEvaluations::SaveToFile(TTextFile &F, const TChannels *Channels) const {
  F.WriteLine(IntToStr(Count()));
  for (int i = 0; i < Count(); ++i) Items(i)->Store(F, Channels);
}

void TEvaluations::LoadFromFile(TTextFile &F, const TChannels *Channels) {
  // Loading does not report each evaluation; the handler comes back however
  // the load ends.
  struct TDetached {
    TItemAddedEvent &Slot;
    TItemAddedEvent Saved;
    explicit TDetached(TItemAddedEvent &s) : Slot(s), Saved(s) { Slot = TItemAddedEvent(); }
    ~TDetached() { Slot = Saved; }
  } detached(OnItemAdded);

  // Every line is read on its own: a short or damaged line ends where its
  // text ends and never takes its missing fields from the next line.
  TTextFile countLine{AnsiString(F.ReadLineView())};
  const int n = ReadEvaluationInteger(countLine);
  // A count larger than the lines that follow ends with the file: past its
  // end no line can give an evaluation.
  for (int k = 0; k < n && !F.Eof(); ++k) {
    TTextFile line{AnsiString(F.ReadLineView())};
    TEvaluation *e = nullptr;
    try {
      const int code = ReadEvaluationInteger(line);
      TEvaluationLoader load = FindEvaluationLoader(code);
      if (!load) continue;
      TEditEvent edit;
      const TEvaluationType *t = FindEvaluationType(code);
      TEvaluationHost *d = FDiagram;
      if (d && t->Edit == edTextMark) edit = TEditEvent(std::function<void()>([d] { d->StartTextMark(); }));
      if (d && t->Edit == edVertMark) edit = TEditEvent(std::function<void()>([d] { d->StartVertMark(); }));
      if (d && t->Edit == edHorzMark) edit = TEditEvent(std::function<void()>([d] { d->StartHorzMark(); }));
      e = load(line, FDiagram, edit, Channels);
      Add(e);
      e = nullptr;
    } catch (const std::exception &) {
      delete e;
    }
  }
}
