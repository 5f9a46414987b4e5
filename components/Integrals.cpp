#include "Integrals.h"

#include "Formatting.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsSum(int TypeCode) { return TypeCode == 55 || TypeCode == 56; }

// The indexes of a range that can hold values of both channels.
void ValidSpan(const TCurve *C, int First, int Last, int &Lo, int &Hi) {
  Lo = std::max(First, 0);
  Hi = std::min(Last, std::min(C->XAxis()->Count(), C->YAxis()->Count()) - 1);
}

// The pairs of the range where both values are valid.
std::vector<TXYPoint> ValidPairs(const TCurve *C, int First, int Last) {
  std::vector<TXYPoint> points;
  int lo, hi;
  ValidSpan(C, First, Last, lo, hi);
  for (int i = lo; i <= hi; ++i) {
    double x, y;
    if (C->XAxis()->TryValue(i, x) && C->YAxis()->TryValue(i, y)) points.push_back({x, y});
  }
  return points;
}

}  // namespace

// ===========================================================================
// TIntegrals
// ===========================================================================

RIZU_DEFINE_CLASS(TIntegrals, TClassBuilder<TIntegrals>("TIntegrals", &TEvaluation::StaticClassInfo()).NoFactory().Build())

double TIntegrals::Compute(int TypeCode, const std::vector<TXYPoint> &Points) {
  if (Points.empty()) return 0;
  const bool sum = IsSum(TypeCode);
  const TXYPoint &first = Points.front(), &last = Points.back();
  double I = sum ? first.Y : 0;
  for (size_t i = 1; i < Points.size(); ++i) {
    const TXYPoint &p = Points[i], &q = Points[i - 1];
    if (sum)
      I += p.Y;
    else
      I += (p.X - q.X) * (p.Y + q.Y) * 0.5;
  }
  if (TypeCode == 50) I = std::fabs(I + (first.X - last.X) * (first.Y + last.Y) * 0.5);
  if (TypeCode == 55) I -= (first.Y + last.Y) * 0.5 * static_cast<double>(Points.size());
  return I;
}

TIntegrals::TIntegrals(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2,
                       const TEditEvent &OnEdit)
    : TEvaluation(TypeCode, Diagram, Curve, OnEdit) {
  if (!Curve || !Curve->XAxis() || !Curve->YAxis()) throw Exception(EvaluationNotValid);
  TChannel *x = Curve->XAxis(), *y = Curve->YAxis();
  FFirstIndex = std::min(Index1, Index2);
  FLastIndex = std::max(Index1, Index2);
  FColor = Curve->SeriesColor(FFirstIndex, FColor);
  const double I = Compute(TypeCode, ValidPairs(Curve, FFirstIndex, FLastIndex));
  if (IsSum(TypeCode)) {
    Report("I = " + y->GetValueUnitString(I), y->GetValueString(true, I), I);
    return;
  }
  const double fx = x->TimeFactor(), fy = y->TimeFactor();
  const double wx = FDiagram->GetZoomWidth() * x->RangeWidth() / fx;
  const double wy = FDiagram->GetZoomHeight() * y->RangeWidth() / fy;
  const double d = wy * 1e-4 * wx;
  if (wx == 0 || wy == 0 || !std::isfinite(d)) throw Exception(EvaluationNotValid);
  const int dec = DecimalsFor(d);
  const double shown = I / fx / fy;
  Report(FormatNameValueUnit("I", dec, MultiplyUnits(y->Units(), x->Units()), shown), FormatFixed(dec, true, shown), shown);
}

TIntegrals::TIntegrals(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                       const TChannels *Channels)
    : TEvaluation(TypeCode, F, Diagram, OnEdit, Channels) {
  FFirstIndex = ReadEvaluationInteger(F);
  FLastIndex = ReadEvaluationInteger(F);
  F.SkipLine();
}

void TIntegrals::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  F.WriteLine(IntToStr(FFirstIndex) + " " + IntToStr(FLastIndex));
}

void TIntegrals::GetShape(TEvaluationShape &S) {
  S = TEvaluationShape();
  TCurve *c = LiveCurve();
  if (!c || !Showing()) return;
  // A failure while the outline is computed (a range that cannot be
  // mapped) leaves the area out.
  try {
    std::vector<TPoint> outline(1);
    int lo, hi;
    ValidSpan(c, FFirstIndex, FLastIndex, lo, hi);
    for (int i = lo; i <= hi; ++i) {
      double x, y;
      if (!c->XAxis()->TryValue(i, x) || !c->YAxis()->TryValue(i, y)) continue;
      TPoint p;
      c->ValueToPoint(x, y, p);
      outline.push_back(p);
    }
    if (outline.size() == 1) return;  // no valid point: nothing to shade
    outline[0] = outline[1];
    outline.push_back(outline.back());
    if (FTypeCode == 50 || FTypeCode == 55) {
      // Closed along the chord.
      outline.back() = outline.front();
    } else {
      // Down (or up) to the zero line under the first and the last point.
      TPoint zero;
      c->ValueToPoint(0, 0, zero);
      outline.front().Y = zero.Y;
      outline.back().Y = zero.Y;
    }
    S.Areas.push_back(std::move(outline));
  } catch (const std::exception &) {
    S.Areas.clear();
  }
}

RIZU_DEFINE_CLASS(TPeakIntegral,
                  TClassBuilder<TPeakIntegral>("TPeakIntegral", &TIntegrals::StaticClassInfo()).NoFactory().Build())

TPeakIntegral::TPeakIntegral(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TIntegrals(50, Diagram, Curve, Index1, Index2, OnEdit) {}

TPeakIntegral::TPeakIntegral(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TIntegrals(50, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TXIntegral, TClassBuilder<TXIntegral>("TXIntegral", &TIntegrals::StaticClassInfo()).NoFactory().Build())

TXIntegral::TXIntegral(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TIntegrals(51, Diagram, Curve, Index1, Index2, OnEdit) {}

TXIntegral::TXIntegral(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TIntegrals(51, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TPeakSum, TClassBuilder<TPeakSum>("TPeakSum", &TIntegrals::StaticClassInfo()).NoFactory().Build())

TPeakSum::TPeakSum(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TIntegrals(55, Diagram, Curve, Index1, Index2, OnEdit) {}

TPeakSum::TPeakSum(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TIntegrals(55, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TXSum, TClassBuilder<TXSum>("TXSum", &TIntegrals::StaticClassInfo()).NoFactory().Build())

TXSum::TXSum(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit)
    : TIntegrals(56, Diagram, Curve, Index1, Index2, OnEdit) {}

TXSum::TXSum(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TIntegrals(56, F, Diagram, OnEdit, Channels) {}

// ===========================================================================
// TEquivPoint and TSystoleDiastole
// ===========================================================================

namespace {
std::vector<TPoint> Segment(const TCurve *C, double X1, double Y1, double X2, double Y2) {
  std::vector<TPoint> s(2);
  C->ValueToPoint(X1, Y1, s[0]);
  C->ValueToPoint(X2, Y2, s[1]);
  return s;
}
}  // namespace

RIZU_DEFINE_CLASS(TEquivPoint, TClassBuilder<TEquivPoint>("TEquivPoint", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TEquivPoint::TEquivPoint(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TEvaluation(60, F, Diagram, OnEdit, Channels) {
  FX1 = ReadEvaluationReal(F);
  FY1 = ReadEvaluationReal(F);
  FX2 = ReadEvaluationReal(F);
  FY2 = ReadEvaluationReal(F);
  FHasSecond = ReadEvaluationInteger(F);
  F.SkipLine();
}

void TEquivPoint::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  AnsiString s;
  for (double v : {FX1, FY1, FX2, FY2}) {
    AppendFloatDot(s, v);
    s += ' ';
  }
  F.WriteLine(s + IntToStr(FHasSecond));
}

void TEquivPoint::GetShape(TEvaluationShape &S) {
  S = TEvaluationShape();
  TCurve *c = LiveCurve();
  if (!c || !Showing()) return;
  const double xmin = ChannelRangeValue(c->XAxis(), c->XAxis()->Min());
  S.Lines.push_back(Segment(c, xmin, FY1, FX1, FY1));
  S.Lines.push_back(Segment(c, FX1, FY1, FX1, 0));
  if (FHasSecond != 0) {
    S.Lines.push_back(Segment(c, xmin, FY2, FX2, FY2));
    S.Lines.push_back(Segment(c, FX2, FY2, FX2, 0));
  }
  FP1 = S.Lines.front()[0];
  FP2 = S.Lines.front()[1];
}

RIZU_DEFINE_CLASS(TSystoleDiastole,
                  TClassBuilder<TSystoleDiastole>("TSystoleDiastole", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TSystoleDiastole::TSystoleDiastole(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                                   const TChannels *Channels)
    : TEvaluation(61, F, Diagram, OnEdit, Channels) {
  FX1 = ReadEvaluationReal(F);
  FX2 = ReadEvaluationReal(F);
  F.SkipLine();
}

void TSystoleDiastole::Store(TTextFile &F, const TChannels *Channels) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, {FX1, FX2});
}

void TSystoleDiastole::GetShape(TEvaluationShape &S) {
  S = TEvaluationShape();
  TCurve *c = LiveCurve();
  if (!c || !Showing()) return;
  const TChannel *y = c->YAxis();
  const double ymin = ChannelRangeValue(y, y->Min()), ymax = ChannelRangeValue(y, y->Max());
  S.Lines.push_back(Segment(c, FX1, ymin, FX1, ymax));
  S.Lines.push_back(Segment(c, FX2, ymin, FX2, ymax));
  FP1 = S.Lines.front()[0];
  FP2 = S.Lines.front()[1];
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterIntegralKinds() {
  RegisterEvaluationLoader(50, EvaluationLoaderOf<TPeakIntegral>());
  RegisterEvaluationLoader(51, EvaluationLoaderOf<TXIntegral>());
  RegisterEvaluationLoader(55, EvaluationLoaderOf<TPeakSum>());
  RegisterEvaluationLoader(56, EvaluationLoaderOf<TXSum>());
  RegisterEvaluationLoader(60, EvaluationLoaderOf<TEquivPoint>());
  RegisterEvaluationLoader(61, EvaluationLoaderOf<TSystoleDiastole>());
}
