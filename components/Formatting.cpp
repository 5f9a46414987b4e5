#include "Formatting.h"

#include "TextFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

// Decimal digits of a positive finite value: Digits[0..N) with the decimal
// point after the first digit, times 10^Exp.
struct TDecimal {
  char Digits[40];
  int N = 0;
  int Exp = 0;
};

void ParseScientific(const char *p, const char *end, TDecimal &d) {
  d.N = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.' && d.N < static_cast<int>(sizeof d.Digits)) d.Digits[d.N++] = *p;
  int e = 0;
  bool neg = false;
  if (p < end) ++p;  // 'e'
  if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
  for (; p < end; ++p) e = e * 10 + (*p - '0');
  d.Exp = neg ? -e : e;
}

// Correctly rounded to Precision significant digits.
void RoundedDigits(double ax, int precision, TDecimal &d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, precision - 1);
  ParseScientific(buf, r.ptr, d);
}

// The shortest digits that read back as ax.
void ShortestDigits(double ax, TDecimal &d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific);
  ParseScientific(buf, r.ptr, d);
}

bool AllZero(const char *s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] >= '1' && s[i] <= '9') return false;
  return true;
}

const char *NonFiniteText(double x) {
  if (std::isnan(x)) return "NAN";
  return x > 0 ? "INF" : "-INF";
}

void AppendGeneral(AnsiString &out, double x, int precision, char sep) {
  if (!std::isfinite(x)) {
    out += NonFiniteText(x);
    return;
  }
  if (x == 0) {
    out += '0';
    return;
  }
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  TDecimal d;
  RoundedDigits(std::fabs(x), precision, d);
  while (d.N > 1 && d.Digits[d.N - 1] == '0') --d.N;
  if (x < 0) out += '-';
  int e1 = d.Exp + 1;  // digits before the separator
  if (e1 > precision || e1 < -4) {
    out += d.Digits[0];
    if (d.N > 1) {
      out += sep;
      out.append(d.Digits + 1, static_cast<size_t>(d.N - 1));
    }
    out += 'E';
    if (d.Exp < 0) out += '-';
    out += std::to_string(std::abs(d.Exp));
  } else if (e1 <= 0) {
    out += '0';
    out += sep;
    out.append(static_cast<size_t>(-e1), '0');
    out.append(d.Digits, static_cast<size_t>(d.N));
  } else if (d.N <= e1) {
    out.append(d.Digits, static_cast<size_t>(d.N));
    out.append(static_cast<size_t>(e1 - d.N), '0');
  } else {
    out.append(d.Digits, static_cast<size_t>(e1));
    out += sep;
    out.append(d.Digits + e1, static_cast<size_t>(d.N - e1));
  }
}

// Fixed format: Dec decimals, at most 10 significant digits.
AnsiString FixedText(double x, int dec, char sep) {
  constexpr int kPrecision = 10;
  if (!std::isfinite(x)) return NonFiniteText(x);
  if (dec < 0) dec = 0;
  if (dec > 18) dec = 18;
  AnsiString out;
  double ax = std::fabs(x);
  if (ax == 0) {
    out = "0";
    if (dec > 0) {
      out += sep;
      out.append(static_cast<size_t>(dec), '0');
    }
    return out;
  }
  TDecimal d;
  RoundedDigits(ax, kPrecision, d);
  if (d.Exp + 1 > kPrecision) {
    AppendGeneral(out, x, kPrecision, sep);
    return out;
  }
  std::string digits;  // integer part, then fraction (Dec digits)
  int intLen;
  int need = d.Exp + 1 + dec;
  if (need >= kPrecision) {
    // Rounded at the 10th significant digit; the rest are zeros.
    int pointPos = d.Exp + 1;
    std::string sig(d.Digits, static_cast<size_t>(d.N));
    sig.resize(static_cast<size_t>(need), '0');
    if (pointPos > 0) {
      digits = sig;
      intLen = pointPos;
    } else {
      digits.assign(static_cast<size_t>(1 - pointPos), '0');
      digits += sig;
      intLen = 1;
    }
  } else {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, dec);
    const char *dot = static_cast<const char *>(std::memchr(buf, '.', static_cast<size_t>(r.ptr - buf)));
    if (dot) {
      intLen = static_cast<int>(dot - buf);
      digits.assign(buf, static_cast<size_t>(intLen));
      digits.append(dot + 1, static_cast<size_t>(r.ptr - (dot + 1)));
    } else {
      digits.assign(buf, r.ptr);
      intLen = static_cast<int>(digits.size());
    }
  }
  if (x < 0 && !AllZero(digits.data(), digits.size())) out += '-';
  out.append(digits, 0, static_cast<size_t>(intLen));
  if (dec > 0) {
    out += sep;
    out.append(digits, static_cast<size_t>(intLen), AnsiString::npos);
  }
  return out;
}

// The text of FixedText for the usual case, in one conversion: |x| below
// 10^10 and at most 10 significant digits in the text. Writes the text into
// buf and gives its length, or 0 when the usual case does not apply.
//
// FixedText keeps 10 significant digits. When x correctly rounded to dec
// decimals has at most 10 digits from its first nonzero one, those are the
// digits FixedText gives (a carry into a new leading digit included);
// otherwise the full way is taken.
constexpr double kFixedLimit = 1e10;
constexpr int kFixedPrecision = 10;

size_t FastFixed(char *buf, double x, int dec, char sep) {
  double ax = std::fabs(x);
  if (!(ax < kFixedLimit) || dec > 18) return 0;
  char *p = buf + 1;  // room for a sign
  auto r = std::to_chars(p, buf + 64, ax, std::chars_format::fixed, dec);
  if (r.ec != std::errc()) return 0;
  char *point = nullptr;
  int significant = 0;
  bool nonzero = false;
  for (char *c = p; c < r.ptr; ++c) {
    if (*c == '.') {
      point = c;
      continue;
    }
    if (*c != '0') nonzero = true;
    if (nonzero) ++significant;
  }
  if (significant > kFixedPrecision) return 0;
  if (point) *point = sep;
  if (x < 0 && nonzero) {
    *buf = '-';
    return static_cast<size_t>(r.ptr - buf);
  }
  std::memmove(buf, p, static_cast<size_t>(r.ptr - p));
  return static_cast<size_t>(r.ptr - p);
}

// FixedText of x cut (not rounded) to dec > 0 decimals, in one conversion:
// the cut works on the shortest decimal form of x, as CutDecimals does, and
// the kept digits are the text when there are at most 10 of them. Gives the
// length written into buf, or 0 when the usual case does not apply.
size_t FastCutFixed(char *buf, double x, int dec, char sep) {
  double ax = std::fabs(x);
  if (!(ax < kFixedLimit) || ax == 0 || dec > 18) return 0;
  TDecimal d;
  ShortestDigits(ax, d);
  int keep = d.Exp + 1 + dec;  // digits from the first one to the last decimal
  if (keep > kFixedPrecision) return 0;
  char *p = buf;
  if (keep <= 0) {
    // Cut to nothing: zero, and no sign.
    *p++ = '0';
    *p++ = sep;
    std::memset(p, '0', static_cast<size_t>(dec));
    return static_cast<size_t>(p + dec - buf);
  }
  if (x < 0) *p++ = '-';
  auto digit = [&](int i) { return i < d.N ? d.Digits[i] : '0'; };
  if (d.Exp >= 0) {
    for (int i = 0; i <= d.Exp; ++i) *p++ = digit(i);
    *p++ = sep;
    for (int i = d.Exp + 1; i < keep; ++i) *p++ = digit(i);
  } else {
    *p++ = '0';
    *p++ = sep;
    for (int i = 0; i < -d.Exp - 1; ++i) *p++ = '0';
    for (int i = 0; i < keep; ++i) *p++ = digit(i);
  }
  return static_cast<size_t>(p - buf);
}

// X cut (not rounded) to Dec > 0 decimals. The cut works on the shortest
// decimal form of X, so that a value such as 0.29 stays 0.29 and does not
// lose a digit to its binary representation (0.28999...).
double CutDecimals(double x, int dec) {
  if (!std::isfinite(x) || x == 0) return x;
  TDecimal d;
  ShortestDigits(std::fabs(x), d);
  int keep = d.Exp + 1 + dec;
  if (keep <= 0) return 0.0;
  if (keep >= d.N) return x;
  char buf[64];
  int n = 0;
  buf[n++] = d.Digits[0];
  buf[n++] = '.';
  for (int i = 1; i < keep; ++i) buf[n++] = d.Digits[i];
  n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "e%d", d.Exp);
  double v = 0;
  std::from_chars(buf, buf + n, v);
  return x < 0 ? -v : v;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exact powers of ten for the prefix conversion.
double Pow10Int(int k) {
  static const double p[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (k >= 0 && k <= 22) return p[k];
  if (k < 0 && k >= -22) return 1.0 / p[-k];
  return std::pow(10.0, k);
}

bool PrefixExponent(char c, int &e) {
  switch (c) {
  case 'G': e = 9; return true;
  case 'M': e = 6; return true;
  case 'k': e = 3; return true;
  case 'm': e = -3; return true;
  case '\xB5': e = -6; return true;
  case 'n': e = -9; return true;
  case 'p': e = -12; return true;
  default: return false;
  }
}

}  // namespace

const TColor ChannelPalette[8] = {clBlack, clRed, clBlue, clPurple, clTeal, clNavy, clFuchsia, clMaroon};

int PaletteIndex(TColor Color) {
  for (int i = 0; i < 8; ++i)
    if (ChannelPalette[i] == Color) return i;
  return -1;
}

// ---------------------------------------------------------------------------

double DecadeFloor(double X) {
  if (X == 0) return 0;
  double c = std::log10(std::fabs(X) * 1.00001);
  if (!std::isfinite(c)) throw EInvalidOp("Invalid floating point operation");
  // floor, so that an exact negative power (c = -1) stays that power
  return Pow10Int(static_cast<int>(std::floor(c)));
}

double NiceStep(double A, double B, double Step) {
  try {
    if (!std::isfinite(A) || !std::isfinite(B) || !std::isfinite(Step) ||
        !std::isfinite(B - A))
      throw EInvalidOp("Invalid floating point operation");
    Step = std::fabs(Step);
    if (A == B || Step == 0) {
      Step = 1;
    } else {
      while (std::fabs((B - A) / Step) < 1.9999) {
        double p = Step;
        double s = DecadeFloor(p * 0.999);
        if (s == 0) throw EZeroDivide("Floating point division by zero");
        Step = p / s > 9 ? 5 * s : s;
      }
    }
  } catch (const Exception &) {
    Step = 1;
  }
  return B > A ? Step : -Step;
}

int RoundLog10(double X) {
  if (!(X > 0) || !std::isfinite(X)) throw EInvalidOp("Invalid floating point operation");
  return static_cast<int>(Round(std::log10(X) - 0.5));
}

int DecimalsFor(double X) {
  if (X == 0) return 6;
  int d = -RoundLog10(2 * std::fabs(X));
  return d < 0 ? 0 : d > 6 ? 6 : d;
}

// ---------------------------------------------------------------------------

AnsiString FormatGeneral(double X, int Precision, char Separator) {
  AnsiString s;
  AppendGeneral(s, X, Precision, Separator);
  return s;
}

AnsiString FormatFixed(int Dec, bool Rounded, double X) {
  if (Dec < -400) Dec = -400;  // every finite value rounds to 0 there
  if (std::isfinite(X)) {
    if (Dec < 0) {
      double f = Pow10Int(-Dec);
      double q = X / f;
      // nearbyint rounds halves to the even neighbour
      q = Rounded ? std::nearbyint(q) : std::trunc(q);
      X = std::isfinite(f) ? q * f : 0.0;
      if (X == 0) X = 0;  // no "-0"
      Dec = 0;
    } else if (Dec > 0 && !Rounded) {
      int dec = Dec > 18 ? 18 : Dec;
      char buf[64];
      if (size_t n = FastCutFixed(buf, X, dec, FormatSettings().DecimalSeparator))
        return AnsiString(buf, n);
      X = CutDecimals(X, dec);
    }
    char buf[64];
    if (size_t n = FastFixed(buf, X, Dec < 0 ? 0 : Dec > 18 ? 18 : Dec, FormatSettings().DecimalSeparator))
      return AnsiString(buf, n);
  }
  return FixedText(X, Dec, FormatSettings().DecimalSeparator);
}

AnsiString FormatSignificant(int Digits, bool Rounded, double X) {
  if (X == 0) return "0";
  try {
    int e = static_cast<int>(Trunc(std::log10(std::fabs(X))));
    int dec = Digits - 1 - e;
    if (dec < 0) dec = 0;
    AnsiString s = FormatFixed(dec, Rounded, X);
    // Trailing zeros of the fraction go, never those of an exponent.
    size_t ePos = s.find('E');
    AnsiString mant = s.substr(0, ePos);
    AnsiString expo = ePos == AnsiString::npos ? AnsiString() : s.substr(ePos);
    if (mant.find_first_of(".,") != AnsiString::npos) {
      while (!mant.empty() && mant.back() == '0') mant.pop_back();
      if (!mant.empty() && (mant.back() == '.' || mant.back() == ',')) mant.pop_back();
    }
    return mant + expo;
  } catch (const Exception &) {
    return "0";
  }
}

AnsiString UnitSuffix(const AnsiString &Units) {
  if (Units.empty()) return AnsiString();
  AnsiString s(1, ' ');
  bool reciprocal = Units.size() >= 2 && Units[0] == '1' && Units[1] == '/';
  s.append(Units, reciprocal ? 1 : 0, AnsiString::npos);
  return s;
}

AnsiString FormatValueUnit(int Dec, const AnsiString &Units, double X) {
  return FormatFixed(Dec, true, X) + UnitSuffix(Units);
}

AnsiString FormatNameValueUnit(const AnsiString &Name, int Dec, const AnsiString &Units, double X) {
  return Name + " = " + FormatValueUnit(Dec, Units, X);
}

// ---------------------------------------------------------------------------

void MoveUnitFactor(AnsiString &U, AnsiString &Collector) {
  if (U.empty()) return;
  size_t next = U.find_first_of("*/", 1);
  AnsiString factor = U.substr(1, next == AnsiString::npos ? AnsiString::npos : next - 1);
  Collector += "*" + factor;
  U = next == AnsiString::npos ? AnsiString() : U.substr(next);
}

AnsiString SimplifyUnits(const AnsiString &U) {
  AnsiString u = U;
  for (;;) {
    size_t p;
    if ((p = u.find("/1*")) != AnsiString::npos || (p = u.find("*1/")) != AnsiString::npos) {
      u.erase(p, 2);
      continue;
    }
    if (u.compare(0, 2, "1*") == 0) {
      u.erase(0, 2);
      continue;
    }
    break;
  }
  if (u.find('(') != AnsiString::npos || u.find('/') == AnsiString::npos) return u;
  u.insert(u.begin(), '*');
  while (u.compare(0, 3, "*1/") == 0 || u.compare(0, 3, "*1*") == 0) u.erase(0, 2);
  AnsiString num, den;
  while (!u.empty()) {
    if (u[0] == '/')
      MoveUnitFactor(u, den);
    else
      MoveUnitFactor(u, num);
  }
  if (!num.empty()) num.erase(0, 1);
  if (!den.empty()) den.erase(0, 1);
  if (den.find('*') != AnsiString::npos) den = "(" + den + ")";
  AnsiString r = num + "/" + den;
  if (r[0] == '/') r.insert(r.begin(), '1');
  return r;
}

AnsiString MultiplyUnits(const AnsiString &A, const AnsiString &B) {
  if (A.empty()) return SimplifyUnits(B);
  if (B.empty()) return SimplifyUnits(A);
  return SimplifyUnits(A + "*" + B);
}

AnsiString DivideUnits(const AnsiString &A, const AnsiString &B) {
  if (B.empty()) return SimplifyUnits(A);
  AnsiString b = B;
  if (b.find('(') == AnsiString::npos) {
    for (char &c : b)
      if (c == '*')
        c = '/';
      else if (c == '/')
        c = '*';
  } else if (!(b.front() == '(' && b.back() == ')')) {
    b = "(" + b + ")";
  }
  return SimplifyUnits(A.empty() ? "1/" + b : A + "/" + b);
}

bool PrefixFactor(char C, double &Factor) {
  int e;
  if (!PrefixExponent(C, e)) return false;
  Factor = Pow10Int(e);
  return true;
}

double UnitConversionFactor(const AnsiString &OldUnits, const AnsiString &NewUnits) {
  int lo = static_cast<int>(OldUnits.size()), ln = static_cast<int>(NewUnits.size());
  int n = lo == ln ? lo - 1 : (lo < ln ? lo : ln);
  if (n <= 0 || std::abs(lo - ln) > 1) return 1;
  if (OldUnits.compare(static_cast<size_t>(lo - n), AnsiString::npos, NewUnits,
                       static_cast<size_t>(ln - n), AnsiString::npos) != 0)
    return 1;
  int eo = 0, en = 0;
  if (lo > n && !PrefixExponent(OldUnits[0], eo)) return 1;
  if (ln > n && !PrefixExponent(NewUnits[0], en)) return 1;
  return Pow10Int(eo - en);
}

// ---------------------------------------------------------------------------

bool TryStrToFloatDot(std::string_view s, double &X) {
  // The plain form that the files hold converts in place; anything else,
  // and a value out of range, takes the full way below.
  {
    const char *p = s.data(), *end = p + s.size();
    double v;
    if (ReadPlainFloatDot(p, end, v) && p == end) {
      X = v;
      return true;
    }
  }
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t n = s.size(), i = 0;
  if (n == 0) return false;
  // Normalised copy for the conversion: no '+', '.' as separator.
  char small[128];
  std::string big;
  char *buf = small;
  if (n + 2 > sizeof small) {
    big.resize(n + 2);
    buf = big.data();
  }
  size_t k = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  size_t digits = 0, firstNonZero = std::string_view::npos, intDigits = 0;
  for (; i < n && IsDigit(s[i]); ++i, ++digits, ++intDigits) {
    if (s[i] != '0' && firstNonZero == std::string_view::npos) firstNonZero = digits;
    buf[k++] = s[i];
  }
  if (i < n && (s[i] == '.' || s[i] == ',')) {
    buf[k++] = '.';
    for (++i; i < n && IsDigit(s[i]); ++i, ++digits) {
      if (s[i] != '0' && firstNonZero == std::string_view::npos) firstNonZero = digits;
      buf[k++] = s[i];
    }
  }
  if (digits == 0) return false;
  long long expo = 0;
  size_t mantissaLen = k;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    buf[k++] = 'e';
    ++i;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      eneg = s[i] == '-';
      if (eneg) buf[k++] = '-';
      ++i;
    }
    size_t ed = 0;
    for (; i < n && IsDigit(s[i]); ++i, ++ed) {
      buf[k++] = s[i];
      if (expo < 100000000) expo = expo * 10 + (s[i] - '0');
    }
    if (ed == 0) return false;
    if (eneg) expo = -expo;
  }
  if (i != n) return false;
  double v = 0;
  auto r = std::from_chars(buf, buf + k, v);
  if (r.ec == std::errc::result_out_of_range) {
    if (firstNonZero == std::string_view::npos) {
      v = 0;
    } else {
      // Decimal exponent of the leading digit decides: overflow is no number,
      // underflow is zero.
      long long lead = static_cast<long long>(intDigits) - 1 - static_cast<long long>(firstNonZero);
      if (lead + expo > 0) {
        // Ten digits may round the largest double up past the range ("1.797693135E308"):
        // what lies within that rounding is the largest double, the rest is no number.
        char tail[32];
        int tl = std::snprintf(tail, sizeof tail, "e%lld", expo - 10);
        std::string scaled(buf, mantissaLen);
        scaled.append(tail, static_cast<size_t>(tl));
        double w = 0;
        auto r2 = std::from_chars(scaled.data(), scaled.data() + scaled.size(), w);
        if (r2.ec != std::errc() || !(w <= std::numeric_limits<double>::max() / 1e10 * (1 + 1e-9)))
          return false;
        v = std::numeric_limits<double>::max();
      } else {
        v = 0;
      }
    }
  } else if (r.ec != std::errc() || r.ptr != buf + k) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  X = neg ? -v : v;
  return true;
}

double StrToFloatDot(const AnsiString &S) {
  double x;
  if (!TryStrToFloatDot(S, x)) throw EConvertError("'" + S + "' is not a valid floating point value");
  return x;
}

double ReadFloatToken(char FirstChar, TTextFile &F) {
  AnsiString token(1, FirstChar);
  if (FirstChar != TTextFile::EofChar) {
    for (;;) {
      char c = F.ReadChar();
      if (c == '\t' || c == '\n' || c == '\r' || c == TTextFile::EofChar || c == ' ') break;
      token += c;
    }
  }
  return StrToFloatDot(token);
}

AnsiString FloatToStrDot(double X) {
  AnsiString s;
  AppendGeneral(s, X, 10, '.');
  return s;
}

void AppendFloatDot(AnsiString &Out, double X) { AppendGeneral(Out, X, 10, '.'); }

AnsiString TrimLeadingBlanks(const AnsiString &S) {
  size_t i = 0;
  while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
  return S.substr(i);
}
