// Number, unit and tick-step formatting: the texts that the system shows and
// stores for numbers, tick steps and decimals, unit algebra, the locale-free
// real format of every text file, and the channel palette.
//
// User-facing texts (FormatFixed, FormatSignificant, FormatValueUnit,
// FormatNameValueUnit) use FormatSettings().DecimalSeparator; files use
// FloatToStrDot, StrToFloatDot and ReadFloatToken, which never look at it.
#pragma once

#include "GraphicsObjects.h"  // TColor and the colour names of the palette
#include "SysUtils.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

class TTextFile;

inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

// --- steps and decimals ----------------------------------------------------

// The power of ten at or below |X| (a hair below a power counts as it);
// 0 for X = 0. Raises EInvalidOp for a non-finite X.
double DecadeFloor(double X);
// The tick step for the range A..B starting from Step, signed like B - A.
// A step that has to shrink becomes 1*10^k or 5*10^k.
double NiceStep(double A, double B, double Step);
// Round(log10(X) - 0.5); EInvalidOp unless X > 0 and finite.
int RoundLog10(double X);
// Decimals 0..6 that suit an uncertainty or resolution X (6 for 0).
int DecimalsFor(double X);

// --- number texts (user interface separator) ------------------------------

// Fixed-point text with Dec decimals (Dec < 0 rounds to tens, hundreds...);
// Rounded False cuts the digits instead of rounding them. At most 10
// significant digits; 10^10 and more come out in exponent notation.
AnsiString FormatFixed(int Dec, bool Rounded, double X);
// About Digits significant digits, trailing zeros of the fraction removed.
AnsiString FormatSignificant(int Digits, bool Rounded, double X);
// Value, blank, unit ("2.5 /s" for the unit 1/s; no blank without a unit).
AnsiString FormatValueUnit(int Dec, const AnsiString &Units, double X);
// Name = value unit: the form of every evaluation result line.
AnsiString FormatNameValueUnit(const AnsiString &Name, int Dec, const AnsiString &Units, double X);
// What follows a value for its unit: "" for none, else a blank and the unit,
// a unit that begins with "1/" written without its "1".
AnsiString UnitSuffix(const AnsiString &Units);
// General format with Precision significant digits and the
// given separator: exponent notation below 0.00001 in magnitude and when
// more than Precision digits stand before the separator; "NAN", "INF", "-INF".
AnsiString FormatGeneral(double X, int Precision, char Separator);

// --- unit algebra ----------------------------------------------------------

AnsiString SimplifyUnits(const AnsiString &U);
// One splitting step: U begins with "*" or "/"; the operator is deleted,
// "*" and the factor up to the next operator go to Collector, U keeps the rest.
void MoveUnitFactor(AnsiString &U, AnsiString &Collector);
AnsiString MultiplyUnits(const AnsiString &A, const AnsiString &B);
AnsiString DivideUnits(const AnsiString &A, const AnsiString &B);
// The SI prefixes G M k m µ(B5) n p; False (Factor untouched) for others.
bool PrefixFactor(char C, double &Factor);
// The factor that turns values in OldUnits into NewUnits (mA -> A: 0.001);
// 1 when no prefix conversion applies.
double UnitConversionFactor(const AnsiString &OldUnits, const AnsiString &NewUnits);

// --- locale-free reals of the files ---------------------------------------

// Optional sign, digits with at most one '.' or ',', optional exponent;
// blanks around are allowed. Raises EConvertError for anything else
// (including "NAN", "INF", hex forms, the empty text and overflow).
double StrToFloatDot(const AnsiString &S);
bool TryStrToFloatDot(std::string_view S, double &X);
// Reads the plain form of a number at P ("-12.5", "1.5E-7": an optional '-',
// digits with at most one '.', an optional exponent) and moves P past it.
// False (P and X untouched) when P does not start with one or its value is
// out of range. Where the number is followed by the end of its text, it is
// what TryStrToFloatDot gives for that text.
inline bool ReadPlainFloatDot(const char *&P, const char *End, double &X) {
  // from_chars reads exactly this syntax when the text starts with a digit
  // or a point after an optional '-' (no '+', blank, comma, "inf", "nan").
  const char *q = P < End && *P == '-' ? P + 1 : P;
  if (q >= End || !((*q >= '0' && *q <= '9') || *q == '.')) return false;
  double v;
  auto r = std::from_chars(P, End, v);
  if (r.ec != std::errc()) return false;
  X = v;
  P = r.ptr;
  return true;
}
// Reads a token that starts with FirstChar (already read) up to TAB, LF,
// CR, Ctrl-Z or blank (consumed) and converts it with StrToFloatDot.
double ReadFloatToken(char FirstChar, TTextFile &F);
// General format, 10 significant digits, '.' as separator.
AnsiString FloatToStrDot(double X);
// Appends FloatToStrDot(X) to Out without an intermediate text.
void AppendFloatDot(AnsiString &Out, double X);
// S without leading blanks and TABs.
AnsiString TrimLeadingBlanks(const AnsiString &S);

// --- palette ---------------------------------------------------------------

// The series colours: black, red, blue, purple, teal, navy, fuchsia, maroon.
extern const TColor ChannelPalette[8];
// Index of Color in ChannelPalette, -1 when it is not there.
int PaletteIndex(TColor Color);
