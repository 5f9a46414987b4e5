// The apparatus parameters under which one rate series was measured, kept
// by the series channel (its Data) and freed with it.
#pragma once

#include "Classes.h"
#include "TextFile.h"

class TBraggParams : public TObject {
public:
  TBraggParams(double u, double i, double gateTime, double deltaBeta)
      : U(u), I(i), GateTime(gateTime), DeltaBeta(deltaBeta) {}
  // Reads "U I GateTime DeltaBeta" from the position on and skips the rest
  // of the line; when any of the four cannot be read, all four are 0.
  static TBraggParams *CreateFromFile(TTextFile &F);
  // The four numbers, one blank between them, and the line end.
  void WriteToFile(TTextFile &F) const;

  double U = 0;          // tube voltage, kV
  double I = 0;          // emission current, mA
  double GateTime = 0;   // gate time per point, s
  double DeltaBeta = 0;  // angle step, degrees
};
