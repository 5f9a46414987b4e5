// Shared by the parser's compiler and evaluator: the tokens and nodes of the
// language, the function and operator tables and the instruction codes.
#pragma once

#include "Parser.h"

#include <cmath>
#include <cstring>

// Operators: 1..14 as written, 0 the application of a function.
enum : int {
  opApply = 0, opPow, opMul, opDiv, opAdd, opSub, opEq, opNe, opGe, opGt, opLe, opLt, opAnd, opOr, opSeries,
  OperatorCount
};

// Functions 1..37 (0 has no name).
enum : int {
  fnNone = 0, fnNew, fnDelta, fnLast, fnNext, fnSynth, fnNot, fnSin, fnCos, fnTan, fnArcSin, fnArcCos,
  fnArcTan, fnRSin, fnRCos, fnRTan, fnRArcSin, fnRArcCos, fnRArcTan, fnSqr, fnExp, fnLn, fnLog, fnInt,
  fnFrac, fnAbs, fnSgn, fnOdd, fnEven, fnShift, fnRamp, fnSquare, fnSaw, fnRandom, fnSec, fnMin, fnDay,
  fnDefined,
  FunctionCount
};

extern const char *const ParserOperatorNames[OperatorCount];
extern const int ParserOperatorPriority[OperatorCount];
extern const char *const ParserFunctionNames[FunctionCount];

// Keyword operands of a channel token.
constexpr int kwTime = -1, kwDate = -2, kwOld = -3;

struct TParser::TToken {
  enum TKind : uint8_t { Literal, Channel, NodeRef, Operator, Function, Open, Close };
  TKind Kind = Literal;
  int Sign = 1;
  int Index = 0;  // channel position or keyword, node, operator or function number
  double Number = 0;
};

struct TParser::TNode {
  TToken Left, Right;
  int Op = opApply;
};

// Instruction codes: the operators, then the functions (applied to the
// right operand, the left one being the function's sign), then a few
// shapes prepared at compile time.
enum : uint16_t {
  icAdd, icSub, icMul, icDiv, icPow, icEq, icNe, icGe, icGt, icLe, icLt, icAnd, icOr,
  icSeriesFirst,  // l*sin(2 pi u) + r*sin(4 pi u)
  icSeriesNext,   // l + r*sin(Arg * 2 pi u)
  icPowConst,     // l ^ Arg, |l| bounds Lo/Hi of the exponent test prepared
  icFunction      // + function number
};

namespace parser_detail {

inline double Flip(double X, int Sign) { return Sign < 0 ? -X : X; }

inline bool Finite(double X) { return std::fabs(X) <= 1.7976931348623157e308; }

// The value of a function that needs no neighbouring row; False for a
// domain error. U is the SYNTH variable.
bool ApplyFunction(int Fn, double X, double U, double &Y);

// l ^ r with the language's domain rules.
bool Power(double L, double R, double &Y);

// One operator instruction on its two operand cells (signs not yet
// applied); U is the SYNTH variable. The short cuts of AND, OR and "*"
// give a valid result whatever the right operand holds.
template <uint16_t Code>
inline TParser::TCell BinaryOp(const TParser::TInstr &I, TParser::TCell L, TParser::TCell R, double U) {
  double l = Flip(L.Value, I.LSign), r = Flip(R.Value, I.RSign);
  bool valid = L.Valid & R.Valid;
  double y = 0;
  if constexpr (Code == icAdd) {
    y = l + r;
  } else if constexpr (Code == icSub) {
    y = l - r;
  } else if constexpr (Code == icMul) {
    if (L.Valid && l == 0) return {0, true};
    y = l * r;
    valid &= std::fabs(l) <= 1e100 && std::fabs(r) <= 1e100;
  } else if constexpr (Code == icDiv) {
    valid &= std::fabs(r) >= 1e-100;
    y = valid ? l / r : 0;
  } else if constexpr (Code == icPow) {
    valid = valid && Power(l, r, y);
  } else if constexpr (Code == icPowConst) {
    // The exponent is a constant: its bounds on |l| were prepared.
    if (!L.Valid) return {0, false};
    double a = std::fabs(l);
    if (l == 0) return {0, I.Arg > 0};
    if (l < 0 && I.Arg != std::floor(I.Arg)) return {0, false};
    if (a <= I.Lo || a >= I.Hi) return {0, (a <= I.Lo) == (I.Arg > 0)};
    if (I.Arg == 2) {
      y = l * l;
    } else if (I.Arg == 3) {
      y = l * l * l;
    } else {
      y = std::pow(a, I.Arg);
      if (l < 0 && std::fmod(I.Arg, 2) != 0) y = -y;
    }
  } else if constexpr (Code == icEq) {
    y = l == r;
  } else if constexpr (Code == icNe) {
    y = l != r;
  } else if constexpr (Code == icGe) {
    y = l >= r;
  } else if constexpr (Code == icGt) {
    y = l > r;
  } else if constexpr (Code == icLe) {
    y = l <= r;
  } else if constexpr (Code == icLt) {
    y = l < r;
  } else if constexpr (Code == icAnd) {
    if (L.Valid && l == 0) return {0, true};
    y = l != 0 && r != 0;
  } else if constexpr (Code == icOr) {
    if (L.Valid && l == 1) return {1, true};
    y = l != 0 || r != 0;
  } else if constexpr (Code == icSeriesFirst) {
    y = l * std::sin(2 * M_PI * U) + r * std::sin(4 * M_PI * U);
  } else if constexpr (Code == icSeriesNext) {
    y = l + r * std::sin(I.Arg * 2 * M_PI * U);
  } else {
    return {0, false};
  }
  return {y, valid && Finite(y)};
}

// Calls Body.template operator()<Code>() for the operator code C.
template <class F> inline void DispatchBinary(uint16_t C, F &&Body) {
  switch (C) {
#define RIZU_PARSER_CASE(c) \
  case c: Body.template operator()<c>(); break;
    RIZU_PARSER_CASE(icAdd) RIZU_PARSER_CASE(icSub) RIZU_PARSER_CASE(icMul) RIZU_PARSER_CASE(icDiv)
    RIZU_PARSER_CASE(icPow) RIZU_PARSER_CASE(icPowConst) RIZU_PARSER_CASE(icEq) RIZU_PARSER_CASE(icNe)
    RIZU_PARSER_CASE(icGe) RIZU_PARSER_CASE(icGt) RIZU_PARSER_CASE(icLe) RIZU_PARSER_CASE(icLt)
    RIZU_PARSER_CASE(icAnd) RIZU_PARSER_CASE(icOr) RIZU_PARSER_CASE(icSeriesFirst)
    RIZU_PARSER_CASE(icSeriesNext)
#undef RIZU_PARSER_CASE
  default: break;
  }
}

inline TParser::TCell ExecBinary(const TParser::TInstr &I, TParser::TCell L, TParser::TCell R, double U = 0) {
  TParser::TCell out{0, false};
  DispatchBinary(I.Code, [&]<uint16_t C>() { out = BinaryOp<C>(I, L, R, U); });
  return out;
}

}  // namespace parser_detail
