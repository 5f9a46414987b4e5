// The parser's compiler: scanning the formula, building the node list of the
// language by operator precedence, and preparing the flat program.
#include "MathText.h"
#include "ParserInternal.h"

#include <ctime>

const char *const ParserOperatorNames[OperatorCount] = {"",   "^",  "*",  "/", "+", "-",   "=",  "<>",
                                                        ">=", ">",  "<=", "<", "AND", "OR", ":"};
const int ParserOperatorPriority[OperatorCount] = {-1, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 4, 5, 6};
const char *const ParserFunctionNames[FunctionCount] = {
    "",       "NEW",    "DELTA",   "LAST",    "NEXT",    "SYNTH", "NOT", "SIN",  "COS",   "TAN",
    "ARCSIN", "ARCCOS", "ARCTAN",  "RSIN",    "RCOS",    "RTAN",  "RARCSIN", "RARCCOS", "RARCTAN",
    "SQR",    "EXP",    "LN",      "LOG",     "INT",     "FRAC",  "ABS", "SGN",  "ODD",   "EVEN",
    "SHIFT",  "RAMP",   "SQUARE",  "SAW",     "RANDOM",  "SEC",   "MIN", "DAY",  "DEFINED"};

double TimeToSeconds(int H, int M, int S, int C) { return H * 3600.0 + M * 60.0 + S + C * 0.01; }

double DateToDays(int Day, int Month, int Year) {
  static const int days[11] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
  double n = Year * 365.0 + static_cast<double>((Year - 1901) / 4) - 693865.0;
  for (int m = 1; m < Month && m <= 11; ++m) n += days[m - 1] + (m == 2 && Year % 4 == 0 ? 1 : 0);
  return n + Day;
}

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

// Digits at the 0-based P: their value (capped, so that a long run cannot
// overflow) and their count.
int ReadDigits(const AnsiString &T, size_t &P, int &Value) {
  int n = 0;
  Value = 0;
  while (P < T.size() && IsDigit(T[P])) {
    if (Value < 100000) Value = Value * 10 + (T[P] - '0');
    ++P;
    ++n;
  }
  return n;
}

// h:m, h:m:s or h:m:s.f at P; the length read, 0 when there is none.
size_t ScanTime(const AnsiString &T, size_t P, double &X) {
  size_t q = P;
  int part[3] = {0, 0, 0};
  int parts = 0;
  int v;
  if (!ReadDigits(T, q, v)) return 0;
  part[parts++] = v;
  while (parts < 3 && q < T.size() && T[q] == ':') {
    size_t r = q + 1;
    if (!ReadDigits(T, r, v)) break;
    part[parts++] = v;
    q = r;
  }
  if (parts < 2) return 0;
  int hundredths = 0;
  if (parts == 3 && q < T.size() && T[q] == '.') {
    ++q;
    size_t r = q;
    int digits = ReadDigits(T, r, v);
    if (digits == 1) v *= 10;
    if (digits > 0) hundredths = v;
    q = r;
  }
  if (part[0] > 23 || part[1] > 59 || part[2] > 59 || hundredths > 99) return 0;
  X = TimeToSeconds(part[0], part[1], part[2], hundredths);
  return q - P;
}

int CurrentYear() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

// d.m. or d.m.y at P; the length read, 0 when there is none.
size_t ScanDate(const AnsiString &T, size_t P, double &X) {
  size_t q = P;
  int d, m, y;
  if (!ReadDigits(T, q, d) || q >= T.size() || T[q] != '.') return 0;
  ++q;
  if (!ReadDigits(T, q, m) || q >= T.size() || T[q] != '.') return 0;
  ++q;
  if (!ReadDigits(T, q, y)) y = CurrentYear();
  else {
    if (y < 30) y += 2000;
    if (y < 100) y += 1900;
  }
  if (y <= 1900 || y >= 2100 || m < 1 || m > 12 || d < 1) return 0;
  int most = 31;
  if (m == 4 || m == 6 || m == 9 || m == 11) most = 30;
  if (m == 2) most = y % 4 == 0 ? 29 : 28;
  if (d > most) return 0;
  X = DateToDays(d, m, y);
  return q - P;
}

// Digits with at most one '.'; the length read, 0 when there is none.
size_t ScanNumber(const AnsiString &T, size_t P, double &X) {
  size_t q = P;
  bool point = false;
  while (q < T.size() && (IsDigit(T[q]) || (T[q] == '.' && !point))) {
    if (T[q] == '.') point = true;
    ++q;
  }
  if (q == P) return 0;
  double v;
  if (!TryStrToFloatDot(std::string_view(T).substr(P, q - P), v)) return 0;
  X = v;
  return q - P;
}

bool MatchesNoCase(const AnsiString &T, size_t P, const char *Name) {
  size_t n = std::strlen(Name);
  if (P + n > T.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(T[P + i]) != Name[i]) return false;
  return true;
}

bool Matches(const AnsiString &T, size_t P, const AnsiString &Name) {
  return !Name.empty() && T.compare(P, Name.size(), Name) == 0;
}

}  // namespace

// ===========================================================================
// Scanning
// ===========================================================================

// The length of the channel or keyword at the 0-based P, 0 when there is
// none; Channel is its position in AvailableChannels or a keyword.
int TParser::ScanChannel(const AnsiString &T, int P, int &Channel) const {
  size_t best = 0;
  auto candidate = [&](const AnsiString &name, int id) {
    if (name.size() > best && Matches(T, static_cast<size_t>(P), name)) {
      best = name.size();
      Channel = id;
    }
  };
  if (FAllowTimeDateOld) {
    candidate("time", kwTime);
    candidate("date", kwDate);
    if (FOutput) candidate("old", kwOld);
  }
  for (int i = 0; i < FAvailable->Count(); ++i) {
    TChannel *ch = FAvailable->Items(i);
    if (!ch) continue;
    AnsiString s = ch->Symbol();
    AnsiString sub = RemoveSubscriptMarks(s);
    candidate(s, i);
    candidate(sub, i);
    candidate(RemoveSuperscriptMarks(sub), i);
  }
  if (best == 0) return 0;
  size_t end = static_cast<size_t>(P) + best;
  if (end < T.size() && IsLetter(T[end])) return 0;
  return static_cast<int>(best);
}

int TParser::UsedIndex(TChannel *Ch) {
  int i = FUsed->IndexOf(Ch);
  if (i >= 0) return i;
  FUsed->Add(Ch);
  return FUsed->Count() - 1;
}

// Scans T into Tokens (ending in the closing bracket of the whole formula);
// False with FErrorPos set at the first fault.
bool TParser::Scan(const AnsiString &T, std::vector<TToken> &Tokens) {
  size_t p = 0;
  bool operand = true;
  int depth = 0;
  bool list = false;
  int listDepth = 0;
  auto fail = [&](size_t at, const char *message) {
    FErrorPos = static_cast<int>(at) + 1;
    FErrorMessage = message;
    return false;
  };
  const char *syntax = "Syntax error in formula";
  while (p < T.size()) {
    char c = T[p];
    if (c == ' ') {
      ++p;
      continue;
    }
    if (operand) {
      TToken tok;
      if (c == '+' || c == '-') {
        tok.Sign = c == '-' ? -1 : 1;
        ++p;
        if (p >= T.size()) break;
      }
      double x;
      size_t n;
      int ch;
      if (!list && (n = static_cast<size_t>(ScanChannel(T, static_cast<int>(p), ch))) > 0) {
        tok.Kind = TToken::Channel;
        tok.Index = ch < 0 ? ch : UsedIndex(FAvailable->Items(ch));
        p += n;
        operand = false;
      } else if (!list && ((n = ScanTime(T, p, x)) > 0 || (n = ScanDate(T, p, x)) > 0)) {
        tok.Kind = TToken::Literal;
        tok.Number = x;
        p += n;
        operand = false;
      } else if ((n = ScanNumber(T, p, x)) > 0) {
        tok.Kind = TToken::Literal;
        tok.Number = x;
        p += n;
        operand = false;
      } else if (T[p] == '(') {
        if (depth >= MaxFormulaNesting) return fail(p, "Formula nested too deeply");
        tok.Kind = TToken::Open;
        ++depth;
        ++p;
      } else {
        int fn = fnNone;
        if (!list)
          for (int f = 1; f < FunctionCount; ++f) {
            if (f == fnSynth && FAvailable->Count() == 0) continue;
            if (MatchesNoCase(T, p, ParserFunctionNames[f])) {
              fn = f;
              break;
            }
          }
        if (fn == fnNone) return fail(p, syntax);
        tok.Kind = TToken::Function;
        tok.Index = fn;
        p += std::strlen(ParserFunctionNames[fn]);
        if (fn == fnSynth) {
          if (FUsed->Count() == 0 && FAvailable->Items(0)) FUsed->Add(FAvailable->Items(0));
          list = true;
          listDepth = depth;
        }
      }
      Tokens.push_back(tok);
      continue;
    }
    int op = 0;
    for (int o = 1; o < OperatorCount; ++o)
      if (MatchesNoCase(T, p, ParserOperatorNames[o])) {
        op = o;
        break;
      }
    if (op == opSeries && !(list && depth == listDepth + 1)) op = 0;
    if (op) {
      TToken tok;
      tok.Kind = TToken::Operator;
      tok.Index = op;
      Tokens.push_back(tok);
      p += std::strlen(ParserOperatorNames[op]);
      operand = true;
    } else if (c == ')' && depth > 0) {
      TToken tok;
      tok.Kind = TToken::Close;
      Tokens.push_back(tok);
      --depth;
      ++p;
      if (list && depth == listDepth) list = false;
    } else {
      return fail(p, syntax);
    }
  }
  if (depth != 0 || operand) return fail(T.size(), syntax);
  TToken close;
  close.Kind = TToken::Close;
  Tokens.push_back(close);
  return true;
}

// ===========================================================================
// Nodes
// ===========================================================================

// Operator precedence over the tokens, one level per bracket, without
// recursion. Every level ends in a node of its own; a bracket becomes a
// reference to its level's last node carrying the bracket's sign.
void TParser::BuildNodes(std::vector<TToken> &Tokens) {
  struct TLevel {
    std::vector<TToken> Operands, Operators;
    int Sign = 1;
  };
  std::vector<TLevel> levels(1);
  auto reduce = [this](TLevel &lv) {
    TToken right = lv.Operands.back();
    lv.Operands.pop_back();
    TToken left = lv.Operands.back();
    lv.Operands.pop_back();
    int op = lv.Operators.back().Index;
    lv.Operators.pop_back();
    TToken ref;
    ref.Kind = TToken::NodeRef;
    ref.Index = static_cast<int>(FNodes.size());
    if (op == opPow) {
      ref.Sign = left.Sign;
      left.Sign = 1;
    }
    FNodes.push_back(TNode{left, right, op});
    lv.Operands.push_back(ref);
  };
  for (const TToken &tok : Tokens) {
    TLevel &lv = levels.back();
    switch (tok.Kind) {
    case TToken::Literal:
    case TToken::Channel:
    case TToken::NodeRef:
      lv.Operands.push_back(tok);
      break;
    case TToken::Operator:
      while (!lv.Operators.empty() &&
             ParserOperatorPriority[tok.Index] >= ParserOperatorPriority[lv.Operators.back().Index])
        reduce(lv);
      lv.Operators.push_back(tok);
      break;
    case TToken::Function: {
      TToken apply;
      apply.Kind = TToken::Operator;
      apply.Index = opApply;
      lv.Operators.push_back(apply);
      lv.Operands.push_back(tok);
      break;
    }
    case TToken::Open: {
      TLevel inner;
      inner.Sign = tok.Sign;
      levels.push_back(std::move(inner));
      break;
    }
    case TToken::Close: {
      int reduced = 0;
      while (!lv.Operators.empty()) {
        reduce(lv);
        ++reduced;
      }
      if (reduced == 0 || lv.Operands.back().Sign == -1) {
        TToken plus;
        plus.Kind = TToken::Operator;
        plus.Index = opAdd;
        lv.Operators.push_back(plus);
        lv.Operands.push_back(TToken{});
        reduce(lv);
      }
      int sign = lv.Sign;
      levels.pop_back();
      if (!levels.empty()) {
        TToken ref;
        ref.Kind = TToken::NodeRef;
        ref.Index = static_cast<int>(FNodes.size()) - 1;
        ref.Sign = sign;
        levels.back().Operands.push_back(ref);
      }
      break;
    }
    }
  }
}

// ===========================================================================
// The flat program
// ===========================================================================

// Resolves the operands into cells, folds what is constant and chooses the
// instruction shapes.
void TParser::Prepare() {
  using namespace parser_detail;
  const int n = static_cast<int>(FNodes.size());
  FSlotBase = n;
  FConstBase = n + FUsed->Count() + 3;
  std::vector<TCell> consts;
  std::vector<int> harmonic(static_cast<size_t>(n), 0);
  std::vector<int> folded(static_cast<size_t>(n), -1);  // constant cell of a folded node
  auto constant = [&](double v, bool valid) {
    consts.push_back(TCell{v, valid});
    return FConstBase + static_cast<int>(consts.size()) - 1;
  };
  auto cellOf = [&](const TToken &t, int &sign, bool &isConst) {
    isConst = false;
    sign = t.Sign;
    switch (t.Kind) {
    case TToken::Literal:
      isConst = true;
      sign = 1;
      return constant(Flip(t.Number, t.Sign), true);
    case TToken::Channel:
      if (t.Index == kwTime) FUsesTime = true;
      if (t.Index == kwDate) FUsesDate = true;
      if (t.Index == kwOld) FUsesOld = true;
      return FSlotBase + (t.Index >= 0 ? t.Index : FUsed->Count() - 1 - t.Index);
    default: {  // node reference
      int j = folded[static_cast<size_t>(t.Index)];
      if (j < 0) return t.Index;
      isConst = true;
      sign = 1;
      const TCell &c = consts[static_cast<size_t>(j - FConstBase)];
      return constant(Flip(c.Value, t.Sign), c.Valid);
    }
    }
  };
  FProgram.clear();
  for (int i = 0; i < n; ++i) {
    const TNode &nd = FNodes[static_cast<size_t>(i)];
    TInstr in{};
    in.Dest = i;
    int rs, ls = 1;
    bool rc, lc = false;
    in.R = cellOf(nd.Right, rs, rc);
    in.RSign = static_cast<int8_t>(rs);
    if (nd.Op == opApply) {
      int fn = nd.Left.Index;
      in.LSign = static_cast<int8_t>(nd.Left.Sign);
      in.Code = static_cast<uint16_t>(icFunction + fn);
      if (fn == fnSynth && nd.Right.Kind == TToken::NodeRef &&
          harmonic[static_cast<size_t>(nd.Right.Index)] > 0)
        in.Arg = 1;  // applied to a series: the series as it stands
      if (fn == fnNew || fn == fnDelta || fn == fnLast || fn == fnNext) FHasRowFunctions = true;
      if (fn == fnNext) FUsesNext = true;
      bool foldable = rc && fn != fnNew && fn != fnDelta && fn != fnLast && fn != fnNext &&
                      fn != fnSynth && fn != fnRandom;
      if (foldable) {
        const TCell &c = consts[static_cast<size_t>(in.R - FConstBase)];
        TCell out{0, false};
        if (fn == fnDefined) out = TCell{Flip(c.Valid ? 1.0 : 0.0, in.LSign), true};
        else if (c.Valid) {
          double y;
          if (ApplyFunction(fn, c.Value, 0, y) && Finite(y)) out = TCell{Flip(y, in.LSign), true};
        }
        folded[static_cast<size_t>(i)] = constant(out.Value, out.Valid);
        continue;
      }
      FProgram.push_back(in);
      continue;
    }
    in.L = cellOf(nd.Left, ls, lc);
    in.LSign = static_cast<int8_t>(ls);
    static const uint16_t codes[OperatorCount] = {0,     icPow, icMul, icDiv, icAdd, icSub, icEq, icNe,
                                                  icGe,  icGt,  icLe,  icLt,  icAnd, icOr,  icSeriesFirst};
    in.Code = codes[nd.Op];
    if (nd.Op == opSeries) {
      // The harmonic of each term is known here: the series grows from the
      // left, each ":" adding the next one. Every SYNTH thus counts its own.
      int prev = nd.Left.Kind == TToken::NodeRef ? harmonic[static_cast<size_t>(nd.Left.Index)] : 0;
      if (prev > 0) {
        in.Code = icSeriesNext;
        harmonic[static_cast<size_t>(i)] = prev + 1;
        in.Arg = prev + 1;
      } else {
        harmonic[static_cast<size_t>(i)] = 2;
      }
      FProgram.push_back(in);
      continue;
    }
    if (nd.Op == opPow && rc) {
      const TCell &c = consts[static_cast<size_t>(in.R - FConstBase)];
      if (c.Valid) {
        in.Code = icPowConst;
        in.Arg = c.Value;
        // |r ln|l|| >= 200 exactly where |l| lies outside (Lo, Hi).
        double a = std::fabs(c.Value);
        in.Lo = a > 0 ? std::exp(-200 / a) : 0;
        in.Hi = a > 0 ? std::exp(200 / a) : HUGE_VAL;
      }
    }
    if (lc && rc) {
      TCell l = consts[static_cast<size_t>(in.L - FConstBase)];
      TCell r = consts[static_cast<size_t>(in.R - FConstBase)];
      TCell out = ExecBinary(in, l, r);
      folded[static_cast<size_t>(i)] = constant(out.Value, out.Valid);
      continue;
    }
    FProgram.push_back(in);
  }
  FConstantResult = n > 0 && folded[static_cast<size_t>(n - 1)] >= 0;
  if (FConstantResult) FConstantValue = consts[static_cast<size_t>(folded[static_cast<size_t>(n - 1)] - FConstBase)];
  FUsedCount = FUsed->Count();
  for (auto &cells : FCells) {
    cells.assign(static_cast<size_t>(FConstBase) + consts.size(), TCell{0, false});
    std::copy(consts.begin(), consts.end(), cells.begin() + FConstBase);
  }
  PrepareBlock();
}

// ===========================================================================
// Compile
// ===========================================================================

void TParser::ClearProgram() {
  FNodes.clear();
  FProgram.clear();
  FBlockable = false;
  FBlockCount = 0;
  FLastRow = -2;
  FUsesTime = FUsesDate = FUsesOld = FUsesNext = FHasRowFunctions = FConstantResult = false;
  FUsedCount = -1;
}

bool TParser::Compile() {
  AnsiString t = FFormula;
  size_t semicolon = t.find(';');
  if (semicolon != AnsiString::npos) t.resize(semicolon);
  for (char &c : t)
    if (c == ',') c = '.';
  FErrorPos = t.empty() ? 1 : 0;
  FErrorMessage = t.empty() ? "Syntax error in formula" : "";
  ClearProgram();
  DetachUsed();
  FUsed->Clear();
  if (FErrorPos == 0) {
    if (t.size() > static_cast<size_t>(MaxFormulaLength)) {
      FErrorPos = MaxFormulaLength + 1;
      FErrorMessage = "Formula too long";
    } else {
      std::vector<TToken> tokens;
      if (Scan(t, tokens)) {
        BuildNodes(tokens);
        Prepare();
      }
    }
  }
  if (FErrorPos != 0) ClearProgram();
  AttachUsed();
  return FErrorPos == 0;
}
