#include "ZoomRect.h"

#include "Formatting.h"

void WriteZoomRect(TTextFile &F, const TZoomRect &R) {
  AnsiString s;
  AppendFloatDot(s, R.XMin);
  s += ' ';
  AppendFloatDot(s, R.XMax);
  s += ' ';
  AppendFloatDot(s, R.YMin);
  s += ' ';
  AppendFloatDot(s, R.YMax);
  F.Write(s);
}

namespace {

double ReadReal(TTextFile &F) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!F.Eof() && space(F.PeekChar())) F.ReadChar();
  AnsiString token;
  while (!F.Eof() && !space(F.PeekChar()) && F.PeekChar() != TTextFile::EofChar) token += F.ReadChar();
  double x;
  if (token.empty() || !TryStrToFloatDot(token, x)) throw EInOutError("Invalid numeric input");
  return x;
}

}  // namespace

void ReadZoomRect(TTextFile &F, TZoomRect &R) {
  TZoomRect r;
  r.XMin = ReadReal(F);
  r.XMax = ReadReal(F);
  r.YMin = ReadReal(F);
  r.YMax = ReadReal(F);
  R = r;
}
