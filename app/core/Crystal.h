// The crystal on the target table and the anode of the X-ray tube: the
// conversion of a row's n·lambda into a photon energy, the anode table with
// the energy limits of its diffraction orders, the texts of the crystal list
// and the crystal line of the measurement file. No display is needed.
#pragma once

#include "SysUtils.h"
#include "TextFile.h"

#include <vector>

// Anode indexes: 0 none, 1 Mo, 2 Cu, 3 Fe, 4 W, 5 Ag, 6 Au.
constexpr int kAnodeCount = 7;
// Diffraction orders n = 1 .. kMaxOrder are tried.
constexpr int kMaxOrder = 5;
// Planck's constant times the speed of light, keV·pm.
constexpr double kHC = 1239.842;

// Per anode index, the energy (keV) that order n (at [n - 1]) must exceed to
// be shown; 0 means the anode has no such order.
extern const double AnodeLimits[kAnodeCount][kMaxOrder];
// The anode list's row of an anode index, and at the same time the anode
// index of a list row: the mapping is its own inverse.
extern const int AnodeRowOfIndex[kAnodeCount];

// The photon energy shown for a row with n·lambda = nLambda (pm) under the
// anode: only the first order, or with allOrders the first order whose
// energy exceeds its limit. False when there is none (no anode, nLambda not
// above 0, the order has limit 0, or every order up to kMaxOrder stays
// at or under its limit).
bool RowEnergy(double nLambda, int anode, bool allOrders, double &energy);

// 2d in fixed notation with one decimal and the given separator ("564,0").
AnsiString CrystalSpacingText(double twoD, char decimalSeparator);
// The row of the crystal list, from row 1 on, whose text begins with the
// spacing text of twoD followed by a blank (the last such row wins); -1
// when none does.
int MatchCrystalRow(const std::vector<AnsiString> &rows, double twoD, char decimalSeparator);
// The spacing of a text of the crystal list or one typed by the user: the
// text up to its first blank, with ',' or '.' as separator. False for a
// text that is no number ("aus", "", "abc", "nan").
bool ParseCrystalSpacing(const AnsiString &text, double &twoD);

// The crystal line of the measurement file: 2d, the anode index and the
// all-orders flag.
struct TCrystalLine {
  double TwoD = 0;
  int Anode = 0;
  bool AllOrders = false;
  friend bool operator==(const TCrystalLine &, const TCrystalLine &) = default;
};
// "2d anode flag" with single blanks, 2d as a locale-free real, CR LF.
void WriteCrystalLine(TTextFile &F, const TCrystalLine &line);
// Reads one crystal line and consumes it with its line end. A field that is
// missing or does not read ends the reading: it and the fields after it
// stay 0, the ones before keep what was read. A line of two fields has the
// flag 0. The anode index is not checked here.
TCrystalLine ReadCrystalLine(TTextFile &F);
