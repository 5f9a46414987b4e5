#include "MathText.h"

#include "Formatting.h"
#include "Types.h"

#include <cstdint>

#include <cstdlib>

namespace {
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsSignOrPoint(char c) { return c == '+' || c == ',' || c == '-' || c == '.'; }
bool IsMarkup(char c) { return c == '&' || c == '^' || c == '_'; }
// A raised or lowered run ends before this character (at depth <= 0).
bool EndsRunAtDepthZero(char c) {
  switch (c) {
    case ' ': case '\'': case ')': case '*': case '+': case ',': case '-': case '/': case ';':
      return true;
    default:
      return false;
  }
}
}  // namespace

TMathFontHeights MathFontHeights(int Height, int PixelsPerInch) {
  int P = PixelsPerInch > 0 ? PixelsPerInch : 96;
  int S = -MulDiv(Height, 72, P);  // the point size of the canvas font
  int aS = std::abs(S);
  TMathFontHeights h;
  h.Normal = Height;
  h.Symbol = (S % 2 != 0) ? Height : -MulDiv(aS + 1, P, 72);
  h.Small = -MulDiv(aS / 2 + 3, P, 72);
  int H = aS / 2;
  h.SmallSymbol = (H % 2 != 0) ? -MulDiv(H + 4, P, 72) : -MulDiv(H + 3, P, 72);
  return h;
}

void ConvertMathChars(AnsiString &S) {
  AnsiString r;
  r.reserve(S.size() + 8);
  for (size_t i = 0; i < S.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(S[i]);
    if (i > 0 && S[i - 1] == '&') {
      r += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case 0xB5: r += "&m"; break;
      case 0xB0: r += '&'; r += '\xB0'; break;
      case 0xB2: r += "^2"; break;
      case 0xA9: r += '&'; r += '\xD3'; break;
      case 0xB1: r += '&'; r += '\xB1'; break;
      default: r += static_cast<char>(c); break;
    }
  }
  S = r;
}

std::vector<TMathPiece> SplitMathText(const AnsiString &Text) {
  std::vector<TMathPiece> out;
  bool sup = false, sub = false, sym = false;
  int depth = 0;
  size_t i = 0, n = Text.size();
  while (i < n) {
    char c = Text[i];
    if (c == '&') {
      sym = true;
      ++i;
      continue;
    }
    if (c == '^') {
      sup = !sup;
      if (sup) sub = false;
      if (!sup && !sub) depth = 0;
      ++i;
      continue;
    }
    if (c == '_') {
      sub = !sub;
      if (sub) sup = false;
      if (!sup && !sub) depth = 0;
      ++i;
      continue;
    }
    TMathPiece p;
    if (!sup && !sub && !sym) {
      size_t j = i;
      while (j < n && !IsMarkup(Text[j])) ++j;
      p.Text = Text.substr(i, j - i);
      p.Font = mfNormal;
      p.Mode = mmNormal;
      out.push_back(p);
      i = j;
      continue;
    }
    p.Text = AnsiString(1, c);
    if (sup || sub) {
      p.Font = sym ? mfSmallSymbol : mfSmall;
      p.Mode = sup ? mmSuper : mmSub;
    } else {
      p.Font = mfSymbol;
      p.Mode = mmSymbol;
    }
    out.push_back(p);
    ++i;
    sym = false;
    if (sup || sub) {
      if (c == '(') ++depth;
      if (c == ')') --depth;
      bool end = i >= n || Text[i] == '=' || (depth <= 0 && EndsRunAtDepthZero(Text[i]));
      if (end) {
        sup = sub = false;
        depth = 0;
      }
    }
  }
  return out;
}

std::vector<TMathPiece> LayoutMathText(const AnsiString &Text, TMathMetrics &M, bool AlignTop, int *Width) {
  AnsiString t = Text;
  ConvertMathChars(t);
  std::vector<TMathPiece> pieces = SplitMathText(t);
  int A = (M.XHeight(mfNormal) + M.AbsHeight(mfNormal)) / 2;
  int x = 0;
  for (auto &p : pieces) {
    int m = 0;
    if (p.Mode != mmNormal) m = A - (M.XHeight(p.Font) + M.AbsHeight(p.Font)) / 2;
    switch (p.Mode) {
      case mmSuper: p.Up = AlignTop ? 2 : m + 2; break;
      case mmSub: p.Up = AlignTop ? -(m + 2) : -2; break;
      case mmSymbol: p.Up = AlignTop ? -m : 0; break;
      default: p.Up = 0; break;
    }
    p.X = x;
    p.Width = M.TextWidth(p.Font, p.Text);
    x += p.Width;
  }
  if (Width) *Width = x;
  return pieces;
}

namespace {
AnsiString RemoveMarks(const AnsiString &S, char mark) {
  AnsiString r = S;
  for (;;) {
    if (r.size() <= 1) break;
    size_t k = r.find(mark);
    if (k == AnsiString::npos) break;
    r.erase(k, 1);
  }
  return r;
}
}  // namespace

AnsiString RemoveSubscriptMarks(const AnsiString &S) { return RemoveMarks(S, '_'); }
AnsiString RemoveSuperscriptMarks(const AnsiString &S) { return RemoveMarks(S, '^'); }

std::string AnsiToUtf8String(const AnsiString &S) { return Cp1252ToUtf8(S); }

std::u16string AnsiToWideBuffer(int CodePage, const AnsiString &S) {
  std::string utf8 = CodePage == 65001 ? S : Cp1252ToUtf8(S);
  std::u16string w;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = '?';
    int len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
      len = 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      w += static_cast<char16_t>(0xD800 + (cp >> 10));
      w += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      w += static_cast<char16_t>(cp);
    }
    i += static_cast<size_t>(len);
  }
  // Length(S) + 1 units, zero-filled: a text never grows when read as UTF-16.
  if (w.size() < S.size()) w.resize(S.size(), u'\0');
  return w;
}

namespace {
// An exponent mark at k: after a digit or point, before a digit or a sign
// and a digit.
bool IsExponentAt(const AnsiString &t, size_t k) {
  if (k >= t.size() || (t[k] != 'E' && t[k] != 'e') || k == 0) return false;
  char prev = t[k - 1];
  if (!IsDigitChar(prev) && prev != '.' && prev != ',') return false;
  if (k + 1 < t.size() && IsDigitChar(t[k + 1])) return true;
  return k + 2 < t.size() && (t[k + 1] == '+' || t[k + 1] == '-') && IsDigitChar(t[k + 2]);
}
}  // namespace

bool FindValueAt(const std::function<int(const AnsiString &)> &Width, unsigned TextAlign, int X,
                 const AnsiString &Text, double &Value, AnsiString &ValueText) {
  Value = 0;
  ValueText.clear();
  unsigned h = TextAlign & 6u;
  if (h == 6u)
    X += Width(Text) / 2;
  else if (h == 2u)
    X += Width(Text);
  if (X < 0) return false;
  // The character under X: the first whose prefix width reaches X.
  size_t n = Text.size();
  size_t hit = n;
  for (size_t i = 1; i <= n; ++i)
    if (Width(Text.substr(0, i)) >= X) {
      hit = i - 1;
      break;
    }
  if (hit >= n) return false;
  auto numberChar = [&](size_t k) {
    return IsDigitChar(Text[k]) || IsSignOrPoint(Text[k]) || IsExponentAt(Text, k);
  };
  if (!numberChar(hit)) return false;
  // Up to the nearest "=" on the left only number characters and blanks.
  size_t start = 0;
  for (size_t k = hit + 1; k-- > 0;) {
    if (Text[k] == '=') {
      start = k + 1;
      break;
    }
    if (!(numberChar(k) || Text[k] == ' ')) return false;
  }
  size_t j = start;
  while (j < n && Text[j] == ' ') ++j;
  size_t numStart = j;
  while (j < n) {
    char c = Text[j];
    bool nextDigit = j + 1 < n && IsDigitChar(Text[j + 1]);
    if (IsDigitChar(c) || (IsSignOrPoint(c) && nextDigit) || IsExponentAt(Text, j))
      ++j;
    else
      break;
  }
  AnsiString number = Text.substr(numStart, j - numStart);
  if (!number.empty() && (number.back() == ',' || number.back() == '.')) number.pop_back();
  if (number.empty()) return false;
  AnsiString found = number;
  if (j + 1 < n && Text[j] == ' ' && Text[j + 1] != ' ') {
    size_t u = j + 1;
    while (u < n && Text[u] != ' ' && Text[u] != ';' && !IsSignOrPoint(Text[u])) ++u;
    if (u > j + 1) found = number + " " + Text.substr(j + 1, u - j - 1);
  }
  double v;
  if (!TryStrToFloatDot(number, v)) return false;
  Value = v;
  ValueText = found;
  return true;
}
