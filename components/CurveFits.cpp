#include "CurveFits.h"

#include "Formatting.h"

#include <algorithm>
#include <cmath>

// ===========================================================================
// TCurveFit
// ===========================================================================

RIZU_DEFINE_CLASS(TCurveFit, TClassBuilder<TCurveFit>("TCurveFit", &TEvaluation::StaticClassInfo()).NoFactory().Build())

TCurveFit::TCurveFit(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                     const TChannels *Channels)
    : TEvaluation(TypeCode, F, Diagram, OnEdit, Channels) {}

std::vector<double> TCurveFit::RunValues(double First, double Last, double Step) {
  std::vector<double> xs;
  const double start = First - Step, end = Last + Step;
  if (!std::isfinite(start) || !std::isfinite(end)) return xs;
  if (Step == 0) {
    xs.push_back(start);
    return xs;
  }
  // The nominal number of steps; the loop below stops at the end value,
  // the bound only guards against rounding.
  const double steps = (end - start) / Step;
  if (!(steps < MaxRunSamples)) return xs;
  const int bound = std::max(0, static_cast<int>(steps)) + 3;
  xs.reserve(static_cast<size_t>(bound) + 1);
  for (int i = 0; i <= bound; ++i) {
    const double x = start + i * Step;
    xs.push_back(x);
    if (Step > 0 ? x >= end : x <= end) break;
  }
  return xs;
}

void TCurveFit::ReadParameters(TTextFile &F, std::initializer_list<double *> Fields) {
  for (double *f : Fields) *f = ReadEvaluationReal(F);
  F.SkipLine();
}

void TCurveFit::StoreParameters(TTextFile &F, const TChannels *Channels, std::initializer_list<double> Values) const {
  TEvaluation::Store(F, Channels);
  WriteEvaluationReals(F, Values);
}

void TCurveFit::XRange(const TCurve *C, double &XMin, double &XMax) {
  const TChannel *x = C->XAxis();
  XMin = ChannelRangeValue(x, x->Min());
  XMax = ChannelRangeValue(x, x->Max());
}

bool TCurveFit::DrawRange(const TCurve *C, double &First, double &Last, double &Step) {
  XRange(C, First, Last);
  Step = (Last - First) * 0.01;
  return true;
}

void TCurveFit::AddSamples(TEvaluationShape &S, const TCurve *C, int Branch, const std::vector<double> &Xs) {
  std::vector<TPoint> line;
  auto flush = [&] {
    if (line.size() >= 2) S.Lines.push_back(std::move(line));
    line.clear();
  };
  for (double x : Xs) {
    double y;
    TPoint p;
    bool ok = FitValue(Branch, x, y);
    if (ok) {
      try {
        C->ValueToPoint(x, y, p);
      } catch (const std::exception &) {
        ok = false;
      }
    }
    if (ok)
      line.push_back(p);
    else
      flush();
  }
  flush();
}

void TCurveFit::GetShape(TEvaluationShape &S) {
  S = TEvaluationShape();
  TCurve *c = LiveCurve();
  if (!c || !Showing()) return;
  double first, last, step;
  if (!DrawRange(c, first, last, step)) return;
  const std::vector<double> xs = RunValues(first, last, step);
  for (int b = 0; b < BranchCount(); ++b) AddSamples(S, c, b, xs);
  if (!S.Lines.empty()) {
    FP1 = S.Lines.front().front();
    FP2 = S.Lines.front().back();
  }
}

bool TCurveFit::HitTest(const TPoint &P, TEditEvent &OnEdit) {
  if (!Showing() || !HasGeometry()) return false;
  TCurve *c = LiveCurve();
  if (!c) return false;
  OnEdit = FOnEdit;
  for (int b = 0; b < BranchCount(); ++b) {
    TPoint pts[3];
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const double x = c->PixelToX(P.X + 5 * (i - 1));
      double y;
      ok = FitValue(b, x, y);
      if (!ok) break;
      try {
        c->ValueToPoint(x, y, pts[i]);
      } catch (const std::exception &) {
        ok = false;
      }
    }
    if (ok && PolylineDistance(P, pts[0], pts[1], pts[2]) < 25) return true;
  }
  return false;
}

// ===========================================================================
// Parabolas
// ===========================================================================

RIZU_DEFINE_CLASS(TParabolaFits,
                  TClassBuilder<TParabolaFits>("TParabolaFits", &TCurveFit::StaticClassInfo()).NoFactory().Build())

TParabolaFits::TParabolaFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                             const TChannels *Channels)
    : TCurveFit(TypeCode, F, Diagram, OnEdit, Channels) {
  ReadParameters(F, {&FA, &FB, &FC});
}

void TParabolaFits::Store(TTextFile &F, const TChannels *Channels) const {
  StoreParameters(F, Channels, {FA, FB, FC});
}

bool TParabolaFits::FitValue(int, double X, double &Y) {
  Y = (FA * X + FB) * X + FC;
  return std::isfinite(Y);
}

bool TParabolaFits::DrawRange(const TCurve *C, double &First, double &Last, double &Step) {
  XRange(C, First, Last);
  if (std::fabs(FA) > 1e-10) {
    const TChannel *y = C->YAxis();
    const double ymin = ChannelRangeValue(y, y->Min()), ymax = ChannelRangeValue(y, y->Max());
    // t is the squared distance from the vertex at which the parabola
    // reaches that Y limit.
    const double xv = -0.5 * FB / FA, k = 0.25 * FB * FB / FA - FC;
    const double t1 = (ymin + k) / FA, t2 = (ymax + k) / FA;
    if (t1 >= 0 && t1 >= t2) {
      First = xv - std::sqrt(t1);
      Last = xv + std::sqrt(t1);
    }
    if (t2 >= 0 && t2 >= t1) {
      First = xv - std::sqrt(t2);
      Last = xv + std::sqrt(t2);
    }
  }
  Step = (Last - First) * 0.01;
  return true;
}

RIZU_DEFINE_CLASS(TParabolaFit, TClassBuilder<TParabolaFit>("TParabolaFit", &TParabolaFits::StaticClassInfo()).NoFactory().Build())

TParabolaFit::TParabolaFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TParabolaFits(30, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TParabolaFitOrigin,
                  TClassBuilder<TParabolaFitOrigin>("TParabolaFitOrigin", &TParabolaFits::StaticClassInfo())
                      .NoFactory()
                      .Build())

TParabolaFitOrigin::TParabolaFitOrigin(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                                       const TChannels *Channels)
    : TParabolaFits(31, F, Diagram, OnEdit, Channels) {}

// ===========================================================================
// Hyperbolas
// ===========================================================================

RIZU_DEFINE_CLASS(THyperbolaFits,
                  TClassBuilder<THyperbolaFits>("THyperbolaFits", &TCurveFit::StaticClassInfo()).NoFactory().Build())

THyperbolaFits::THyperbolaFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                               const TChannels *Channels)
    : TCurveFit(TypeCode, F, Diagram, OnEdit, Channels) {
  ReadParameters(F, {&FA, &FB});
}

void THyperbolaFits::Store(TTextFile &F, const TChannels *Channels) const {
  StoreParameters(F, Channels, {FA, FB});
}

bool THyperbolaFits::FitValue(int, double X, double &Y) {
  if (X == 0) return false;
  Y = FA / (FTypeCode == 41 ? X * X : X) + FB;
  return std::isfinite(Y);
}

bool THyperbolaFits::DrawRange(const TCurve *C, double &First, double &Last, double &Step) {
  double q, r;
  XRange(C, q, r);
  // Only the part on one side of x = 0.
  if (q < 0 && 0 < r) q = 0;
  if (r < 0 && 0 < q) r = 0;
  const double s = (r - q) * 0.01;
  // Neither end nearer to x = 0 than two steps.
  if ((q >= 0 && 2 * s > q) || (q <= 0 && 2 * s < q)) q = 2 * s;
  if ((r <= 0 && -2 * s < r) || (r >= 0 && -2 * s > r)) r = -2 * s;
  First = q;
  Last = r;
  Step = s;
  return true;
}

RIZU_DEFINE_CLASS(THyperbola1Fit,
                  TClassBuilder<THyperbola1Fit>("THyperbola1Fit", &THyperbolaFits::StaticClassInfo()).NoFactory().Build())

THyperbola1Fit::THyperbola1Fit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                               const TChannels *Channels)
    : THyperbolaFits(40, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(THyperbola2Fit,
                  TClassBuilder<THyperbola2Fit>("THyperbola2Fit", &THyperbolaFits::StaticClassInfo()).NoFactory().Build())

THyperbola2Fit::THyperbola2Fit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                               const TChannels *Channels)
    : THyperbolaFits(41, F, Diagram, OnEdit, Channels) {}

// ===========================================================================
// Exponentials
// ===========================================================================

RIZU_DEFINE_CLASS(TExpFits, TClassBuilder<TExpFits>("TExpFits", &TCurveFit::StaticClassInfo()).NoFactory().Build())

TExpFits::TExpFits(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                   const TChannels *Channels)
    : TCurveFit(TypeCode, F, Diagram, OnEdit, Channels) {
  ReadParameters(F, {&FA, &FB, &FC});
}

void TExpFits::Store(TTextFile &F, const TChannels *Channels) const {
  StoreParameters(F, Channels, {FA, FB, FC});
}

bool TExpFits::FitValue(int Branch, double X, double &Y) {
  if (FB == 0) return false;
  const double a = Branch == 0 ? FA : -FA;
  Y = a * std::exp(-X / FB) + FC;
  return std::isfinite(Y);
}

RIZU_DEFINE_CLASS(TEnvelopFit, TClassBuilder<TEnvelopFit>("TEnvelopFit", &TExpFits::StaticClassInfo()).NoFactory().Build())

TEnvelopFit::TEnvelopFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TExpFits(42, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TExpFit, TClassBuilder<TExpFit>("TExpFit", &TExpFits::StaticClassInfo()).NoFactory().Build())

TExpFit::TExpFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TExpFits(45, F, Diagram, OnEdit, Channels) {}

// ===========================================================================
// Poisson and Gauss distributions
// ===========================================================================

namespace {
// Class numbers beyond this are not told apart by a double anyway.
constexpr double MaxClassNumber = 1e15;
constexpr double LowestDrawn = -3;  // ln of the smallest count drawn

double ClampClass(double K) { return std::max(-MaxClassNumber, std::min(MaxClassNumber, K)); }
}  // namespace

RIZU_DEFINE_CLASS(TPoissonGaussFit,
                  TClassBuilder<TPoissonGaussFit>("TPoissonGaussFit", &TCurveFit::StaticClassInfo()).NoFactory().Build())

TPoissonGaussFit::TPoissonGaussFit(int TypeCode, TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit,
                                   const TChannels *Channels)
    : TCurveFit(TypeCode, F, Diagram, OnEdit, Channels) {
  ReadParameters(F, {&FA, &FB, &FC});
}

void TPoissonGaussFit::Store(TTextFile &F, const TChannels *Channels) const {
  StoreParameters(F, Channels, {FA, FB, FC});
}

double TPoissonGaussFit::ClassWidth(const TChannel *X) {
  const double dt = X ? X->dt() : 0;
  return dt > 0 && std::isfinite(dt) ? dt : 1;
}

double TPoissonGaussFit::LogClassValue(double K, double Dt) const {
  const double m = FB / Dt;
  if (FTypeCode == 43) {
    // ln(k!) as ln 2 + ... + ln k, through the log-gamma function.
    const double lnFact = K <= 1 ? 0 : std::lgamma(K + 1);
    return std::log(FA) - m + K * std::log(m) - lnFact;
  }
  const double sigma = FC / Dt;
  const double z = (K - m) / sigma;
  return std::log(FA / (sigma * std::sqrt(2 * M_PI))) - 0.5 * z * z;
}

bool TPoissonGaussFit::FitValue(int, double X, double &Y) {
  const double dt = ClassWidth(FCurve && CurveInDiagram() ? FCurve->XAxis() : nullptr);
  const double k = Round(ClampClass(X / dt));
  if (FTypeCode == 43 && k < 0) return false;
  Y = std::exp(LogClassValue(k, dt));
  return std::isfinite(Y) && Y > 0;
}

std::vector<double> TPoissonGaussFit::DrawnClasses(double First, double Last, double Dt) const {
  std::vector<double> ks;
  if (!(First <= Last)) return ks;
  auto drawn = [&](double k) { return LogClassValue(k, Dt) > LowestDrawn; };
  // The ln value is concave in k: the drawn classes are one stretch around
  // the most probable class, found by halving instead of visiting every
  // class of a wide range.
  const double m = FB / Dt;
  if (!std::isfinite(m)) return ks;
  const double mode = FTypeCode == 43 ? std::floor(m) : Round(ClampClass(m));
  const double peak = std::max(First, std::min(Last, ClampClass(mode)));
  if (!drawn(peak)) return ks;
  double a = First, b = Last;
  if (!drawn(a)) {
    double lo = a, hi = peak;  // lo not drawn, hi drawn
    while (hi - lo > 1) {
      const double mid = std::floor(lo + (hi - lo) / 2);
      (drawn(mid) ? hi : lo) = mid;
    }
    a = hi;
  }
  if (!drawn(b)) {
    double lo = peak, hi = b;  // lo drawn, hi not drawn
    while (hi - lo > 1) {
      const double mid = std::floor(lo + (hi - lo) / 2);
      (drawn(mid) ? lo : hi) = mid;
    }
    b = lo;
  }
  const double count = b - a + 1;
  const double stride = count > MaxClasses ? std::ceil(count / MaxClasses) : 1;
  for (int i = 0; i < MaxClasses; ++i) {
    const double k = a + i * stride;
    if (k > b) break;
    if (drawn(k)) ks.push_back(k);
  }
  return ks;
}

void TPoissonGaussFit::GetShape(TEvaluationShape &S) {
  S = TEvaluationShape();
  TCurve *c = LiveCurve();
  if (!c || !Showing()) return;
  double xmin, xmax;
  XRange(c, xmin, xmax);
  double lo = std::min(xmin, xmax), hi = std::max(xmin, xmax);
  // A channel without a class width is drawn with classes of 1; the
  // channel keeps its own value.
  const double dt = ClassWidth(c->XAxis());
  if (FTypeCode == 43 && lo < 0) lo = 0;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  const double first = Round(ClampClass(lo / dt)), last = Round(ClampClass(hi / dt));
  std::vector<TPoint> line;
  for (double k : DrawnClasses(first, last, dt)) {
    TPoint p;
    try {
      c->ValueToPoint(k * dt, std::exp(LogClassValue(k, dt)), p);
    } catch (const std::exception &) {
      continue;
    }
    line.push_back(p);
  }
  if (line.size() >= 2) {
    FP1 = line.front();
    FP2 = line.back();
    S.Lines.push_back(std::move(line));
  }
}

RIZU_DEFINE_CLASS(TPoissonFit,
                  TClassBuilder<TPoissonFit>("TPoissonFit", &TPoissonGaussFit::StaticClassInfo()).NoFactory().Build())

TPoissonFit::TPoissonFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TPoissonGaussFit(43, F, Diagram, OnEdit, Channels) {}

RIZU_DEFINE_CLASS(TGaussFit, TClassBuilder<TGaussFit>("TGaussFit", &TPoissonGaussFit::StaticClassInfo()).NoFactory().Build())

TGaussFit::TGaussFit(TTextFile &F, TEvaluationHost *Diagram, const TEditEvent &OnEdit, const TChannels *Channels)
    : TPoissonGaussFit(44, F, Diagram, OnEdit, Channels) {}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterCurveFitKinds() {
  RegisterEvaluationLoader(30, EvaluationLoaderOf<TParabolaFit>());
  RegisterEvaluationLoader(31, EvaluationLoaderOf<TParabolaFitOrigin>());
  RegisterEvaluationLoader(40, EvaluationLoaderOf<THyperbola1Fit>());
  RegisterEvaluationLoader(41, EvaluationLoaderOf<THyperbola2Fit>());
  RegisterEvaluationLoader(42, EvaluationLoaderOf<TEnvelopFit>());
  RegisterEvaluationLoader(43, EvaluationLoaderOf<TPoissonFit>());
  RegisterEvaluationLoader(44, EvaluationLoaderOf<TGaussFit>());
  RegisterEvaluationLoader(45, EvaluationLoaderOf<TExpFit>());
}
