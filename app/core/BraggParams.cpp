#include "BraggParams.h"

#include "Formatting.h"

#include <string_view>

namespace {

// The next field of the line: blanks and TABs before it are skipped; it
// ends at a blank, a TAB, a line end or the end of the file, none of which
// is consumed.
std::string_view NextField(TTextFile &F) {
  const AnsiString &text = F.Text();
  size_t p = F.Position();
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  size_t start = p;
  while (p < text.size() && text[p] != ' ' && text[p] != '\t' && text[p] != '\r' && text[p] != '\n') ++p;
  F.SetPosition(p);
  return std::string_view(text.data() + start, p - start);
}

}  // namespace

TBraggParams *TBraggParams::CreateFromFile(TTextFile &F) {
  double v[4] = {0, 0, 0, 0};
  bool ok = true;
  for (double &x : v)
    if (ok) {
      std::string_view field = NextField(F);
      ok = !field.empty() && TryStrToFloatDot(field, x);
    }
  F.SkipLine();
  if (!ok) return new TBraggParams(0, 0, 0, 0);
  return new TBraggParams(v[0], v[1], v[2], v[3]);
}

void TBraggParams::WriteToFile(TTextFile &F) const {
  AnsiString s;
  AppendFloatDot(s, U);
  s += ' ';
  AppendFloatDot(s, I);
  s += ' ';
  AppendFloatDot(s, GateTime);
  s += ' ';
  AppendFloatDot(s, DeltaBeta);
  F.WriteLine(s);
}
