#include "Experiments.h"

#include "Formatting.h"

#include <cmath>

namespace {

// Voltages closer than this (kV) are the same setting of the tube.
constexpr double kSameVoltage = 1e-6;

// Photon energy times wavelength (keV·pm), and Planck's constant (in
// 10^-34 Js) that it stands for: the slope of lambda_min over 1/U.
constexpr double kPlanckSlope = 1239.842;
constexpr double kPlanckConstant = 6.626;

// The first row of C without a value; Count when every row has one.
int FirstEmptyRow(const TChannel *c) {
  for (int row = 0; row < c->Count(); ++row)
    if (!c->Valid(row)) return row;
  return c->Count();
}

// The text after the first "B" of a result line (", B = 12.3 pm" gives
// " = 12.3 pm"); empty when there is none.
AnsiString AfterB(const AnsiString &text) {
  const size_t b = text.find('B');
  return b == AnsiString::npos ? AnsiString() : text.substr(b + 1);
}

AnsiString WithoutUnderscores(AnsiString s) {
  std::erase(s, '_');
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Axes, colours and derived columns of the document
// ---------------------------------------------------------------------------

TChannel *TXRayDocument::XChannel() const {
  if (FTwoD <= 0) return ThetaChannel;
  return FAnode <= 0 ? LambdaChannel : EnergyChannel;
}

void TXRayDocument::SetSeriesColors() {
  FRates->SetDefaultColors();
  // T_j stands at index j - 1 and takes the colour of R_j.
  for (int i = 0; i < FTransmissions->Count(); ++i)
    if (TChannel *t = FTransmissions->Items(i)) t->Pen()->SetColor(ChannelPalette[(i + 1) % 8]);
}

namespace {

// Target := f(source) for every row of source with a value that f takes
// (f returns False for a value it leaves out).
template <typename F>
void Derive(const TChannel *source, TChannel *target, F f) {
  target->BeginUpdate();
  target->Clear();
  for (int row = 0; row < source->Count(); ++row) {
    double v, d;
    if (source->TryValue(row, v) && f(v, d) && std::isfinite(d)) target->SetValues(row, d);
  }
  target->EndUpdate(chgValues);
}

}  // namespace

void TXRayDocument::UChannelChange(TObject *, TChangedFlag flag) {
  if (flag == chgDestroy || flag == chgValue) return;
  Derive(UChannel, U1Channel, [](double u, double &d) {
    d = 1 / u;
    return u != 0;
  });
}

void TXRayDocument::LambdaKChannelChange(TObject *, TChangedFlag flag) {
  if (flag == chgDestroy || flag == chgValue) return;
  Derive(LambdaKChannel, LambdaK1Channel, [](double l, double &d) {
    d = l > 0 ? 1 / std::sqrt(l) : 0;
    return l > 0;
  });
}

void TXRayDocument::ZChannelChange(TObject *, TChangedFlag flag) {
  if (flag == chgDestroy || flag == chgValue) return;
  Derive(ZChannel, Z1Channel, [](double z, double &d) {
    d = z;
    return true;
  });
}

// ---------------------------------------------------------------------------
// Tabs and curve layout
// ---------------------------------------------------------------------------

TExperimentView ExperimentView(const TXRayDocument &doc, int tab) {
  TExperimentView v;
  switch (tab) {
    case expPlanck:
      v.Columns = {doc.UChannel, doc.LambdaMinChannel};
      v.X = doc.U1Channel;
      v.Y = doc.LambdaMinChannel;
      break;
    case expTransmission:
      v.X = doc.XChannel();
      v.Y = doc.TransTemplateChannel;
      v.Columns.push_back(v.X);
      for (int i = 0; i < doc.Transmissions()->Count(); ++i)
        if (TChannel *t = doc.Transmissions()->Items(i)) v.Columns.push_back(t);
      break;
    case expMoseley:
      v.Columns = {doc.ZChannel, doc.LambdaKChannel};
      v.X = doc.Z1Channel;
      v.Y = doc.LambdaK1Channel;
      break;
    default:
      v.X = doc.XChannel();
      v.Y = doc.RateTemplateChannel;
      v.Columns.push_back(v.X);
      for (int i = 0; i < doc.Rates()->Count(); ++i) v.Columns.push_back(doc.Rates()->Items(i));
      break;
  }
  return v;
}

std::vector<TCurveSlot> CurveLayout(const TXRayDocument &doc) {
  TChannel *x = doc.XChannel();
  const TChannels *rates = doc.Rates(), *trans = doc.Transmissions();
  std::vector<TCurveSlot> layout;
  for (int i = 0; i < rates->Count(); ++i) layout.push_back({x, rates->Items(i), expBragg, false});
  for (int i = 0; i < rates->Count(); ++i) layout.push_back({x, rates->Items(i), -1, false});
  layout.push_back({doc.U1Channel, doc.LambdaMinChannel, expPlanck, true});
  // A transmission series is made with the rate series after the first,
  // so the list has no gaps; an empty entry would have no curve to hold.
  for (int i = 0; i < trans->Count(); ++i)
    if (TChannel *t = trans->Items(i)) layout.push_back({x, t, expTransmission, false});
  layout.push_back({doc.Z1Channel, doc.LambdaK1Channel, expMoseley, true});
  return layout;
}

int ArrangeCurves(TCurves *curves, TCurveHost *host, const std::vector<TCurveSlot> &layout, int tab) {
  int made = 0;
  const int n = static_cast<int>(layout.size());
  // A curve whose series went away draws nothing and would push the
  // curves behind it off their places.
  for (int k = curves->Count() - 1; k >= 0; --k) {
    TCurve *c = curves->Items(k);
    if (!c || !c->XAxis() || !c->YAxis()) curves->SetItems(k, nullptr);
  }
  for (int k = 0; k < n; ++k) {
    const TCurveSlot &s = layout[static_cast<size_t>(k)];
    if (k < curves->Count()) {
      TCurve *c = curves->Items(k);
      if (c && c->YAxis() != s.Y) curves->Insert(k, nullptr);
    }
    TCurve *c = k < curves->Count() ? curves->Items(k) : nullptr;
    if (!c || (!s.ByYOnly && c->XAxis() != s.X)) {
      c = new TCurve(host, s.X, s.Y);
      curves->SetItems(k, c);
      ++made;
    }
    c->SetVisible(s.Tab == tab);
  }
  // What is left past the layout belongs to no series of the document.
  while (curves->Count() > n) curves->SetItems(curves->Count() - 1, nullptr);
  return made;
}

// ---------------------------------------------------------------------------
// Results of evaluations
// ---------------------------------------------------------------------------

TExperimentResult ExperimentResultOf(const TEvaluation *e) {
  const TCurve *c = e ? e->Curve() : nullptr;
  const TChannel *x = c ? c->XAxis() : nullptr, *y = c ? c->YAxis() : nullptr;
  if (!x || !y) return TExperimentResult::None;
  if (dynamic_cast<const TXLineFit *>(e)) {
    if (x->Symbol() == "n&l" && y->dt() > 0) return TExperimentResult::LambdaMin;
    if (x->Symbol() == "Z") return TExperimentResult::RydbergConstant;
  } else if (dynamic_cast<const TXMeanValue *>(e)) {
    if (x->Symbol() == "n&l" && StartsStr("T", y->Symbol())) return TExperimentResult::KEdge;
  } else if (dynamic_cast<const TLineFit *>(e) || dynamic_cast<const TLineFitOrigin *>(e)) {
    if (WithoutUnderscores(y->Symbol()) == "&lmin") return TExperimentResult::PlanckConstant;
  }
  return TExperimentResult::None;
}

TExperimentResult TakeEvaluationResult(TXRayDocument &doc, const TEvaluation *e, AnsiString &status) {
  const TExperimentResult kind = ExperimentResultOf(e);
  switch (kind) {
    case TExperimentResult::LambdaMin: {
      const double u = e->Curve()->YAxis()->dt();
      const double lambdaMin = static_cast<const TLineFits *>(e)->B();
      if (!std::isfinite(lambdaMin)) return TExperimentResult::None;
      TChannel *uc = doc.UChannel;
      int row = -1;
      for (int i = 0; i < uc->Count() && row < 0; ++i) {
        double v;
        if (uc->TryValue(i, v) && std::fabs(v - u) < kSameVoltage) row = i;
      }
      if (row < 0) row = FirstEmptyRow(uc);
      uc->SetValues(row, u);
      doc.LambdaMinChannel->SetValues(row, lambdaMin);
      status = "&lmin" + AfterB(e->ResultText());
      break;
    }
    case TExperimentResult::KEdge: {
      const double lambdaK = static_cast<const TXMeanValue *>(e)->Mean();
      if (!std::isfinite(lambdaK)) return TExperimentResult::None;
      doc.LambdaKChannel->SetValues(FirstEmptyRow(doc.LambdaKChannel), lambdaK);
      break;
    }
    case TExperimentResult::PlanckConstant: {
      const double slope = static_cast<const TLineFits *>(e)->ShownSlope();
      if (!std::isfinite(slope)) return TExperimentResult::None;
      status = e->ResultText() + "   (h = " + FormatFixed(2, true, slope / kPlanckSlope * kPlanckConstant) +
               "*10^-34 Js)";
      break;
    }
    case TExperimentResult::RydbergConstant: {
      // 1/sqrt(lambda_K) = sqrt(R) (Z - sigma_K): the slope (in 1/sqrt(pm))
      // squared is R in 1/pm, that is A^2 * 10^12 /m = A^2 * 10^5 * 10^7 /m;
      // the intercept with the Z axis is the screening constant.
      const double a = static_cast<const TLineFits *>(e)->ShownSlope();
      if (!std::isfinite(a)) return TExperimentResult::None;
      status = "R = " + FormatFixed(3, true, a * a * 100000) + "*10^7 /m,   &s_K" + AfterB(e->ResultText());
      break;
    }
    case TExperimentResult::None:
      break;
  }
  return kind;
}
