// The parser's evaluation: the functions and operators, the row loop over
// the prepared program, the recalculation of the output channel and the
// handling of a bound input control.
#include "ParserInternal.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

namespace {

constexpr double Degree = M_PI / 180;

std::mt19937 &RandomGenerator() {
  static std::mt19937 generator(5489u);
  return generator;
}

double CurrentTimeOfDay() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int centi = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000 / 10);
  return TimeToSeconds(tm.tm_hour, tm.tm_min, tm.tm_sec, centi);
}

double CurrentDayNumber() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateToDays(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

double Int(double X) { return std::floor(X); }
// x - INT(x), in [0, 1) also for negative x.
double PositiveFrac(double X) { return X - std::floor(X); }

bool ArcSin(double X, double Quarter, double &Y) {
  if (std::fabs(X) > 1) return false;
  if (X == 1) Y = Quarter;
  else if (X == -1) Y = -Quarter;
  else Y = std::atan(X / std::sqrt(1 - X * X)) * (Quarter / (M_PI / 2));
  return true;
}

bool Tan(double X, double &Y) {
  double c = std::cos(X);
  if (std::fabs(c) < 1e-100) return false;
  Y = std::sin(X) / c;
  return true;
}

}  // namespace

void ParserInit() { RandomGenerator().seed(std::random_device{}()); }

namespace {
// RANDOM starts from another seed in every run of the program.
const bool ParserInitialised = (ParserInit(), true);
}  // namespace

namespace parser_detail {

bool Power(double L, double R, double &Y) {
  if (L == 0) {
    if (!(R > 0)) return false;
    Y = 0;
    return true;
  }
  bool negative = false;
  if (L < 0) {
    if (R != std::floor(R)) return false;
    negative = std::fmod(R, 2) != 0;
  }
  // |l|^r = e^(r ln|l|), which must stay within e^-200 .. e^200 (below it
  // counts as 0, above it as an overflow).
  double y = std::pow(std::fabs(L), R);
  if (!(y < 7.225973768125749e86)) return false;  // e^200; a NaN fails too
  if (y <= 1.3838965267367376e-87) y = 0;           // e^-200
  Y = negative ? -y : y;
  return true;
}

// The functions, inlined where the function is known at compile time.
[[gnu::always_inline]] inline bool Function(int Fn, double X, double U, double &Y) {
  switch (Fn) {
  case fnNew: case fnDelta: case fnLast: case fnNext: Y = X; return true;
  case fnSynth: Y = X * std::sin(2 * M_PI * U); return true;
  case fnNot: Y = X == 0; return true;
  case fnSin: Y = std::sin(X * Degree); return true;
  case fnCos: Y = std::cos(X * Degree); return true;
  case fnTan: return Tan(X * Degree, Y);
  case fnArcSin: return ArcSin(X, 90, Y);
  case fnArcCos: if (!ArcSin(X, 90, Y)) return false; Y = 90 - Y; return true;
  case fnArcTan: Y = std::atan(X) / Degree; return true;
  case fnRSin: Y = std::sin(X); return true;
  case fnRCos: Y = std::cos(X); return true;
  case fnRTan: return Tan(X, Y);
  case fnRArcSin: return ArcSin(X, M_PI / 2, Y);
  case fnRArcCos: if (!ArcSin(X, M_PI / 2, Y)) return false; Y = M_PI / 2 - Y; return true;
  case fnRArcTan: Y = std::atan(X); return true;
  case fnSqr: if (X < 0) return false; Y = std::sqrt(X); return true;
  case fnExp: if (std::fabs(X) > 200) return false; Y = std::exp(X); return true;
  case fnLn: if (X <= 0) return false; Y = std::log(X); return true;
  case fnLog: if (X <= 0) return false; Y = std::log10(X); return true;
  case fnInt: case fnSec: Y = Int(X); return true;
  case fnFrac: case fnRamp: Y = PositiveFrac(X); return true;
  case fnAbs: Y = std::fabs(X); return true;
  case fnSgn: Y = X > 0 ? 1 : X < 0 ? -1 : 0; return true;
  case fnOdd: case fnEven: {
    if (!Finite(X)) return false;
    bool odd = std::fmod(std::nearbyint(X), 2) != 0;  // halves to the even neighbour
    Y = odd == (Fn == fnOdd);
    return true;
  }
  case fnShift: Y = X <= 0 ? 0 : X < 1 ? X : 1; return true;
  case fnSquare: Y = PositiveFrac(X) < 0.5; return true;
  case fnSaw: { double f = PositiveFrac(X); Y = f < 0.5 ? 2 * f : 1 - 2 * PositiveFrac(X - 0.5); return true; }
  case fnRandom: {
    std::uniform_int_distribution<int> d(0, 9999);
    Y = d(RandomGenerator()) * X * 1e-4;
    return true;
  }
  case fnMin: Y = Int(X / 60) * 60; return true;
  case fnDay: Y = Int(PositiveFrac(X / 7) * 7 + 1.0000001); return true;
  case fnDefined: Y = 1; return true;
  default: return false;
  }
}

bool ApplyFunction(int Fn, double X, double U, double &Y) { return Function(Fn, X, U, Y); }

// Calls Body.template operator()<Fn>() for the function number F (the
// functions a block of rows can compute).
template <class B> inline void DispatchFunction(int F, B &&Body) {
  [&]<int... Fn>(std::integer_sequence<int, Fn...>) {
    ((F == Fn ? (Body.template operator()<Fn>(), 0) : 0), ...);
  }(std::make_integer_sequence<int, FunctionCount>());
}

}  // namespace parser_detail

using namespace parser_detail;

// ===========================================================================
// Evaluation
// ===========================================================================

// The operands that depend on the row: the used channels, time, date and old.
void TParser::LoadSlots(int Row, TCell *Slots) {
  const int n = FUsedCount;
  for (int k = 0; k < n; ++k) {
    TChannel *ch = FUsed->Items(k);
    TCell &s = Slots[k];
    if (!ch) {
      s = TCell{0, false};
    } else if (ch->ConstValue()) {
      s = TCell{ch->Value(), ch->ValueValid()};
    } else if (Row < 0) {
      int h = -Row - 1;
      s.Valid = ch->HistoryValid(h);
      s.Value = s.Valid ? ch->History(h) : 0;
    } else if (Row == FFallbackRow && !ch->Valid(Row)) {
      s = TCell{ch->Value(), ch->ValueValid()};
    } else {
      s.Valid = ch->TryValue(Row, s.Value);
    }
  }
  if (FUsesTime) Slots[n] = TCell{CurrentTimeOfDay(), true};
  if (FUsesDate) Slots[n + 1] = TCell{CurrentDayNumber(), true};
  if (FUsesOld) {
    double x = 0;
    if (FOutput) {
      if (Row < 0) {
        if (FOutput->HistoryValid(-Row - 1)) x = FOutput->History(-Row - 1);
      } else if (Row == FOldRow) {
        x = FOutput->Value();
      } else {
        FOutput->TryValue(Row, x);
      }
    }
    Slots[n + 2] = TCell{x, true};
  }
}

// One pass over the program at Row; at Depth 1 it is the inner evaluation
// of a row function and ends at the node StopNode with that function's
// argument.
bool TParser::Run(int Row, int StopNode, double &Result, int Depth) {
  TCell *cells = FCells[Depth].data();
  LoadSlots(Row, cells + FSlotBase);
  const double u = FUsedCount > 0 && FUsed->Items(0) ? FUsed->Items(0)->Value() : 0;
  for (const TInstr &in : FProgram) {
    TCell &out = cells[in.Dest];
    if (in.Code < icFunction) {
      out = ExecBinary(in, cells[in.L], cells[in.R], u);
      continue;
    }
    const int fn = in.Code - icFunction;
    const TCell arg = cells[in.R];
    double c = Flip(arg.Value, in.RSign);
    bool e = arg.Valid;
    switch (fn) {
    case fnNew:
    case fnDelta:
    case fnLast:
    case fnNext: {
      if (Depth > 0) {
        if (in.Dest == StopNode) {
          Result = c;
          return e;
        }
        if (fn == fnNew || fn == fnDelta) c = 0;
      } else {
        double p = 0;
        switch (fn) {
        case fnNew:
          if (e) c = Row != 0 && Run(Row - 1, in.Dest, p, 1) ? (c != p ? 1 : 0) : 1;
          break;
        case fnDelta:
          if (e && Row != 0 && Run(Row - 1, in.Dest, p, 1)) c -= p;
          break;
        case fnLast:
          e = Row != 0 && Run(Row - 1, in.Dest, c, 1);
          break;
        default:
          e = Row != -1 && Run(Row + 1, in.Dest, c, 1);
          break;
        }
      }
      out = TCell{Flip(c, in.LSign), e && Finite(c)};
      break;
    }
    case fnDefined:
      out = TCell{Flip(e ? 1.0 : 0.0, in.LSign), true};
      break;
    case fnSynth:
      // Applied to a series (Arg 1) the series stands as it is.
      if (in.Arg == 0) c *= std::sin(2 * M_PI * u);
      out = TCell{Flip(c, in.LSign), e && Finite(c)};
      break;
    default: {
      double y = 0;
      bool ok = e && ApplyFunction(fn, c, u, y) && Finite(y);
      out = TCell{Flip(y, in.LSign), ok};
      break;
    }
    }
  }
  const TCell &last = cells[FNodes.size() - 1];
  Result = last.Value;
  return last.Valid;
}

// ===========================================================================
// Blocks of rows
// ===========================================================================

namespace {

// One operator over a block of rows. The common operators are written
// without branches, so that the loop runs over the rows at full speed; the
// others take the row-by-row routine.
template <uint16_t C>
void BlockBinary(const TParser::TInstr &I, int N, const double *__restrict LV, const uint64_t *__restrict LK,
                 const double *__restrict RV, const uint64_t *__restrict RK, double *__restrict OV,
                 uint64_t *__restrict OK) {
  const double ls = I.LSign, rs = I.RSign;
  constexpr double most = 1.7976931348623157e308;
  if constexpr (C == icAdd || C == icSub) {
    for (int i = 0; i < N; ++i) {
      double y = C == icAdd ? ls * LV[i] + rs * RV[i] : ls * LV[i] - rs * RV[i];
      OV[i] = y;
      OK[i] = LK[i] & RK[i] & (std::fabs(y) <= most);
    }
  } else if constexpr (C == icMul) {
    for (int i = 0; i < N; ++i) {
      double l = ls * LV[i], r = rs * RV[i], y = l * r;
      uint64_t zero = LK[i] & (l == 0);
      // Factors up to 1e100 cannot overflow.
      uint64_t good = LK[i] & RK[i] & (std::fabs(l) <= 1e100) & (std::fabs(r) <= 1e100);
      OV[i] = zero ? 0.0 : y;
      OK[i] = zero | good;
    }
  } else if constexpr (C == icDiv) {
    for (int i = 0; i < N; ++i) {
      double l = ls * LV[i], r = rs * RV[i];
      uint64_t good = LK[i] & RK[i] & (std::fabs(r) >= 1e-100);
      double y = l / (good ? r : 1.0);
      good &= std::fabs(y) <= most;
      OV[i] = good ? y : 0.0;
      OK[i] = good;
    }
  } else if constexpr (C == icGt || C == icGe || C == icLt || C == icLe || C == icEq || C == icNe) {
    for (int i = 0; i < N; ++i) {
      double l = ls * LV[i], r = rs * RV[i];
      bool y = C == icGt ? l > r : C == icGe ? l >= r : C == icLt ? l < r : C == icLe ? l <= r : C == icEq ? l == r : l != r;
      OV[i] = y;
      OK[i] = LK[i] & RK[i];
    }
  } else {
    if constexpr (C == icPowConst) {
      if (I.Arg == 2 || I.Arg == 3) {
        // Squares and cubes: tiny results are 0, huge ones invalid.
        const bool cube = I.Arg == 3;
        for (int i = 0; i < N; ++i) {
          double l = ls * LV[i], a = std::fabs(l), y = cube ? l * l * l : l * l;
          OV[i] = a <= I.Lo ? 0.0 : y;
          OK[i] = LK[i] & (a < I.Hi);
        }
        return;
      }
    }
    for (int i = 0; i < N; ++i) {
      TParser::TCell o = BinaryOp<C>(I, TParser::TCell{LV[i], LK[i] != 0}, TParser::TCell{RV[i], RK[i] != 0}, 0);
      OV[i] = o.Value;
      OK[i] = o.Valid;
    }
  }
}

// The same where every operand of the block is valid: only the values,
// and a test over the whole block whether every result is valid too. False
// when some result is not, or the operator has no such form.
// Tests on the bit patterns of doubles, written with 64-bit integer
// arithmetic alone so that the loops using them are vectorised: each sets
// bit 63 where the test fails (a NaN fails every test).
inline uint64_t Bits(double X) {
  uint64_t b;
  std::memcpy(&b, &X, sizeof b);
  return b;
}
constexpr uint64_t AbsBits = 0x7fffffffffffffffull;
// Infinite or NaN: the exponent field all ones.
inline uint64_t NotFinite(double X) { return (Bits(X) & 0x7ff0000000000000ull) + 0x0010000000000000ull; }
// |X| > Limit (of a positive finite Limit given as its bits).
inline uint64_t Above(double X, uint64_t Limit) { return Limit - (Bits(X) & AbsBits); }
// |X| < Limit.
inline uint64_t Below(double X, uint64_t Limit) { return (Bits(X) & AbsBits) - Limit; }

template <uint16_t C>
bool BlockValues(const TParser::TInstr &I, int N, const double *__restrict LV, const double *__restrict RV,
                 double *__restrict OV) {
  const double ls = I.LSign, rs = I.RSign;
  uint64_t bad = 0;
  if constexpr (C == icAdd || C == icSub) {
    for (int i = 0; i < N; ++i) {
      double y = C == icAdd ? ls * LV[i] + rs * RV[i] : ls * LV[i] - rs * RV[i];
      OV[i] = y;
      bad |= NotFinite(y);
    }
  } else if constexpr (C == icMul) {
    // Factors up to 1e100 cannot overflow.
    const uint64_t most = Bits(1e100);
    for (int i = 0; i < N; ++i) {
      double l = ls * LV[i], r = rs * RV[i];
      OV[i] = l * r + 0.0;  // a zero factor gives 0, not -0
      bad |= Above(l, most) | Above(r, most);
    }
  } else if constexpr (C == icDiv) {
    const uint64_t least = Bits(1e-100);
    for (int i = 0; i < N; ++i) {
      double y = (ls * LV[i]) / (rs * RV[i]);
      OV[i] = y;
      bad |= Below(RV[i], least) | NotFinite(y);
    }
  } else if constexpr (C == icGt || C == icGe || C == icLt || C == icLe || C == icEq || C == icNe) {
    for (int i = 0; i < N; ++i) {
      double l = ls * LV[i], r = rs * RV[i];
      OV[i] = C == icGt ? l > r : C == icGe ? l >= r : C == icLt ? l < r : C == icLe ? l <= r : C == icEq ? l == r : l != r;
    }
  } else if constexpr (C == icPowConst) {
    const double lo = I.Lo;
    const uint64_t hi = Bits(I.Hi);
    if (I.Arg == 2 || I.Arg == 3) {
      const bool cube = I.Arg == 3;
      for (int i = 0; i < N; ++i) {
        double l = ls * LV[i], y = cube ? l * l * l : l * l;
        OV[i] = std::fabs(l) <= lo ? 0.0 : y;
        bad |= ~Below(l, hi);  // |l| >= Hi
      }
    } else {
      // Other exponents here only for bases inside the bounds and above 0.
      const uint64_t lob = Bits(lo);
      for (int i = 0; i < N; ++i) {
        double l = ls * LV[i];
        OV[i] = std::pow(l, I.Arg);
        bad |= Bits(l) | ~Below(l, hi) | ~Above(l, lob);  // the sign bit, |l| >= Hi, |l| <= Lo
      }
    }
  } else if constexpr (C == icPow) {
    // Bases above 0 whose power lies within e^-200 .. e^200.
    const uint64_t least = Bits(1.3838965267367376e-87), most = Bits(7.225973768125749e86);
    for (int i = 0; i < N; ++i) {
      double l = ls * LV[i], r = rs * RV[i], y = std::pow(l, r);
      OV[i] = y;
      bad |= Bits(l) | ~Above(l, 0) | ~Above(y, least) | ~Below(y, most);
    }
  } else {
    return false;
  }
  return (bad >> 63) == 0;
}

}  // namespace

void TParser::PrepareBlock() {
  FSlotChannels.clear();
  for (int k = 0; k < FUsed->Count(); ++k) FSlotChannels.push_back(FUsed->Items(k));
  FBlockCount = 0;
  FLastRow = -2;
  FBlockPause = 0;
  const size_t cells = FCells[0].size();
  FBlockable = !FUsesTime && !FUsesDate && !FUsesOld && !FHasRowFunctions && !FConstantResult && cells <= 512;
  for (const TInstr &in : FProgram)
    if (in.Code == icSeriesFirst || in.Code == icSeriesNext || in.Code == int(icFunction) + int(fnSynth) ||
        in.Code == int(icFunction) + int(fnRandom))
      FBlockable = false;
  for (TChannel *ch : FSlotChannels)
    if (!ch) FBlockable = false;
  if (!FBlockable) {
    FBlockValues.clear();
    FBlockValid.clear();
    return;
  }
  FBlockRows = 64;
  const size_t r = static_cast<size_t>(FBlockRows);
  FBlockValues.assign(cells * r, 0);
  FBlockValid.assign(cells * r, 0);
  FAllValid.assign(cells, 0);
  FLazyValid.assign(cells, 0);
  for (size_t c = static_cast<size_t>(FConstBase); c < cells; ++c) FAllValid[c] = FCells[0][c].Valid;
  FBlockResult = FBlockValues.data() + (FNodes.size() - 1) * r;
  FBlockResultValid = FBlockValid.data() + (FNodes.size() - 1) * r;
  for (size_t c = static_cast<size_t>(FConstBase); c < cells; ++c)
    for (size_t i = 0; i < r; ++i) {
      FBlockValues[c * r + i] = FCells[0][c].Value;
      FBlockValid[c * r + i] = FCells[0][c].Valid;
    }
}

// Rows First .. First + FBlockRows - 1, each instruction over all of them.
void TParser::FillBlock(int First) {
  const int n = FBlockRows;
  const size_t r = static_cast<size_t>(n);
  double *values = FBlockValues.data();
  uint64_t *valid = FBlockValid.data();
  uint8_t *all = FAllValid.data(), *lazy = FLazyValid.data();
  // A cell whose rows are all valid may leave its flags unwritten until an
  // operand that needs them reads them.
  auto flags = [&](int32_t c) {
    uint64_t *k = valid + static_cast<size_t>(c) * r;
    if (lazy[c]) {
      for (int i = 0; i < n; ++i) k[i] = 1;
      lazy[c] = 0;
    }
    return k;
  };
  auto allOf = [n](const uint64_t *k) {
    uint64_t a = 1;
    for (int i = 0; i < n; ++i) a &= k[i];
    return static_cast<uint8_t>(a);
  };
  for (size_t k = 0; k < FSlotChannels.size(); ++k) {
    TChannel *ch = FSlotChannels[k];
    const size_t c = static_cast<size_t>(FSlotBase) + k;
    double *v = values + c * r;
    uint64_t *ok = valid + c * r;
    if (ch->ConstValue()) {
      for (int i = 0; i < n; ++i) {
        v[i] = ch->Value();
        ok[i] = ch->ValueValid();
      }
      all[c] = allOf(ok);
      lazy[c] = 0;
    } else {
      // Every row valid: the flags are written when an operand needs them.
      all[c] = lazy[c] = ch->ReadValues(First, n, v, ok);
    }
  }
  FBlockEdits = SlotEdits();
  FBlockAllEdits = TChannel::AllEdits();
  for (const TInstr &in : FProgram) {
    const double *rv = values + static_cast<size_t>(in.R) * r;
    double *ov = values + static_cast<size_t>(in.Dest) * r;
    uint64_t *ok = valid + static_cast<size_t>(in.Dest) * r;
    if (in.Code < icFunction) {
      const double *lv = values + static_cast<size_t>(in.L) * r;
      bool done = false;
      if (all[in.L] && all[in.R])
        DispatchBinary(in.Code, [&]<uint16_t C>() { done = BlockValues<C>(in, n, lv, rv, ov); });
      if (done) {
        all[in.Dest] = lazy[in.Dest] = 1;
        continue;
      }
      const uint64_t *lk = flags(in.L), *rk = flags(in.R);
      DispatchBinary(in.Code, [&]<uint16_t C>() { BlockBinary<C>(in, n, lv, lk, rv, rk, ov, ok); });
      all[in.Dest] = allOf(ok);
      lazy[in.Dest] = 0;
      continue;
    }
    const int fn = in.Code - icFunction;
    if (all[in.R] && fn != fnDefined) {
      // Every argument valid: the values alone, and one flag for a result
      // that is not.
      uint64_t bad = 0;
      const double ls = in.LSign, rs = in.RSign;
      DispatchFunction(fn, [&]<int F>() {
        // Locals, so that the calls of the loop do not make them reloaded.
        const double *__restrict x = rv;
        double *__restrict out = ov;
        const double xs = rs, ys = ls;
        uint64_t b = 0;
        if constexpr (F == fnSqr) {
          // A negative argument gives a NaN here, which the test finds.
          for (int i = 0; i < n; ++i) {
            double y = std::sqrt(xs * x[i]);
            b |= NotFinite(y);
            out[i] = ys * y;
          }
        } else {
          for (int i = 0; i < n; ++i) {
            double y = 0;
            b |= Function(F, xs * x[i], 0, y) ? NotFinite(y) : ~0ull;
            out[i] = ys * y;
          }
        }
        bad = b;
      });
      if ((bad >> 63) == 0) {
        all[in.Dest] = lazy[in.Dest] = 1;
        continue;
      }
    }
    const uint64_t *rk = flags(in.R);
    lazy[in.Dest] = 0;
    if (fn == fnDefined) {
      for (int i = 0; i < n; ++i) {
        ov[i] = Flip(rk[i] ? 1.0 : 0.0, in.LSign);
        ok[i] = 1;
      }
      all[in.Dest] = 1;
      continue;
    }
    DispatchFunction(fn, [&]<int F>() {
      for (int i = 0; i < n; ++i) {
        double y = 0;
        bool e = rk[i] && Function(F, Flip(rv[i], in.RSign), 0, y) && Finite(y);
        ov[i] = Flip(y, in.LSign);
        ok[i] = e;
      }
    });
    all[in.Dest] = allOf(ok);
  }
  flags(static_cast<int32_t>(FNodes.size()) - 1);
  FBlockFirst = First;
  FBlockCount = n;
}

bool TParser::EvaluateRow(int Row, double &Result) {
  Result = 0;
  if (FErrorPos != 0 || FNodes.empty() || FUsed->Count() != FUsedCount) return false;
  if (FConstantResult) {
    Result = FConstantValue.Value;
    return FConstantValue.Valid;
  }
  if (FBlockable && Row >= 0 && Row != FFallbackRow) {
    const int i = Row - FBlockFirst;
    const bool inBlock = i >= 0 && i < FBlockCount;
    const bool sequential = Row == FLastRow + 1;
    FLastRow = Row;
    if (inBlock && SlotEdits() == FBlockEdits) {
      // Other channels changed, not these.
      FBlockAllEdits = TChannel::AllEdits();
      Result = FBlockResult[i];
      return FBlockResultValid[i] != 0;
    }
    if (inBlock) FBlockPause = FBlockRows;  // the channels change while rows are read
    if (FBlockPause > 0) {
      --FBlockPause;
    } else if (sequential) {
      FillBlock(Row);
      Result = FBlockResult[0];
      return FBlockResultValid[0] != 0;
    }
  }
  return Run(Row, -1, Result, 0);
}

double TParser::Value() {
  double x;
  if (!Evaluate(-1, x)) throw EParserError("Value not valid");
  return x;
}

double TParser::ValueAt(int Row) {
  FOldRow = FFallbackRow = Row;
  double x;
  bool ok = Evaluate(Row, x);
  FOldRow = FFallbackRow = -1;
  if (!ok) throw EParserError("Value not valid");
  return x;
}

// ===========================================================================
// Recalculation
// ===========================================================================

void TParser::Recalculate(TObject *Sender, TChangedFlag Flag) { Refill(Sender, Flag, true); }

void TParser::Refill(TObject *Sender, TChangedFlag Flag, bool Recompile) {
  if (FInRecalc) return;
  FInRecalc = true;
  TChangedFlag done = Flag;
  auto lastRow = [this] {
    int n = FAvailable->MaxCount() - 1;
    for (int k = 0; k < FUsed->Count(); ++k)
      if (FUsed->Items(k) && !FUsed->Items(k)->ConstValue()) return FUsed->MaxCount() - 1;
    return n;
  };
  // Computes rows First..Last into the output; True when a row that held a
  // valid entry now holds another value or none.
  auto rows = [this](int First, int Last) {
    bool changed = false;
    for (int j = First; j <= Last; ++j) {
      FOldRow = j;
      double x, before = 0;
      bool had = FOutput->TryValue(j, before);
      if (Evaluate(j, x)) {
        FOutput->SetValue(x);
        FOutput->SetValues(j, FOutput->Value());
        if (had && before != x) changed = true;
      } else {
        FOutput->InvalidateValue();
        if (had) {
          FOutput->SetValid(j, false);
          changed = true;
        }
      }
    }
    FOldRow = -1;
    return changed;
  };
  if (Flag == chgFormat || Flag == chgSymbol || Flag == chgValues) {
    if (Flag != chgValues && Recompile) Compile();
    if (FOutput) {
      FOutput->BeginUpdate();
      FOutput->Clear();
      int n = lastRow();
      if (FErrorPos == 0) {
        FOutput->SetValue(0);
        rows(0, n);
      }
      FOutput->EndUpdate(chgValues);
      done = chgValues;
    }
  } else if (Flag == chgAppend && FOutput) {
    FOutput->BeginUpdate();
    int n = lastRow();
    int first = FOutput->Count();
    for (int k = 0; k < FUsed->Count(); ++k) {
      TChannel *ch = FUsed->Items(k);
      if (ch && !ch->ConstValue()) first = std::min(first, ch->Count() - 1);
    }
    // A row that looks one row ahead depends on the row appended after it.
    if (FUsesNext) --first;
    first = std::max(first, 0);
    bool changed = false;
    if (FErrorPos == 0) {
      // The previous result is the one of the last valid row before First,
      // as a full recalculation leaves it there.
      double prev = 0;
      for (int j = std::min(first, FOutput->Count()) - 1; j >= 0; --j)
        if (FOutput->TryValue(j, prev)) break;
      FOutput->SetValue(prev);
      changed = rows(first, n);
    }
    done = changed ? chgValues : chgAppend;
    FOutput->EndUpdate(done);
  }
  FInRecalc = false;
  if (OnUsedChannelsChanged) OnUsedChannelsChanged(Sender, done);
}

void TParser::AvailableChanged(TObject *, TChangedFlag Flag) {
  if (Flag != chgFormat && Flag != chgSymbol) return;
  if (FErrorPos == 0 && FUsed->Count() == FUsedCount) {
    bool all = true;
    for (int k = 0; k < FUsed->Count() && all; ++k) all = FAvailable->IndexOf(FUsed->Items(k)) >= 0;
    if (all) return;
  }
  Recalculate(this, chgFormat);
}

// ===========================================================================
// The bound control
// ===========================================================================

void TParser::SetControl(std::unique_ptr<TParserControl> Control) {
  if (FControl) {
    ApplyControlText();
    FControl->Release();
  }
  FControl = std::move(Control);
  FEdited = false;
}

void TParser::ControlChange() { FEdited = true; }

void TParser::ApplyControlText() {
  if (!FControl) return;
  AnsiString text = FControl->Text();
  // Writing the control's text below reports a change of its own.
  const bool edited = FEdited;
  if (edited || FErrorPos >= 1) {
    try {
      SetFormula(text);
    } catch (const EParserError &) {
      if (static_cast<int>(text.size()) < FErrorPos) {
        text += "...";
        FControl->SetText(text);
      }
    }
  }
  if (edited && FErrorPos >= 1) {
    int start = std::min(FErrorPos - 1, static_cast<int>(text.size()));
    FControl->Select(start, static_cast<int>(text.size()) - start);
    FControl->Beep();
  }
  if (OnEdited && edited && FErrorPos == 0) OnEdited(this);
  FEdited = false;
}
