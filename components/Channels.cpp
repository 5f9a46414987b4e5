#include "Channels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

// ===========================================================================
// Type identities
// ===========================================================================

const TTypeInfo &TypeInfoTTimeScale() {
  static const TTypeInfo t =
      MakeEnumType("TTimeScale", {"tscNone", "tscMilliSec", "tscMin", "tscHour"});
  return t;
}

namespace {

constexpr double kRangeLimit = 1e8;

AnsiString TwoDigits(int64_t v) {
  AnsiString s = IntToStr(v);
  return s.size() < 2 ? "0" + s : s;
}

// Integer field of the record: optional sign and decimal digits, 32 bits.
bool ParseRecordInt(std::string_view t, int &v) {
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i >= t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  const char *b = t.data() + (t[0] == '+' ? 1 : 0);
  auto r = std::from_chars(b, t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Real field of the record; AllowSpecial also takes the texts that
// FloatToStrDot gives for a NaN or an infinity.
bool ParseRecordReal(std::string_view t, double &v, bool allowSpecial) {
  if (TryStrToFloatDot(t, v)) return true;
  if (!allowSpecial) return false;
  if (t == "NAN") {
    v = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (t == "INF" || t == "-INF") {
    v = t[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    size_t s = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    out.push_back(line.substr(s, i - s));
  }
  return out;
}

// A part of a time text: no sign of its own (the sign belongs to the whole).
double TimePart(const AnsiString &whole, const AnsiString &part) {
  if (!part.empty() && (part[0] == '-' || part[0] == '+'))
    throw EConvertError("'" + whole + "' is not a valid time value");
  double v;
  if (!TryStrToFloatDot(part, v)) throw EConvertError("'" + whole + "' is not a valid time value");
  return v;
}

}  // namespace

// ===========================================================================
// TValueBlock
// ===========================================================================

RIZU_DEFINE_CLASS(TValueBlock,
                  TClassBuilder<TValueBlock>("TValueBlock", &TPersistent::StaticClassInfo()).Build())

void TValueBlock::Assign(TPersistent *Source) {
  if (auto *b = dynamic_cast<TValueBlock *>(Source)) {
    std::copy(std::begin(b->Entries), std::end(b->Entries), std::begin(Entries));
    return;
  }
  TPersistent::Assign(Source);
}

// ===========================================================================
// TChannel
// ===========================================================================

RIZU_DEFINE_CLASS(
    TChannel,
    TClassBuilder<TChannel>("TChannel", &TComponent::StaticClassInfo())
        .Event("OnChange", &TChannel::OnChange, "TChangedEvent")
        .Prop("Min", TypeInfoDouble(), &TChannel::Min, &TChannel::SetMin)
        .Prop("Max", TypeInfoDouble(), &TChannel::Max, &TChannel::SetMax)
        .Prop("RangeWidth", TypeInfoDouble(), &TChannel::RangeWidth, nullptr)
        .Prop("Scale", TypeInfoDouble(), &TChannel::Scale, &TChannel::SetScale)
        .Prop("Dec", TypeInfoInteger(), &TChannel::Dec, &TChannel::SetDec)
        .Prop("TimeScale", TypeInfoTTimeScale(), &TChannel::TimeScale, &TChannel::SetTimeScale)
        .Prop("LogScale", TypeInfoBoolean(), &TChannel::LogScale, &TChannel::SetLogScale)
        .Prop("TabularEdit", TypeInfoBoolean(), &TChannel::TabularEdit, &TChannel::SetTabularEdit, 1)
        .Prop("AutoRange", TypeInfoBoolean(), &TChannel::AutoRange, &TChannel::SetAutoRange, 0)
        .Prop("AutoScale", TypeInfoBoolean(), &TChannel::AutoScale, &TChannel::SetAutoScale, 0)
        .Prop("AutoDec", TypeInfoDouble(), &TChannel::AutoDec, &TChannel::SetAutoDec)
        .Prop("AutoUnitFactor", TypeInfoBoolean(), &TChannel::AutoUnitFactor,
              &TChannel::SetAutoUnitFactor, 0)
        .Event("OnOutOfRange", &TChannel::OnOutOfRange, "TOutOfRangeEvent")
        .Prop("dt", TypeInfoDouble(), &TChannel::dt, &TChannel::Setdt)
        .Prop("Value", TypeInfoDouble(), &TChannel::Value, &TChannel::SetValue)
        .Prop("Overload", TypeInfoBoolean(), &TChannel::Overload, &TChannel::SetOverload, 0)
        .Prop("Quantity", TypeInfoAnsiString(), &TChannel::Quantity, &TChannel::SetQuantity)
        .Prop("Symbol", TypeInfoAnsiString(), &TChannel::Symbol, &TChannel::SetSymbol)
        .Prop("Units", TypeInfoAnsiString(), &TChannel::Units, &TChannel::SetUnits)
        .Prop("SymbolUnit", TypeInfoAnsiString(), &TChannel::SymbolUnit, nullptr)
        .Prop("Pen", TPen::StaticClassInfo().Type, &TChannel::Pen, &TChannel::SetPen)
        .Prop("ConstValue", TypeInfoBoolean(), &TChannel::ConstValue, &TChannel::SetConstValue)
        .Prop("Rounded", TypeInfoBoolean(), &TChannel::Rounded, &TChannel::SetRounded, 1)
        .Method<&TChannel::DoAutoScale>("DoAutoScale")
        .Method<&TChannel::DoAutoDec, double>("DoAutoDec")
        .Build())

TChannel::TChannel(TComponent *AOwner) : TComponent(AOwner) {
  FChangedList = new TChangedList(this);
  FBlocks = new TDynaArray(true);
  FPen = new TPen;
  FPen->OnChange.Bind<&TChannel::PenChanged>(this);
}

TChannel::~TChannel() {
  NoteEdit();
  Destroying();  // no notification but chgDestroy from here on
  // The listeners go first, while every field is still intact.
  delete FChangedList;
  FChangedList = nullptr;
  FPen->OnChange.Clear();
  delete FPen;
  FPen = nullptr;
  delete FData;
  FData = nullptr;
  delete FBlocks;
  FBlocks = nullptr;
}

// --- change control ----------------------------------------------------------

void TChannel::Changed(TChangedFlag Flag) {
  NoteEdit();
  if (Flag != chgValue) FModified = true;
  if (FUpdateCount > 0 || IsDestroying() || Flag == chgNone) return;
  SetAutoRange(FAutoRange);
  FChangedList->Notify(Flag);
  if (OnChange) OnChange(this, Flag);
}

void TChannel::EndUpdate(TChangedFlag Flag) {
  if (FUpdateCount > 0) --FUpdateCount;
  if (Flag == chgNone) return;
  if (FConstValue && Flag == chgAppend) return;
  Changed(Flag);
}

void TChannel::AdjustUpdateCount(int Delta) {
  FUpdateCount += Delta;
  if (FUpdateCount < 0) FUpdateCount = 0;
}

void TChannel::RegisterChangedEvent(TObject *Key, const TChangedEvent &Method) {
  if (FChangedList) FChangedList->Register(Key, Method);
}

void TChannel::PenChanged(TObject *) { Changed(chgFormat); }

// --- extent of the values -------------------------------------------------

void TChannel::ExtentAdd(double X) {
  TExtent &e = FExtent;
  if (e.Dirty || !std::isfinite(X)) return;
  if (!e.Any) {
    e.Any = true;
    e.Lo = e.Hi = X;
  } else {
    if (X < e.Lo) e.Lo = X;
    if (X > e.Hi) e.Hi = X;
  }
  if (X > 0) {
    if (!e.AnyPos) {
      e.AnyPos = true;
      e.LoPos = e.HiPos = X;
    } else {
      if (X < e.LoPos) e.LoPos = X;
      if (X > e.HiPos) e.HiPos = X;
    }
  }
}

void TChannel::ExtentRemove(double X) {
  TExtent &e = FExtent;
  if (e.Dirty || !std::isfinite(X)) return;
  // Only losing an extreme value can change the extent.
  if (e.Any && (X <= e.Lo || X >= e.Hi)) e.Dirty = true;
  if (X > 0 && e.AnyPos && (X <= e.LoPos || X >= e.HiPos)) e.Dirty = true;
}

const TChannel::TExtent &TChannel::CurrentExtent() {
  if (FExtent.Dirty) {
    FExtent = TExtent();
    for (int b = 0; b < BlockCount(); ++b) {
      auto *blk = static_cast<TValueBlock *>(FBlocks->Items(b));
      for (const TValueEntry &v : blk->Entries)
        if (v.Valid) ExtentAdd(v.Value);
    }
  }
  return FExtent;
}

// --- value table ---------------------------------------------------------------

bool TChannel::ReadValues(int First, int N, double *Values, uint64_t *Valid) const {
  // The values first, and whether all are valid; the flags only when not.
  bool all = true;
  for (int pass = 0; pass < 2; ++pass) {
    int i = 0;
    while (i < N) {
      int index = First + i;
      int b = index >= 0 ? index / TValueBlock::Size : -1;
      int run = index >= 0 ? std::min(N - i, TValueBlock::Size - index % TValueBlock::Size) : 1;
      if (b < 0 || b >= BlockCount()) {
        all = false;
        for (int k = 0; k < run; ++k) {
          Values[i + k] = 0;
          Valid[i + k] = 0;
        }
      } else {
        const TValueEntry *e = &static_cast<const TValueBlock *>(FBlocks->Items(b))->Entries[index % TValueBlock::Size];
        if (pass == 0) {
          bool valid = true;
          for (int k = 0; k < run; ++k) {
            valid &= e[k].Valid;
            Values[i + k] = e[k].Value;
          }
          all &= valid;
        } else {
          for (int k = 0; k < run; ++k) Valid[i + k] = e[k].Valid;
        }
      }
      i += run;
    }
    if (all) return true;
  }
  return false;
}

void TChannel::AppendBlock() {
  NoteEdit();
  FBlocks->Add(new TValueBlock);
}

void TChannel::SetValues(int Index, double X) {
  if (Index < 0 || Index == std::numeric_limits<int>::max()) RaiseListIndexError(Index);
  bool existed = Index < FCount;
  while (BlockCount() <= Index / TValueBlock::Size) {
    AppendBlock();
    existed = false;
  }
  TChangedFlag flag = chgValues;
  if (Index >= FCount) {
    FCount = Index + 1;
    flag = chgAppend;
  }
  TValueEntry *e = Slot(Index);
  if (existed && e->Valid) {
    double v = e->Value;
    if (std::fabs(v - X) < std::fabs(v) * 1e-10 + 1e-10) return;
  }
  if (e->Valid) ExtentRemove(e->Value);
  e->Valid = true;
  e->Value = X;
  ExtentAdd(X);
  Changed(flag);
}

void TChannel::SetValid(int Index, bool B) {
  TValueEntry *e = Slot(Index);
  if (!e) return;
  if (e->Valid) ExtentRemove(e->Value);
  e->Valid = B;
  e->Value = 0;
  if (B) ExtentAdd(0);
  Changed(chgValues);
}

void TChannel::InsertEmpty(int Index) {
  if (Index < 0) RaiseListIndexError(Index);
  if (Index >= FCount) return;
  if (FCount == std::numeric_limits<int>::max()) RaiseListIndexError(FCount);
  if (FCount == TValueBlock::Size * BlockCount()) AppendBlock();
  ++FCount;
  TValueEntry *top = Slot(FCount - 1);
  if (top->Valid) ExtentRemove(top->Value);
  for (int i = FCount - 1; i > Index; --i) *Slot(i) = *Slot(i - 1);
  *Slot(Index) = TValueEntry();
  Changed(chgValues);
}

void TChannel::Shift(int N) {
  if (N == 0) return;
  BeginUpdate();
  try {
    int64_t count = FCount;
    auto move = [this](int64_t from, int64_t to) {
      if (to > std::numeric_limits<int>::max() - 1) RaiseListIndexError(to);
      if (Valid(static_cast<int>(from)))
        SetValues(static_cast<int>(to), Values(static_cast<int>(from)));
      else
        SetValid(static_cast<int>(to), false);
    };
    if (N > 0) {
      for (int64_t i = count - 1; i >= 0; --i) move(i, i + N);
      int64_t clearTo = std::min<int64_t>(N, static_cast<int64_t>(BlockCount()) * TValueBlock::Size);
      for (int64_t i = 0; i < clearTo; ++i) SetValid(static_cast<int>(i), false);
    } else {
      int64_t m = -static_cast<int64_t>(N);
      for (int64_t i = m; i < count; ++i) move(i, i - m);
      for (int64_t i = std::max<int64_t>(count - m, 0); i < count; ++i) SetValid(static_cast<int>(i), false);
    }
  } catch (...) {
    EndUpdate(chgValues);
    throw;
  }
  EndUpdate(chgValues);
}

void TChannel::Spread(int K) {
  if (K <= 1) return;
  BeginUpdate();
  try {
    int n = FCount;
    if (n > 1) {
      int64_t newCount = static_cast<int64_t>(K) * (n - 1) + 1;
      if (newCount >= std::numeric_limits<int>::max()) RaiseListIndexError(newCount);
      while (static_cast<int64_t>(BlockCount()) * TValueBlock::Size < newCount) AppendBlock();
      // The value at b goes to K*b, from the top down so that nothing is
      // overwritten before it moved; everything between becomes empty.
      for (int b = n - 1; b >= 1; --b) {
        TValueEntry e = *Slot(b);
        *Slot(b) = TValueEntry();
        *Slot(K * b) = e;
      }
      for (int64_t j = 1; j < newCount; ++j)
        if (j % K != 0) *Slot(static_cast<int>(j)) = TValueEntry();
      FCount = static_cast<int>(newCount);
      FExtent.Dirty = true;
      Changed(chgValues);
    }
  } catch (...) {
    EndUpdate(chgValues);
    throw;
  }
  EndUpdate(chgValues);
}

void TChannel::Clear() {
  BeginUpdate();
  NoteEdit();
  FBlocks->Clear();
  Fdt = 0;
  FCount = 0;
  FExtent = TExtent();
  EndUpdate(chgValues);
}

AnsiString TChannel::CellText(int Index) const {
  if (FConstValue) return FHistory[0].Valid ? GetValueString(true, FHistory[0].Value).substr(0, 20) : AnsiString();
  const TValueEntry *e = Slot(Index);
  if (!e || !e->Valid) return AnsiString();
  return GetValueString(true, e->Value).substr(0, 20);
}

// --- current value -------------------------------------------------------------

void TChannel::ShiftHistory() {
  NoteEdit();
  for (int k = HistorySize - 1; k > 0; --k) FHistory[k] = FHistory[k - 1];
}

void TChannel::SetValue(double X) {
  TValueEntry old = FHistory[0];
  ShiftHistory();
  FHistory[0] = TValueEntry{true, X};
  if (FConstValue && !(old.Valid && old.Value == X))
    Changed(chgValues);
  else
    Changed(chgValue);
}

void TChannel::InvalidateValue() {
  ShiftHistory();
  FHistory[0].Valid = false;
  Changed(chgValue);
}

void TChannel::InvalidateHistory() {
  for (TValueEntry &e : FHistory) e.Valid = false;
  Changed(chgValue);
}

double TChannel::History(int K) const {
  if (K < 0 || K >= HistorySize || !FHistory[K].Valid) RaiseListIndexError(K);
  return FHistory[K].Value;
}

bool TChannel::HistoryValid(int K) const { return K >= 0 && K < HistorySize && FHistory[K].Valid; }

void TChannel::SetOverload(bool B) {
  if (B == FOverload) return;
  FOverload = B;
  Changed(chgValue);
}

// --- display -----------------------------------------------------------------

void TChannel::SetMin(double X) {
  if (std::isnan(X)) return;
  X = std::clamp(X, -kRangeLimit, kRangeLimit);
  if (X == FMin) return;
  FMin = X;
  if (FAutoScale) DoAutoScale();
  DoAutoDec(FAutoDec);
  Changed(chgFormat);
}

void TChannel::SetMax(double X) {
  if (std::isnan(X)) return;
  X = std::clamp(X, -kRangeLimit, kRangeLimit);
  if (X == FMax) return;
  FMax = X;
  if (FAutoScale) DoAutoScale();
  DoAutoDec(FAutoDec);
  Changed(chgFormat);
}

double TChannel::RangeWidth() const { return std::fabs(FMax - FMin); }

void TChannel::SetScale(double X) {
  if (!std::isfinite(X)) return;
  X = std::fabs(X);
  if (X == 0 || X == FScale) return;
  FScale = X;
  Changed(chgFormat);
}

void TChannel::SetDec(int N) {
  N = std::clamp(N, 0, 9);
  if (N == FDec) return;
  FDec = N;
  Changed(chgFormat);
}

void TChannel::SetTimeScaleKeepingScale(TTimeScale T) {
  if (T == FTimeScale || T > tscHour) return;
  FTimeScale = T;
  switch (T) {
  case tscMilliSec: FTimeFactor = 0.001; break;
  case tscMin: FTimeFactor = 60; break;
  case tscHour: FTimeFactor = 3600; break;
  default: FTimeFactor = 1; break;
  }
}

void TChannel::SetTimeScale(TTimeScale T) {
  if (T == FTimeScale || T > tscHour) return;
  SetTimeScaleKeepingScale(T);
  SetScale(FScale * 100);
  Changed(chgFormat);
}

void TChannel::SetLogScale(bool B) {
  if (B == FLogScale) return;
  FLogScale = B;
  if (B) {
    FAutoScale = true;
    DoAutoScale();
  }
  Changed(chgFormat);
}

void TChannel::SetAutoScale(bool B) {
  if (B == FAutoScale) return;
  FAutoScale = B;
  if (B) DoAutoScale();
}

void TChannel::SetAutoDec(double X) {
  if (!(X >= 0) || !std::isfinite(X) || X == FAutoDec) return;
  FAutoDec = X;
  DoAutoDec(X);
}

void TChannel::DoAutoScale() {
  double f = FTimeFactor;
  SetScale(NiceStep(FMin / f, FMax / f, std::fabs(FMax - FMin) / f) * f);
}

void TChannel::DoAutoDec(double N) {
  if (N == 0) return;
  int dec = 0;
  try {
    double a = std::fabs((FMax - FMin) / N);
    if (a > 0) dec = static_cast<int>(-Round(std::log10(a) - 0.3));
  } catch (const Exception &) {
    dec = 0;
  }
  SetDec(dec);
}

void TChannel::SetAutoRange(bool Value) {
  FAutoRange = Value;
  if (!Value && !OnOutOfRange) return;
  if (IsDestroying() || !FBlocks) return;
  const TExtent &e = CurrentExtent();
  double lo, hi;
  if (!FLogScale) {
    if (!e.Any) return;
    lo = std::min(0.0, e.Lo);
    hi = std::max(0.0, e.Hi);
  } else {
    if (!e.AnyPos) return;
    lo = std::log10(std::min(1.0, e.LoPos));
    hi = std::log10(std::max(1.0, e.HiPos));
  }
  double newMin = lo * 1.05 - 1e-4;
  double newMax = hi * 1.05 + 1e-4;
  bool outOfRange = FMin > newMin || FMax < newMax;
  if (FAutoRange) {
    SetMin(newMin);
    SetMax(newMax);
  }
  if (outOfRange && OnOutOfRange) OnOutOfRange(this, newMin, newMax);
}

void TChannel::SetSymbol(const AnsiString &S) {
  if (S == FSymbol) return;
  FSymbol = S;
  Changed(chgSymbol);
}

void TChannel::SetUnits(const AnsiString &S) {
  if (S == FUnits) return;
  if (FAutoUnitFactor && FCount > 0) {
    double f = UnitConversionFactor(FUnits, S);
    if (f != 1) {
      BeginUpdate();
      for (int b = 0; b < BlockCount(); ++b)
        for (TValueEntry &v : static_cast<TValueBlock *>(FBlocks->Items(b))->Entries)
          if (v.Valid) v.Value *= f;
      FExtent.Dirty = true;
      EndUpdate(chgNone);
    }
  }
  FUnits = S;
  Changed(chgSymbol);
}

AnsiString TChannel::SymbolUnit() const {
  AnsiString s = FSymbol;
  if (!FUnits.empty()) {
    if (!FSymbol.empty()) s += ' ';
    s += "/ ";
    s += FUnits[0] == '*' ? FUnits.substr(1) : FUnits;
  }
  return s;
}

void TChannel::SetPen(TPen *P) {
  if (P) FPen->Assign(P);
}

void TChannel::SetData(TObject *D) {
  if (D == FData) return;
  delete FData;
  FData = D;
}

// --- texts -------------------------------------------------------------------

AnsiString TChannel::GetValueString(bool Full, double X) const { return GetValueString(Full, X, FDec); }

AnsiString TChannel::GetValueString(bool Full, double X, int Dec) const {
  if (FTimeScale == tscNone || FTimeScale == tscMilliSec) {
    double x = X;
    int dec = Dec;
    if (FTimeScale == tscMilliSec) {
      x = X * 1000;
      dec = Dec - 3;
    }
    if (Full) return FormatFixed(dec, FRounded, x);
    if (std::fabs(x) < 1e-10) return "0";
    AnsiString s = FormatGeneral(x, 10, FormatSettings().DecimalSeparator);
    return s == "-0" ? AnsiString("0") : s;
  }
  // Whole seconds; the sign stands before the whole text.
  int64_t s = (std::fabs(X) <= 2e9) ? Round(X) : 0;
  int64_t a = s < 0 ? -s : s;
  AnsiString t = X < 0 ? "-" : "";
  if (FTimeScale == tscMin) {
    t += IntToStr(a / 60);
    if (Full) t += ":" + TwoDigits(a % 60);
  } else {
    int64_t h = a / 3600;
    if (h > 23) {
      t += IntToStr(h / 24) + "+" + TwoDigits(h % 24);
    } else {
      t += IntToStr(h);
    }
    t += ":" + TwoDigits((a / 60) % 60);
    if (Full) t += ":" + TwoDigits(a % 60);
  }
  if (!Full && t == "-0") return "0";
  return t;
}

double TChannel::GetStringValue(const AnsiString &S) const {
  switch (FTimeScale) {
  case tscNone: return StrToFloatDot(S);
  case tscMilliSec: return StrToFloatDot(S) * 0.001;
  default: break;
  }
  AnsiString t = S;
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.erase(0, 1);
  double v;
  if (FTimeScale == tscMin) {
    size_t p = t.find(':');
    if (p == AnsiString::npos)
      v = TimePart(S, t) * 60;
    else
      v = TimePart(S, t.substr(0, p)) * 60 + TimePart(S, t.substr(p + 1));
  } else {
    double d = 0;
    size_t p = t.find('+');
    if (p != AnsiString::npos) {
      d = TimePart(S, t.substr(0, p));
      t = t.substr(p + 1);
    }
    std::vector<AnsiString> parts;
    size_t start = 0;
    for (;;) {
      size_t q = t.find(':', start);
      parts.push_back(t.substr(start, q == AnsiString::npos ? AnsiString::npos : q - start));
      if (q == AnsiString::npos) break;
      start = q + 1;
    }
    if (parts.size() > 3) throw EConvertError("'" + S + "' is not a valid time value");
    static const double unit[3] = {3600, 60, 1};
    v = d * 86400;
    for (size_t i = 0; i < parts.size(); ++i) v += TimePart(S, parts[i]) * unit[i];
  }
  return neg ? -v : v;
}

AnsiString TChannel::GetValueUnitString(double X) const { return GetValueUnitString(X, FDec); }

AnsiString TChannel::GetValueUnitString(double X, int Dec) const {
  return GetValueString(true, X, Dec) + UnitSuffix(FUnits);
}

AnsiString TChannel::GetSymbolValueUnitString(double X) const { return GetSymbolValueUnitString(X, FDec); }

AnsiString TChannel::GetSymbolValueUnitString(double X, int Dec) const {
  AnsiString s;
  if (!FSymbol.empty()) {
    s = FSymbol + " = ";
    if (X >= 0) s += ' ';
  }
  return s + GetValueUnitString(X, Dec);
}

// --- copying -------------------------------------------------------------------

void TChannel::AssignProperties(TPersistent *Source) {
  auto *s = dynamic_cast<TChannel *>(Source);
  if (!s || s == this) return;
  SetTabularEdit(s->FTabularEdit);
  SetAutoRange(s->FAutoRange);
  SetAutoScale(s->FAutoScale);
  SetAutoDec(s->FAutoDec);
  SetMin(s->FMin);
  SetMax(s->FMax);
  SetScale(s->FScale);
  SetDec(s->FDec);
  // The time scale alone; the interactive setter would also scale Scale.
  if (s->FTimeScale != FTimeScale) {
    SetTimeScaleKeepingScale(s->FTimeScale);
    Changed(chgFormat);
  }
  SetLogScale(s->FLogScale);
  SetScale(s->FScale);
  SetQuantity(s->FQuantity);
  SetSymbol(s->FSymbol);
  SetUnits(s->FUnits);
}

void TChannel::Assign(TPersistent *Source) {
  if (auto *s = dynamic_cast<TChannel *>(Source)) {
    if (s == this) return;
    AssignProperties(s);
    std::copy(std::begin(s->FHistory), std::end(s->FHistory), std::begin(FHistory));
    NoteEdit();
    FPen->Assign(s->FPen);
    return;
  }
  TComponent::Assign(Source);
}

// --- channel text record ---------------------------------------------------------

void TChannel::WriteToFile(TTextFile &F) {
  F.WriteLine(FQuantity);
  F.WriteLine(FSymbol);
  F.WriteLine(FUnits);
  AnsiString l;
  auto real = [&l](double x) {
    AppendFloatDot(l, x);
    l += ' ';
  };
  auto integer = [&l](int64_t v) {
    l += IntToStr(v);
    l += ' ';
  };
  real(FMin);
  real(FMax);
  real(FScale);
  real(Fdt);
  integer(FDec);
  integer(FAutoRange);
  integer(FTimeScale);
  integer(FAutoScale);
  real(FAutoDec);
  integer(FAutoUnitFactor);
  integer(FTabularEdit);
  integer(FLogScale);
  integer(FConstValue);
  real(FHistory[0].Value);
  integer(FHistory[0].Valid);
  l += FRounded ? '1' : '0';
  F.WriteLine(l);
}

void TChannel::ReadFromFile(TTextFile &F) {
  FLogScale = false;
  FConstValue = false;
  FRounded = true;
  // Defaults of group 1 when the record holds none.
  double gMin = 0, gMax = 1, gScale = 0.5, gdt = 0, gAutoDec = 0, gValue = 0;
  int gDec = 1, gTimeScale = 0;
  bool gAutoRange = false, gAutoScale = false, gAutoUnitFactor = false, gTabularEdit = true,
       gLogScale = false, gConstValue = false, gValueValid = false, gRounded = true;
  bool read2 = false, read3 = false, read4 = false, read5 = false, read6 = false;
  bool scaleRead = false;

  bool textOk = !F.Eof();
  FQuantity = F.ReadLine();
  textOk = textOk && !F.Eof();
  FSymbol = F.ReadLine();
  textOk = textOk && !F.Eof();
  FUnits = F.ReadLine();
  textOk = textOk && !F.Eof();

  if (textOk) {
    // The number line is read as one line: a short or damaged line never
    // takes numbers from the next record.
    std::vector<std::string_view> tok = SplitBlanks(F.ReadLineView());
    size_t ti = 0;
    bool fail = false;
    auto real = [&](double &dst, bool special) {
      if (ti >= tok.size()) {
        fail = true;
        return false;
      }
      double v;
      bool ok = ParseRecordReal(tok[ti++], v, special);
      dst = ok ? v : 0;
      if (!ok) fail = true;
      return ok;
    };
    auto integer = [&](int &dst, int lo, int hi) {
      if (ti >= tok.size()) {
        fail = true;
        return;
      }
      int v;
      bool ok = ParseRecordInt(tok[ti++], v) && v >= lo && v <= hi;
      dst = ok ? v : 0;
      if (!ok) fail = true;
    };
    auto boolean = [&](bool &dst) {
      int v = dst;
      integer(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      dst = v != 0;
    };
    // A group follows only when the one before was read whole and more of
    // the line is left.
    auto next = [&]() { return !fail && ti < tok.size(); };

    real(gMin, false);
    real(gMax, false);
    scaleRead = real(gScale, false);
    real(gdt, true);
    integer(gDec, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    boolean(gAutoRange);
    integer(gTimeScale, tscNone, tscHour);
    if (next()) {
      boolean(gAutoScale);
      real(gAutoDec, false);
      read2 = !fail;
    }
    if (read2 && next()) {
      boolean(gAutoUnitFactor);
      boolean(gTabularEdit);
      read3 = !fail;
    }
    if (read3 && next()) {
      boolean(gLogScale);
      read4 = !fail;
    }
    if (read4 && next()) {
      boolean(gConstValue);
      real(gValue, true);
      boolean(gValueValid);
      read5 = !fail;
    }
    if (read5 && next()) {
      boolean(gRounded);
      read6 = !fail;
    }
  }

  SetMin(gMin);
  SetMax(gMax);
  SetScale(gScale);
  Fdt = gdt;
  SetDec(gDec);
  SetAutoRange(gAutoRange);
  if (static_cast<TTimeScale>(gTimeScale) != FTimeScale) {
    // The stored Scale already belongs to this time scale.
    SetTimeScaleKeepingScale(static_cast<TTimeScale>(gTimeScale));
    Changed(chgFormat);
  }
  if (read2) {
    SetAutoScale(gAutoScale);
    SetAutoDec(gAutoDec);
  }
  if (read3) {
    FAutoUnitFactor = gAutoUnitFactor;
    FTabularEdit = gTabularEdit;
  }
  if (read4) FLogScale = gLogScale;
  if (read5) {
    FConstValue = gConstValue;
    FHistory[0] = TValueEntry{gValueValid, gValue};
    NoteEdit();
  }
  if (read6) FRounded = gRounded;
  if (scaleRead) SetScale(gScale);
  if (!FConstValue) InvalidateHistory();
}

double ChannelRangeValue(const TChannel *C, double V) { return C->LogScale() ? std::pow(10.0, V) : V; }
