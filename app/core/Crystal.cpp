#include "Crystal.h"

#include "Formatting.h"

#include <charconv>
#include <cmath>
#include <cstdio>

const double AnodeLimits[kAnodeCount][kMaxOrder] = {
    {0, 0, 0, 0, 0},                                // none
    {13.08, 14.824, 15.696, 16.568, 16.568},        // Mo
    {5.628, 6.834, 7.638, 7.638, 0},                // Cu
    {4.48, 5.12, 5.76, 0, 0},                       // Fe
    {6.2925, 7.9705, 7.9705, 0, 0},                 // W
    {15.4735, 17.684, 19.8945, 20.99975, 20.99975}, // Ag
    {7.2825, 9.2245, 9.2245, 0, 0},                 // Au
};

const int AnodeRowOfIndex[kAnodeCount] = {0, 3, 2, 1, 5, 4, 6};

bool RowEnergy(double nLambda, int anode, bool allOrders, double &energy) {
  if (anode <= 0 || anode >= kAnodeCount || !(nLambda > 0)) return false;
  const double *limit = AnodeLimits[anode];
  int n = 1;
  double e = kHC / nLambda;
  if (allOrders) {
    // Higher orders carry n times the energy at the same angle; the first
    // one above its limit is the one the anode shows.
    while (e <= limit[n - 1]) {
      if (++n > kMaxOrder) return false;
      e = n * kHC / nLambda;
    }
  }
  if (limit[n - 1] > 0 && e > limit[n - 1]) {
    energy = e;
    return true;
  }
  return false;
}

AnsiString CrystalSpacingText(double twoD, char decimalSeparator) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", twoD);
  AnsiString s = buf;
  for (char &c : s)
    if (c == '.') c = decimalSeparator;
  return s;
}

int MatchCrystalRow(const std::vector<AnsiString> &rows, double twoD, char decimalSeparator) {
  const AnsiString prefix = CrystalSpacingText(twoD, decimalSeparator) + ' ';
  int found = -1;
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].compare(0, prefix.size(), prefix) == 0) found = static_cast<int>(i);
  return found;
}

bool ParseCrystalSpacing(const AnsiString &text, double &twoD) {
  const size_t blank = text.find(' ');
  const AnsiString number = blank == AnsiString::npos ? text : text.substr(0, blank + 1);
  return TryStrToFloatDot(number, twoD);
}

void WriteCrystalLine(TTextFile &F, const TCrystalLine &line) {
  AnsiString s;
  AppendFloatDot(s, line.TwoD);
  s += ' ';
  s += IntToStr(line.Anode);
  s += line.AllOrders ? " 1" : " 0";
  F.WriteLine(s);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == TTextFile::EofChar; }

// The next field of the current line: blanks before it are skipped, the
// field ends at a blank or the line end, neither of which is consumed.
AnsiString ReadField(TTextFile &F) {
  while (!F.Eof() && IsBlank(F.PeekChar())) F.ReadChar();
  AnsiString field;
  while (!F.Eof() && !IsBlank(F.PeekChar()) && !IsLineEnd(F.PeekChar())) field += F.ReadChar();
  return field;
}

bool ParseInteger(const AnsiString &s, int &value) {
  const char *p = s.data(), *end = s.data() + s.size();
  if (p < end && *p == '+') ++p;
  if (p == end) return false;
  auto r = std::from_chars(p, end, value);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

TCrystalLine ReadCrystalLine(TTextFile &F) {
  TCrystalLine line;
  // Fields are read from this line only: a short or damaged line never
  // takes its values from the line after it.
  [&] {
    double twoD;
    if (!TryStrToFloatDot(ReadField(F), twoD)) return;
    line.TwoD = twoD;
    int anode;
    if (!ParseInteger(ReadField(F), anode)) return;
    line.Anode = anode;
    if (F.Eoln()) return;  // two fields: the flag stays off
    int flag;
    if (!ParseInteger(ReadField(F), flag)) return;
    line.AllOrders = flag != 0;
  }();
  F.SkipLine();
  return line;
}
