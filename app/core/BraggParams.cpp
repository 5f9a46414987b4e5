#include "BraggParams.h"

#include "Formatting.h"

#include <string_view>

TBraggParams *TBraggParams::CreateFromFile(TTextFile &F) {
  double v[4] = {0, 0, 0, 0};
  bool ok = true;
  for (double &x : v)
    if (ok) {
      std::string_view field = F.ReadFieldView();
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
