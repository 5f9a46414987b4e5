// A point record of a coupled scan from BetaMin to BetaMax in steps of
// DeltaBeta, as the apparatus reports it while it scans.
#pragma once

#include "RIzuSerial.h"

inline TXRayStatus ScanPoint(double beta, int counts, double betaMin = 4, double deltaBeta = 0.1,
                             double betaMax = 6, double gate = 1, double u = 35, double i = 1) {
  TXRayStatus s;
  s.Flags = xsScan | xsCoupled;
  s.U = u;
  s.I = i;
  s.Beta = beta;
  s.BetaMin = betaMin;
  s.BetaMax = betaMax;
  s.DeltaBeta = deltaBeta;
  s.GateTime = gate;
  s.Counts = counts;
  return s;
}
