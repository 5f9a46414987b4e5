// The bench's physical set-up for the software apparatus, chosen from
// outside the program through an ini file: which anode the tube has, which
// crystal sits on the target arm (or none, for the direct beam), which
// absorber foil sits in front of the counter tube, the goniometer's zero
// error, the counter tube's dead time and the noise seed.
//
//   [Bench]
//   Anode=Mo          Fe, Cu, Mo, Ag, W or Au
//   Crystal=NaCl      NaCl, LiF, KBr, or None for the direct beam
//   TwoD=564.02       lattice-plane spacing 2d in pm, instead of the crystal's
//   Absorber=Zr       Zr, Nb, Mo, Ag, In, Fe, Ni, Cu, Zn, or None
//   Thickness=0.05    foil thickness in mm
//   ZeroError=0.2     degrees the crystal's zero is off (the counter arm's twice that)
//   DeadTime=100      the counter tube's dead time in microseconds
//   Seed=42           noise seed; without it the noise differs from run to run
//
// (A value runs to the end of its line: comments go on lines of their own.)
// A missing file or entry keeps the default; an entry that cannot be read
// keeps the default and is reported.
#pragma once

#include "SimXRayPhysics.h"
#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace sim {

struct TSimBenchSetup {
  TAnode Anode = TAnode::Mo;
  TCrystal Crystal = TCrystal::NaCl;
  double TwoD = 0;           // pm; 0 for the crystal's own
  AnsiString Absorber;       // element symbol, "" for none
  double Thickness = 0.05;   // mm
  double ZeroError = 0;      // degrees
  double DeadTime = 100;     // µs
  std::optional<uint64_t> Seed;

  bool operator==(const TSimBenchSetup &) const = default;
};

// The section the entries are read from.
inline constexpr const char *kBenchSection = "Bench";

// Reads the set-up file. Every problem (file missing or unreadable, an
// entry that cannot be read, an unknown entry) is appended to problems as
// one line of text saying what is kept instead.
TSimBenchSetup ReadBenchSetup(const AnsiString &fileName, std::vector<AnsiString> &problems);

// Puts the set-up into the physics (all but the seed).
void ApplyBenchSetup(const TSimBenchSetup &setup, TXRayPhysics &physics);

// A set-up file read afresh at every Read, so that the bench can be changed
// between two scans. Each problem is reported once (by default on standard
// error), however often the file is read with it.
class TSimBenchSetupFile {
public:
  using TReport = std::function<void(const AnsiString &line)>;
  explicit TSimBenchSetupFile(const AnsiString &fileName, TReport report = {});
  const AnsiString &FileName() const { return FFileName; }
  TSimBenchSetup Read();

private:
  AnsiString FFileName;
  TReport FReport;
  std::set<AnsiString> FReported;
};

}  // namespace sim
