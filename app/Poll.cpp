// The main window's poll of the apparatus and the rate series it fills:
// the 100 ms tick, the status and point records, start and stop of a
// measurement, the common angle grid of all series, the remaining-time
// text and the common range of the series.
#include "RIzuMain.h"

#include "BraggParams.h"
#include "Cal.h"
#include "Settings.h"

#include <cmath>

namespace {

// Bounds that keep a faulty record from wrecking the angle grid: angles far
// outside what a goniometer turns, steps below the grid's resolution of
// 0.01°, and grids with more rows than any scan can have, are refused.
constexpr double kMaxAngle = 720;
constexpr int kMaxRows = 100000;
// Points taken from the apparatus in one tick of a replay at most.
constexpr int kMaxPointsPerTick = 100000;

bool SaneAngle(double a) { return std::isfinite(a) && std::fabs(a) <= kMaxAngle; }

// The time of day (seconds 0..86399) in a time pattern of the format
// settings: h/hh, n/nn (or m/mm), s/ss, ':' and quoted text.
AnsiString FormatTimeOfDay(const AnsiString &pattern, int64_t seconds) {
  const int64_t h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  auto two = [](int64_t v) { return AnsiString(v < 10 ? "0" : "") + IntToStr(v); };
  AnsiString out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
    size_t run = 1;
    while (i + run < pattern.size() &&
           std::tolower(static_cast<unsigned char>(pattern[i + run])) == static_cast<unsigned char>(c))
      ++run;
    if (c == 'h' || c == 'n' || c == 'm' || c == 's') {
      const int64_t v = c == 'h' ? h : c == 's' ? s : m;
      out += run >= 2 ? two(v) : IntToStr(v);
      i += run;
    } else if (c == ':') {
      out += FormatSettings().TimeSeparator;
      ++i;
    } else if (c == '"' || c == '\'') {
      size_t end = pattern.find(pattern[i], i + 1);
      if (end == AnsiString::npos) end = pattern.size();
      out += pattern.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      out += pattern[i];
      ++i;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Choice of the apparatus link, identification
// ---------------------------------------------------------------------------

void TMainForm::ChooseSerial() {
  // The first USB model, else the second, else the serial apparatus.
  RIzu1Serial->SetCommPort("USB");
  if (RIzu1Serial->IsPresent()) {
    FSerial = RIzu1Serial;
    return;
  }
  RIzu1Serial->SetCommPort("COM2");
  FSerial = RIzu2Serial->IsPresent() ? static_cast<TXRaySerial *>(RIzu2Serial) : RIzu1Serial;
}

AnsiString TMainForm::QueryIdentification() { return FSerial ? FSerial->GetIdentification() : AnsiString(); }

bool TMainForm::IsUSBLink() const { return FSerial && FSerial->USB(); }

bool TMainForm::CalibrationVisible() const { return CalForm && CalForm->Visible(); }

// ---------------------------------------------------------------------------
// The tick
// ---------------------------------------------------------------------------

void TMainForm::PollApparatus(TObject *) {
  try {
    if (!FSerial) return;
    FSerial->GetStatus(FStatus);
    ProcessStatus(FStatus);

    const bool cal = CalibrationVisible();
    if (IsUSBLink() && (StartButton->Down() || (cal && (FStatus.Flags & xsScan) != 0))) {
      try {
        int taken = 0;
        do {
          TXRayStatus point = FStatus;
          FSerial->ReadStatusRecord(FValueIndex, point);
          ++FValueIndex;
          ProcessStatus(point);
          Repaint();
          if ((FStatus.Flags & xsReplay) != 0) {
            FStatus.Flags = point.Flags;
            Screen->SetCursor(crHourGlass);
            if (point.Beta + 0.001 > point.BetaMax) {
              FStatus.Flags &= ~xsReplay;
              FSerial->SendKey(xsReplay);
            }
          }
        } while ((FStatus.Flags & xsReplay) != 0 && ++taken < kMaxPointsPerTick);
      } catch (const std::exception &) {
        // No new point yet, or the transfer failed: the next tick asks again.
      }
      if (Screen->Cursor() == crHourGlass) Screen->SetCursor(crDefault);
    }
    if (cal) return;

    const bool running = (FStatus.Flags & (xsScan | xsReplay)) != 0;
    if (running != StartButton->Down()) SetMeasuring(running);
  } catch (const std::exception &) {
    // No apparatus, no new data or a transfer error: the next tick starts afresh.
  }
}

void TMainForm::UpdateRemainingTime(const TXRayStatus &s) {
  if (!IsUSBLink()) {
    RemainingTimeLabel->SetVisible(false);
    return;
  }
  if (CalibrationVisible()) return;
  const bool measuring = StartButton->Down();
  const double dt = s.GateTime, db = s.DeltaBeta;
  double r;
  if (measuring) {
    if (s.RemainingTime <= 0) return;
    if (db > 0 && dt >= 1)
      r = (dt * (s.BetaMax - s.Beta) / db + s.RemainingTime) / 86400;
    else if (db > 0)
      r = dt * ((s.BetaMax - s.Beta) / db + 1) / 86400;
    else
      r = s.RemainingTime / 86400.0;
  } else {
    r = db > 0 ? dt * ((s.BetaMax - s.BetaMin) / db + 1) / 86400 : dt / 86400;
  }
  if (!std::isfinite(r) || r < 0 || r > 1e6) return;
  const int64_t total = Round(r * 86400);
  AnsiString text;
  if (total >= 86400) text = IntToStr(total / 86400) + "+";
  text += FormatTimeOfDay(FormatSettings().LongTimeFormat, total % 86400) + "  ";
  if (measuring && db > 0 && dt >= 10) text += "(" + IntToStr(s.RemainingTime) + " s)  ";
  RemainingTimeLabel->SetCaption(text);
  RemainingTimeLabel->SetVisible(true);
}

void TMainForm::ProcessStatus(const TXRayStatus &s) {
  UpdateRemainingTime(s);
  if (!StartButton->Down() || s.Counts < 0) return;

  // A new point. Records whose angles or gate time make no sense are dropped
  // before they touch the grid.
  if (!SaneAngle(s.Beta) || !SaneAngle(s.BetaMin) || !SaneAngle(s.BetaMax)) return;
  if (!std::isfinite(s.GateTime) || s.GateTime <= 0) return;
  if (FRates->Count() == 0) return;
  if (!AdjustThetaChannel(s.DeltaBeta, s.BetaMax, s.BetaMin)) return;

  const double step = ThetaChannel->dt();
  const double q = (s.Beta - ThetaChannel->Values(0)) / step;
  if (!std::isfinite(q) || q >= kMaxRows) return;
  const int64_t row = Round(q);
  if (row < 0) return;  // below row 0: the grid has no such row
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
}

// ---------------------------------------------------------------------------
// The angle grid
// ---------------------------------------------------------------------------

int TMainForm::Gcd(int a, int b) {
  while (a != b && b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

double TMainForm::CrystalTwoD() const { return 0; }

void TMainForm::ConvertRow(int row) {
  const double twoD = CrystalTwoD();
  if (twoD <= 0 || !ThetaChannel->Valid(row)) return;
  LambdaChannel->SetValues(row, twoD * std::sin(ThetaChannel->Values(row) * M_PI / 180));
}

bool TMainForm::AdjustThetaChannel(double deltaBeta, double betaMax, double betaMin) {
  if (!SaneAngle(betaMin) || !SaneAngle(betaMax) || !std::isfinite(deltaBeta) || deltaBeta <= 0 ||
      deltaBeta > kMaxAngle)
    return false;
  const int64_t b = Round(deltaBeta * 100);
  if (b < 1) return false;  // finer than the grid can hold

  const double lo = betaMin >= 0 ? 10.0 * Trunc(betaMin / 10) : -10.0 * Trunc((9.999 - betaMin) / 10);
  const double twoD = CrystalTwoD();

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
// Start and stop
// ---------------------------------------------------------------------------

void TMainForm::SetMeasuring(bool measuring) {
  StartButton->SetDown(measuring);
  StartButtonClick(this);
}

void TMainForm::StopMeasurement() {
  if (StartButton->Down()) SetMeasuring(false);
}

TChannel *TMainForm::MakeSeries(TChannel *templ, const char *prefix, int number, bool rate) {
  auto *c = new TChannel(nullptr);
  c->AssignProperties(templ);
  c->SetSymbol(prefix + IntToStr(number));
  if (rate)
    c->OnOutOfRange.Bind<&TMainForm::RateOutOfRange>(this);
  else
    c->OnOutOfRange.Bind<&TMainForm::TransOutOfRange>(this);
  return c;
}

void TMainForm::StartButtonClick(TObject *) {
  FValueIndex = 0;
  const bool down = StartButton->Down();
  if (IsUSBLink() && ((FStatus.Flags & (xsScan | xsReplay)) != 0) != down) {
    try {
      FSerial->SendKey(xsScan);
    } catch (const std::exception &) {
      // A refused key changes nothing here; the tick follows the apparatus.
    }
    FStatus.Flags ^= xsScan;
  }

  if (down) {
    const int n = FRates->Count();
    if (n == 0 || FRates->Items(n - 1)->Count() > 0) {
      if (n >= 1) FTransmissions->SetItems(n - 1, MakeSeries(TransTemplateChannel, "T_", n, false));
      FRates->Add(MakeSeries(RateTemplateChannel, "R_", n, true));
    }
    RIzuControlChange(this);
  } else {
    if (FRates->Count() > 0) {
      TChannel *r = FRates->Items(FRates->Count() - 1);
      if (r->Count() > 0) r->OnOutOfRange.Clear();
    }
    if (FTransmissions->Count() > 0) {
      TChannel *t = FTransmissions->Items(FTransmissions->Count() - 1);
      if (t && t->Count() > 0) t->OnOutOfRange.Clear();
    }
  }
}

// ---------------------------------------------------------------------------
// The common range of the series
// ---------------------------------------------------------------------------

void TMainForm::SyncRange(TChannels *series, TChannel *templ, const char *symbol, TObject *sender, double min,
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

void TMainForm::RateOutOfRange(TObject *sender, double min, double max) {
  SyncRange(FRates.get(), RateTemplateChannel, "R", sender, min, max);
}

void TMainForm::TransOutOfRange(TObject *sender, double min, double max) {
  SyncRange(FTransmissions.get(), TransTemplateChannel, "T", sender, min, max);
}

void TMainForm::AutoScaleRates() {
  BeginUpdateChannels();
  try {
    if (RateTemplateChannel->LogScale()) {
      RateTemplateChannel->SetMin(-1);
      RateTemplateChannel->SetMax(1);
    } else {
      RateTemplateChannel->SetMin(-0.0001);
      RateTemplateChannel->SetMax(10);
    }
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
