// The visible window of a diagram as fractions of its X and Y ranges, and
// the zoom line in which a measurement file keeps one window per tab.
#pragma once

#include "TextFile.h"

struct TZoomRect {
  double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
  friend bool operator==(const TZoomRect &, const TZoomRect &) = default;
};

// "XMin XMax YMin YMax" as locale-free reals with single blanks between
// them; no line end (the caller ends the line).
void WriteZoomRect(TTextFile &F, const TZoomRect &R);
// Reads four reals in that order; blanks, TABs and line ends before each
// are skipped, the line end after the last is left to the caller. A
// missing or bad number raises EInOutError.
void ReadZoomRect(TTextFile &F, TZoomRect &R);
