// Curves fitted elsewhere and drawn over a measured curve of the diagram:
// parabolas, hyperbolas, exponential decays and their envelope pair, and
// the Poisson and Gauss distributions. No command makes them and none
// computes its parameters: they come from evaluation lines of a
// measurement file, are stored back unchanged, drawn and hit-tested.
//
// TCurveFit is what every fitted function y = f(x) shares: its shape is
// f sampled over a run of X values and joined by straight lines, broken
// where f has no finite value, and it is hit near the function at the
// mouse's pixel column. The kinds below (and any other function kind)
// give f, the X range and the step.
#pragma once

#include "Evaluations.h"

class TCurveFit : public TEvaluation {
  RIZU_CLASS(TCurveFit)
public:
  // The most samples one run takes, whatever its range and step say.
  static constexpr int MaxRunSamples = 100000;

  // The fitted value of branch Branch (0 .. BranchCount() - 1) at X; False
  // where it has no finite value there.
  virtual bool FitValue(int Branch, double X, double &Y) = 0;
  // How many functions the kind draws (the envelope draws two).
  virtual int BranchCount() const { return 1; }

  // Every branch sampled over the kind's run; a polyline per stretch of
  // computable samples. Nothing without a visible curve.
  void GetShape(TEvaluationShape &S) override;
  // Near a branch at the pixel columns P.X - 5, P.X and P.X + 5 (their X
  // values through the curve, their Y through the branch): closer than 5
  // pixels to that bent line. A column whose value cannot be had is no
  // hit. Hands out OnEdit.
  bool HitTest(const TPoint &P, TEditEvent &OnEdit) override;

  // The X values of a run from First to Last with step Step: First - Step,
  // then on in steps of Step, ending with the first value at or beyond
  // Last + Step (below or at it for a negative step). Each value is
  // computed from its index, so a step too small to change a large X still
  // ends the run. A zero step gives First - Step alone; a run that would
  // take more than MaxRunSamples values, or whose ends are not finite,
  // gives none.
  static std::vector<double> RunValues(double First, double Last, double Step);

protected:
  TCurveFit(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  bool HasGeometry() const override { return FCurve != nullptr; }

  // The run the kind is drawn over on curve C; False for nothing to draw.
  // By default the curve X channel's range, in hundredths of it.
  virtual bool DrawRange(const TCurve *C, double &First, double &Last, double &Step);
  // The curve X channel's Min and Max as data values.
  static void XRange(const TCurve *C, double &XMin, double &XMax);
  // Branch sampled at Xs, appended to S as polylines of at least two
  // points: a sample that cannot be computed or mapped breaks the line.
  void AddSamples(TEvaluationShape &S, const TCurve *C, int Branch, const std::vector<double> &Xs);
  // The kind's reals after the head, then the line end; and the head with
  // the reals written back.
  static void ReadParameters(TTextFile &F, std::initializer_list<double *> Fields);
  void StoreParameters(TTextFile &F, const TChannels *Channels, std::initializer_list<double> Values) const;
};

// --- parabolas --------------------------------------------------------------

// y = A x^2 + B x + C, drawn across the X stretch in which it reaches the
// farther of the two Y limits of its curve.
class TParabolaFits : public TCurveFit {
  RIZU_CLASS(TParabolaFits)
public:
  double A() const { return FA; }
  double B() const { return FB; }
  double C() const { return FC; }
  bool FitValue(int Branch, double X, double &Y) override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  TParabolaFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  bool DrawRange(const TCurve *C, double &First, double &Last, double &Step) override;
  double FA = 0, FB = 0, FC = 0;
};

class TParabolaFit : public TParabolaFits {
  RIZU_CLASS(TParabolaFit)
public:
  TParabolaFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// Fitted through the origin elsewhere; drawn like any parabola.
class TParabolaFitOrigin : public TParabolaFits {
  RIZU_CLASS(TParabolaFitOrigin)
public:
  TParabolaFitOrigin(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// --- hyperbolas -------------------------------------------------------------

// y = A / x + B (40) or y = A / x^2 + B (41), drawn on one side of x = 0
// only, no nearer to it than two steps.
class THyperbolaFits : public TCurveFit {
  RIZU_CLASS(THyperbolaFits)
public:
  double A() const { return FA; }
  double B() const { return FB; }
  bool FitValue(int Branch, double X, double &Y) override;
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  THyperbolaFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  bool DrawRange(const TCurve *C, double &First, double &Last, double &Step) override;
  double FA = 0, FB = 0;
};

class THyperbola1Fit : public THyperbolaFits {
  RIZU_CLASS(THyperbola1Fit)
public:
  THyperbola1Fit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

class THyperbola2Fit : public THyperbolaFits {
  RIZU_CLASS(THyperbola2Fit)
public:
  THyperbola2Fit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// --- exponentials -----------------------------------------------------------

// y = A e^(-x/B) + C over the curve's X range; the envelope adds the
// mirror curve y = -A e^(-x/B) + C.
class TExpFits : public TCurveFit {
  RIZU_CLASS(TExpFits)
public:
  double A() const { return FA; }
  double B() const { return FB; }
  double C() const { return FC; }
  bool FitValue(int Branch, double X, double &Y) override;
  int BranchCount() const override { return FTypeCode == 42 ? 2 : 1; }
  void Store(TTextFile &F, const TChannels *Channels) const override;

protected:
  TExpFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
  double FA = 0, FB = 0, FC = 0;
};

class TEnvelopFit : public TExpFits {
  RIZU_CLASS(TEnvelopFit)
public:
  TEnvelopFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

class TExpFit : public TExpFits {
  RIZU_CLASS(TExpFit)
public:
  TExpFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// --- distributions ----------------------------------------------------------

// A frequency distribution over the classes of the curve's X channel (its
// dt is the class width): A the total count, B the mean, C (Gauss) the
// standard deviation, both in X units. Each class whose expected count
// exceeds e^-3 is a point at (k dt, count); the drawn classes are joined.
// Never hit, so a double click never deletes one.
class TPoissonGaussFit : public TCurveFit {
  RIZU_CLASS(TPoissonGaussFit)
public:
  // The most classes one drawing visits; wider class ranges are sampled in
  // even strides.
  static constexpr int MaxClasses = 20000;

  double A() const { return FA; }
  double B() const { return FB; }
  double C() const { return FC; }
  // The expected count of the class around X (rounded to the class).
  bool FitValue(int Branch, double X, double &Y) override;
  // ln of the expected count of class K with class width Dt; not finite
  // where the parameters give none.
  double LogClassValue(double K, double Dt) const;
  void GetShape(TEvaluationShape &S) override;
  bool HitTest(const TPoint &P, TEditEvent &OnEdit) override { return false; }
  void Store(TTextFile &F, const TChannels *Channels) const override;

  // The class width a drawing uses on channel X: its dt, or 1 where that is
  // not positive (the channel itself is left as it is).
  static double ClassWidth(const TChannel *X);
  // The classes K of First..Last (whole numbers) drawn with class width Dt:
  // those whose ln value exceeds -3, at most MaxClasses of them.
  std::vector<double> DrawnClasses(double First, double Last, double Dt) const;

protected:
  TPoissonGaussFit(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                   const TChannels *Channels);
  double FA = 0, FB = 0, FC = 0;
};

class TPoissonFit : public TPoissonGaussFit {
  RIZU_CLASS(TPoissonFit)
public:
  TPoissonFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

class TGaussFit : public TPoissonGaussFit {
  RIZU_CLASS(TGaussFit)
public:
  TGaussFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels);
};

// Makes the fit kinds loadable (type codes 30, 31, 40 to 45).
void RegisterCurveFitKinds();
