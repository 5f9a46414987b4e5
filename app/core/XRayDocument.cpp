#include "XRayDocument.h"

#include "BraggParams.h"

#include <cmath>

namespace {

// Bounds that keep a faulty record from wrecking the angle grid: angles far
// outside what a goniometer turns, steps below the grid's resolution of
// 0.01°, and grids with more rows than any scan can have, are refused.
constexpr double kMaxAngle = 720;
constexpr int kMaxRows = TXRayDocument::MaxRows;

bool SaneAngle(double a) { return std::isfinite(a) && std::fabs(a) <= kMaxAngle; }

}  // namespace

TXRayDocument::TXRayDocument(TComponent *owner) {
  if (!owner) {
    FOwnChannels = std::make_unique<TComponent>(nullptr);
    owner = FOwnChannels.get();
  }
  struct ChannelDesign {
    TChannel *&Ref;
    const char *Name, *Symbol, *Units;
    double Min, Max, Scale;
    int Dec;
    bool AutoRange, AutoScale, TabularEdit;
  };
  const ChannelDesign channels[] = {
      {ThetaChannel, "ThetaChannel", "&b", "\xB0", 0, 60, 10, 1, false, true, false},
      {LambdaChannel, "LambdaChannel", "n&l", "pm", 20, 100, 10, 1, false, true, false},
      {EnergyChannel, "EnergyChannel", "E", "keV", 5, 40, 10, 1, false, false, false},
      {RateTemplateChannel, "RateTemplateChannel", "R", "1/s", -0.0001, 10, 5, 0, false, true, true},
      {TransTemplateChannel, "TransTemplateChannel", "T", "%", -0.0001, 100, 50, 1, false, true, true},
      {UChannel, "UChannel", "U", "kV", 0, 35, 10, 1, false, false, true},
      {U1Channel, "U1Channel", "1/U", "1/kV", 0, 0.05, 0.01, 3, true, true, true},
      {LambdaMinChannel, "LambdaMinChannel", "&l_min", "pm", 0, 50, 10, 1, true, true, true},
      {ZChannel, "ZChannel", "Z", "", 0, 100, 50, 0, true, true, true},
      {LambdaKChannel, "LambdaKChannel", "&l_K", "pm", 0, 80, 10, 1, true, true, true},
      {Z1Channel, "Z1Channel", "Z", "", 0, 100, 50, 1, true, true, true},
      {LambdaK1Channel, "LambdaK1Channel", "1/&\xD6&l_K", "1/&\xD6pm", 0, 0.01, 0.005, 3, true, true, true},
      {DummyChannel, "DummyChannel", "", "", 0, 1, 1, 0, false, false, true},
  };
  for (const ChannelDesign &d : channels) {
    d.Ref = new TChannel(owner);
    d.Ref->SetName(d.Name);
    d.Ref->SetSymbol(d.Symbol);
    d.Ref->SetUnits(d.Units);
    d.Ref->SetMin(d.Min);
    d.Ref->SetMax(d.Max);
    d.Ref->SetScale(d.Scale);
    d.Ref->SetDec(d.Dec);
    d.Ref->SetAutoRange(d.AutoRange);
    d.Ref->SetAutoScale(d.AutoScale);
    d.Ref->SetTabularEdit(d.TabularEdit);
  }
  TransTemplateChannel->SetAutoDec(1000);

  FChannels = std::make_unique<TChannels>(false);
  for (TChannel *c : {ThetaChannel, LambdaChannel, EnergyChannel, RateTemplateChannel, TransTemplateChannel,
                      UChannel, U1Channel, LambdaMinChannel, ZChannel, LambdaKChannel, Z1Channel,
                      LambdaK1Channel})
    FChannels->Add(c);
  FRates = std::make_unique<TChannels>(true);
  FTransmissions = std::make_unique<TChannels>(true);
  FPlanck = std::make_unique<TChannels>(false);
  for (TChannel *c : {UChannel, LambdaMinChannel, U1Channel}) FPlanck->Add(c);
  FMoseley = std::make_unique<TChannels>(false);
  for (TChannel *c : {ZChannel, LambdaKChannel, Z1Channel, LambdaK1Channel}) FMoseley->Add(c);
  UChannel->OnChange.Bind<&TXRayDocument::UChannelChange>(this);
  LambdaKChannel->OnChange.Bind<&TXRayDocument::LambdaKChannelChange>(this);
  ZChannel->OnChange.Bind<&TXRayDocument::ZChannelChange>(this);
}

TXRayDocument::~TXRayDocument() {
  for (TChannel *c : {UChannel, LambdaKChannel, ZChannel}) c->OnChange.Clear();
  // The lists listen to their channels: they go first; the owning ones
  // free their series. The fixed channels go with their owner.
  FMoseley.reset();
  FPlanck.reset();
  FTransmissions.reset();
  FRates.reset();
  FChannels.reset();
}

// ---------------------------------------------------------------------------
// Document state
// ---------------------------------------------------------------------------

bool TXRayDocument::IsModified() const {
  return FChannels->Modified() || FRates->Modified() || FTransmissions->Modified();
}

void TXRayDocument::SetModified(bool modified) {
  for (TChannels *list : {FChannels.get(), FRates.get(), FTransmissions.get()}) list->SetModified(modified);
}

void TXRayDocument::BeginUpdateChannels() {
  FChannels->BeginUpdate();
  FRates->BeginUpdate();
  FTransmissions->BeginUpdate();
}

void TXRayDocument::EndUpdateChannels(TChangedFlag flag) {
  FChannels->EndUpdate(flag);
  FRates->EndUpdate(flag);
  FTransmissions->EndUpdate(flag);
}

// ---------------------------------------------------------------------------
// Series
// ---------------------------------------------------------------------------

TChannel *TXRayDocument::MakeSeries(TChannel *templ, const char *prefix, int number, bool rate) {
  auto *c = new TChannel(nullptr);
  c->AssignProperties(templ);
  c->SetSymbol(prefix + IntToStr(number));
  if (rate)
    c->OnOutOfRange.Bind<&TXRayDocument::RateOutOfRange>(this);
  else
    c->OnOutOfRange.Bind<&TXRayDocument::TransOutOfRange>(this);
  return c;
}

bool TXRayDocument::BeginSeries() {
  const int n = FRates->Count();
  if (n > 0 && FRates->Items(n - 1)->Count() == 0) return false;
  if (n >= 1) FTransmissions->SetItems(n - 1, MakeSeries(TransTemplateChannel, "T_", n, false));
  FRates->Add(MakeSeries(RateTemplateChannel, "R_", n, true));
  return true;
}

void TXRayDocument::EndSeries() {
  if (FRates->Count() > 0) {
    TChannel *r = FRates->Items(FRates->Count() - 1);
    if (r->Count() > 0) r->OnOutOfRange.Clear();
  }
  if (FTransmissions->Count() > 0) {
    TChannel *t = FTransmissions->Items(FTransmissions->Count() - 1);
    if (t && t->Count() > 0) t->OnOutOfRange.Clear();
  }
}

bool TXRayDocument::AddPoint(const TXRayStatus &s) {
  if (s.Counts < 0) return false;  // a status record, no point
  // Records whose angles or gate time make no sense are dropped before they
  // touch the grid.
  if (!SaneAngle(s.Beta) || !SaneAngle(s.BetaMin) || !SaneAngle(s.BetaMax)) return false;
  if (!std::isfinite(s.GateTime) || s.GateTime <= 0) return false;
  if (FRates->Count() == 0) return false;
  if (!AdjustThetaChannel(s.DeltaBeta, s.BetaMax, s.BetaMin)) return false;

  const double step = ThetaChannel->dt();
  const double q = (s.Beta - ThetaChannel->Values(0)) / step;
  if (!std::isfinite(q) || q >= kMaxRows) return false;
  const int64_t row = Round(q);
  if (row < 0) return false;  // below row 0: the grid has no such row
  while (row >= ThetaChannel->Count()) {
    const int h = ThetaChannel->Count();
    ThetaChannel->SetValues(h, ThetaChannel->Values(0) + h * step);
    ConvertRow(h);
  }

  TChannel *rate = FRates->Items(FRates->Count() - 1);
  if (!rate->Data()) {
    rate->SetData(new TBraggParams(s.U, s.I, s.GateTime, s.DeltaBeta));
    rate->Setdt(s.U);
    rate->SetDec(s.GateTime <= 1 ? 0 : s.GateTime <= 10 ? 1 : s.GateTime <= 100 ? 2 : 3);
  }
  rate->SetValues(row, s.Counts / s.GateTime);

  if (FTransmissions->Count() > 0) {
    TChannel *r0 = FRates->Items(0);
    if (r0->Valid(row) && r0->Values(row) != 0)
      FTransmissions->Items(FTransmissions->Count() - 1)->SetValues(row, rate->Values(row) * 100 / r0->Values(row));
  }
  return true;
}

// ---------------------------------------------------------------------------
// The angle grid
// ---------------------------------------------------------------------------

int TXRayDocument::Gcd(int a, int b) {
  while (a != b && b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// ---------------------------------------------------------------------------
// Crystal and anode
// ---------------------------------------------------------------------------

namespace {
double Radians(double degrees) { return degrees * (1.0 / 180) * M_PI; }
}  // namespace

void TXRayDocument::SetAnode(int index) {
  if (index < 0 || index >= kAnodeCount) throw ERangeError("Range check error");
  FAnode = index;
}

void TXRayDocument::ConvertRow(int row) {
  if (FTwoD <= 0 || !ThetaChannel->Valid(row)) return;
  const double nLambda = FTwoD * std::sin(Radians(ThetaChannel->Values(row)));
  LambdaChannel->SetValues(row, nLambda);
  if (FAnode == 0 || !(nLambda > 0)) return;
  EnergyChannel->SetMin(5);
  double e;
  if (RowEnergy(nLambda, FAnode, FAllOrders, e))
    EnergyChannel->SetValues(row, e);
  else if (EnergyChannel->Valid(row))
    EnergyChannel->SetValid(row, false);  // a value of an earlier anode or flag goes
}

void TXRayDocument::ConvertAngles() {
  LambdaChannel->Clear();
  EnergyChannel->Clear();
  if (FTwoD <= 0) return;
  LambdaChannel->SetMin(FTwoD * std::sin(Radians(ThetaChannel->Min())));
  LambdaChannel->SetMax(FTwoD * std::sin(Radians(ThetaChannel->Max())));
  for (int row = 0; row < ThetaChannel->Count(); ++row) ConvertRow(row);
}

void TXRayDocument::WriteCrystal(TTextFile &F) const { WriteCrystalLine(F, {FTwoD, FAnode, FAllOrders}); }

void TXRayDocument::ReadCrystal(TTextFile &F) {
  const TCrystalLine line = ReadCrystalLine(F);
  SetCrystalTwoD(line.TwoD);
  SetAnode(line.Anode);
  SetAllOrders(line.AllOrders);
  ConvertAngles();
}

bool TXRayDocument::AdjustThetaChannel(double deltaBeta, double betaMax, double betaMin) {
  if (!SaneAngle(betaMin) || !SaneAngle(betaMax) || !std::isfinite(deltaBeta) || deltaBeta <= 0 ||
      deltaBeta > kMaxAngle)
    return false;
  const int64_t b = Round(deltaBeta * 100);
  if (b < 1) return false;  // finer than the grid can hold

  const double lo = betaMin >= 0 ? 10.0 * Trunc(betaMin / 10) : -10.0 * Trunc((9.999 - betaMin) / 10);
  const double twoD = FTwoD;

  if (ThetaChannel->Count() == 0 || !ThetaChannel->Valid(0)) {
    ThetaChannel->Clear();
    ThetaChannel->SetValues(0, betaMin);
    ThetaChannel->SetMin(lo);
    ThetaChannel->SetMax(betaMax);
    ThetaChannel->Setdt(deltaBeta);
    ConvertRow(0);
  }

  double s = ThetaChannel->dt();
  if (deltaBeta != s) {
    const int64_t a = Round(s * 100);
    if (a < 1) return false;
    const int k = static_cast<int>(a / Gcd(static_cast<int>(b), static_cast<int>(a)));
    if (k > 1) {
      if (static_cast<int64_t>(ThetaChannel->Count() - 1) * k + 1 > kMaxRows) return false;
      BeginUpdateChannels();
      try {
        ThetaChannel->Spread(k);
        s = s / k;
        ThetaChannel->Setdt(s);
        const double v0 = ThetaChannel->Values(0);
        for (int h = 0; h < ThetaChannel->Count(); ++h) ThetaChannel->SetValues(h, v0 + h * s);
        if (twoD > 0) {
          LambdaChannel->Spread(k);
          EnergyChannel->Spread(k);
          for (int h = 0; h < ThetaChannel->Count(); ++h) ConvertRow(h);
        }
        FRates->Spread(k);
        FTransmissions->Spread(k);
      } catch (...) {
        EndUpdateChannels(chgFormat);
        throw;
      }
      EndUpdateChannels(chgFormat);
    }
  }

  const double v0 = ThetaChannel->Values(0);
  if (betaMin < v0) {
    const int64_t f = Round((v0 - betaMin) / s);
    if (f + ThetaChannel->Count() > kMaxRows) return false;
    BeginUpdateChannels();
    try {
      ThetaChannel->SetMin(lo);
      if (f > 0) {
        const int n = static_cast<int>(f);
        ThetaChannel->Shift(n);
        for (int g = 0; g < n; ++g) ThetaChannel->SetValues(g, betaMin + g * s);
        if (twoD > 0) {
          LambdaChannel->Shift(n);
          EnergyChannel->Shift(n);
          for (int g = 0; g < n; ++g) ConvertRow(g);
        }
        FRates->Shift(n);
        FTransmissions->Shift(n);
      }
    } catch (...) {
      EndUpdateChannels(chgFormat);
      throw;
    }
    EndUpdateChannels(chgFormat);
  }

  if (betaMax > ThetaChannel->Max()) ThetaChannel->SetMax(betaMax);
  if (twoD > 0) {
    LambdaChannel->SetMin(twoD * std::sin(ThetaChannel->Min() * M_PI / 180));
    LambdaChannel->SetMax(twoD * std::sin(ThetaChannel->Max() * M_PI / 180));
  }
  return true;
}

// ---------------------------------------------------------------------------
// The common range of the series
// ---------------------------------------------------------------------------

void TXRayDocument::SyncRange(TChannels *series, TChannel *templ, const char *symbol, TObject *sender, double min,
                              double max) {
  if (!FRangeSync) return;
  // Setting the ranges may report ranges again; those reports are ours.
  FRangeSync = false;
  try {
    for (int i = 0; i < series->Count(); ++i)
      if (TChannel *c = series->Items(i)) {
        c->SetMin(min);
        c->SetMax(max);
      }
    if (auto *c = dynamic_cast<TChannel *>(sender)) {
      templ->AssignProperties(c);
      templ->SetSymbol(symbol);
    }
  } catch (...) {
    FRangeSync = true;
    throw;
  }
  FRangeSync = true;
}

void TXRayDocument::RateOutOfRange(TObject *sender, double min, double max) {
  SyncRange(FRates.get(), RateTemplateChannel, "R", sender, min, max);
}

void TXRayDocument::TransOutOfRange(TObject *sender, double min, double max) {
  SyncRange(FTransmissions.get(), TransTemplateChannel, "T", sender, min, max);
}

void TXRayDocument::ResetRateTemplateRange() {
  if (RateTemplateChannel->LogScale()) {
    RateTemplateChannel->SetMin(-1);
    RateTemplateChannel->SetMax(1);
  } else {
    RateTemplateChannel->SetMin(-0.0001);
    RateTemplateChannel->SetMax(10);
  }
}

void TXRayDocument::AutoScaleRates() {
  BeginUpdateChannels();
  try {
    ResetRateTemplateRange();
    for (int i = 0; i < FRates->Count(); ++i) {
      TChannel *c = FRates->Items(i);
      c->SetSymbol("R_" + IntToStr(i));
      if (c->Count() == 0) continue;
      TOutOfRangeEvent saved = c->OnOutOfRange;
      c->OnOutOfRange.Clear();
      c->SetAutoRange(true);
      c->SetAutoRange(false);
      c->OnOutOfRange = saved;
      if (c->Max() > RateTemplateChannel->Max()) RateTemplateChannel->SetMax(c->Max());
    }
    RateOutOfRange(this, RateTemplateChannel->Min(), RateTemplateChannel->Max());
  } catch (...) {
    EndUpdateChannels(chgFormat);
    throw;
  }
  EndUpdateChannels(chgFormat);
}
