// Integrals and sums over an index range of a curve, which shade the area
// they summed, and two kinds that draw fixed lines on a curve (equivalence
// points, systole and diastole). An integral reports its result once, when
// it is made; it keeps only its index range, so a loaded one shows its
// shading but no number, and the shading follows later changes of the
// curve's values.
#pragma once

#include "Evaluations.h"

class TIntegrals : public TEvaluation {
  RIZU_CLASS(TIntegrals)
public:
  int FirstIndex() const { return FFirstIndex; }
  int LastIndex() const { return FLastIndex; }
  void Store(TTextFile &F, const TChannels *Channels) const override;
  // The area between the curve and its chord (50, 55) or the zero line
  // (51, 56), over the valid points of the range.
  void GetShape(TEvaluationShape &S) override;
  // Integrals are never hit: a double click on the shading keeps them.
  bool HitTest(const TPoint &P, TEditEvent &OnEdit) override { return false; }

  // The sum or integral of the valid pairs of the range, before the time
  // factors: the sums (55, 56) add the values, the integrals (50, 51) the
  // trapezoids; 55 takes the mean end height off every point, 50 the
  // trapezoid under the chord (and keeps the magnitude). 0 for no pair.
  static double Compute(int TypeCode, const std::vector<TXYPoint> &Points);

protected:
  // Sums the range Index1..Index2 (in either order) of Curve and reports
  // the result; the integrals raise "Evaluation not valid." when the
  // visible range is empty.
  TIntegrals(int TypeCode, TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit);
  TIntegrals(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  bool HasGeometry() const override { return FCurve != nullptr; }
  int FFirstIndex = 0, FLastIndex = 0;
};

// The area between the curve and the straight line through its end points.
class TPeakIntegral : public TIntegrals {
  RIZU_CLASS(TPeakIntegral)
public:
  TPeakIntegral(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TPeakIntegral(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// The area between the curve and y = 0, signed.
class TXIntegral : public TIntegrals {
  RIZU_CLASS(TXIntegral)
public:
  TXIntegral(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TXIntegral(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// The sum of the values above the mean height of the two end points.
class TPeakSum : public TIntegrals {
  RIZU_CLASS(TPeakSum)
public:
  TPeakSum(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TPeakSum(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// The plain sum of the values.
class TXSum : public TIntegrals {
  RIZU_CLASS(TXSum)
public:
  TXSum(TEvaluationHost *Diagram, TCurve *Curve, int Index1, int Index2, const TEditEvent &OnEdit = {});
  TXSum(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// One or two points of a curve, each joined to the left end of the X range
// and to y = 0.
class TEquivPoint : public TEvaluation {
  RIZU_CLASS(TEquivPoint)
public:
  TEquivPoint(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double X1() const { return FX1; }
  double Y1() const { return FY1; }
  double X2() const { return FX2; }
  double Y2() const { return FY2; }
  // 0 while only the first point is shown (the second is kept all the same).
  int HasSecond() const { return FHasSecond; }
  void Store(TTextFile &F, const TChannels *Channels) const override;
  // Segments 0 and 1 of the first point, then 2 and 3 of the second.
  void GetShape(TEvaluationShape &S) override;

protected:
  bool HasGeometry() const override { return FCurve != nullptr; }

private:
  double FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
  int FHasSecond = 0;
};

// Two vertical lines over the curve's Y range, at X1 and X2.
class TSystoleDiastole : public TEvaluation {
  RIZU_CLASS(TSystoleDiastole)
public:
  TSystoleDiastole(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double X1() const { return FX1; }
  double X2() const { return FX2; }
  void Store(TTextFile &F, const TChannels *Channels) const override;
  // The X1 line, then the X2 line.
  void GetShape(TEvaluationShape &S) override;

protected:
  bool HasGeometry() const override { return FCurve != nullptr; }

private:
  double FX1 = 0, FX2 = 0;
};

// Makes the integral kinds loadable (type codes 50, 51, 55, 56, 60, 61).
void RegisterIntegralKinds();
