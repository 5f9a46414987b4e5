// Physics of the software X-ray apparatus: the tube's spectrum (continuous
// spectrum from the short-wavelength limit hc/(eU), characteristic lines
// above their excitation voltage), Bragg reflection on a crystal in
// several orders with a finite angular resolution, absorber foils with
// their K-edges, and a counter tube with a dead time counting by Poisson
// draws from a seeded generator.
//
// The numbers (line energies, edges, lattice spacings) are the published
// values of the elements and crystals; the intensities are chosen to give
// count rates of the size a school apparatus shows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// h·c in keV·pm: a photon of E keV has the wavelength kHC / E pm.
constexpr double kHC = 1239.84198;

enum class TAnode { Fe, Cu, Mo, Ag, W, Au };
enum class TCrystal { None, NaCl, LiF, KBr };

struct TEmissionLine {
  const char *Name;   // "Ka1", "Kb1", "La1", ...
  double Energy;      // keV
  double Weight;      // relative intensity within the anode's lines
  double Edge;        // keV: the edge of the shell whose vacancy the line fills
                      // (K, L3 or L2); the line needs a tube voltage above it
};

struct TAnodeData {
  const char *Symbol;
  int Z;
  double ExcitationVoltage;  // kV: the lowest edge any of the lines needs
  std::vector<TEmissionLine> Lines;
};

const TAnodeData &AnodeData(TAnode anode);
// Lattice-plane spacing 2d in pm (0 for no crystal).
double CrystalTwoD(TCrystal crystal);

// A metal foil in front of the counter tube. Mass attenuation is modelled
// as proportional to the cube of the wavelength on both sides of the
// K-edge, with the jump at the edge.
struct TAbsorberFoil {
  const char *Symbol = "";
  double EdgeEnergy = 0;     // keV, K-edge
  double MuBelowEdge = 0;    // cm²/g just below the edge energy (long-wavelength side)
  double JumpRatio = 1;
  double Density = 1;        // g/cm³
  double Thickness = 0;      // mm
};

// Published K-edges: Zr, Nb, Mo, Ag, In, Fe, Ni, Cu, Zn. Thickness in mm.
TAbsorberFoil Foil(const char *symbol, double thicknessMm);

// The short-wavelength limit of the continuous spectrum for a tube
// voltage in kV, in pm.
double ShortWavelengthLimit(double kV);

class TXRayPhysics {
public:
  TXRayPhysics();

  void SetAnode(TAnode anode) { FAnode = anode; }
  TAnode Anode() const { return FAnode; }
  void SetCrystal(TCrystal crystal);
  void SetCrystalTwoD(double twoDpm);  // any crystal; 0 for none
  double CrystalTwoD() const { return FTwoD; }
  void SetAbsorber(std::optional<TAbsorberFoil> foil) { FFoil = foil; }
  // The arms' mechanical zero errors (degrees): the physical angle is the
  // mechanical one minus these.
  void SetZeroError(double target, double sensor);
  double TargetZeroError() const { return FTargetZero; }
  double SensorZeroError() const { return FSensorZero; }
  // Standard deviation of the crystal's angular resolution and of the
  // counter tube's acceptance around twice the target angle (degrees).
  void SetResolution(double crystalSigma, double sensorSigma);
  void SetBackground(double perSecond) { FBackground = perSecond; }
  // The counter tube's dead time in µs (0: none). After each pulse it is
  // blind for this long, so a true rate N is counted as N / (1 + N·τ).
  void SetDeadTime(double microseconds);
  double DeadTime() const { return FDeadTime * 1e6; }

  // Expected count rate (1/s) with the tube at U kV and I mA, the arms at
  // these mechanical angles (degrees), as the counter tube counts it (with
  // its dead time). U or I of 0 gives the background.
  double ExpectedRate(double kV, double mA, double target, double sensor) const;
  // The rate of photons reaching the counter tube (1/s), before its dead time.
  double IncidentRate(double kV, double mA, double target, double sensor) const;
  // What a non-paralysable counter with the set dead time counts of a true rate.
  double CountedRate(double trueRate) const;
  // Spectral parts at one wavelength, for the tests of the model.
  double ContinuousIntensity(double lambdaPm, double kV, double mA) const;  // 1/(s·pm)
  double Transmission(double lambdaPm) const;  // through the foil (1 without)
  // Characteristic lines present at this voltage: wavelength (pm) and peak
  // rate in the first order (1/s).
  std::vector<std::pair<double, double>> Lines(double kV, double mA) const;

private:
  double Reflectivity(int order) const;
  double DirectBeamTransmission(double kV, double mA) const;
  TAnode FAnode = TAnode::Mo;
  double FTwoD = 564.02;
  std::optional<TAbsorberFoil> FFoil;
  double FTargetZero = 0, FSensorZero = 0;
  double FSigmaCrystal = 0.07, FSigmaSensor = 0.6;
  double FBackground = 0.5;
  double FDeadTime = 100e-6;  // s
};

// Poisson-distributed counts of the given mean. The draw is a pure
// function of (seed, stream, mean), so a scan's points do not depend on
// how often the host asked in between.
int64_t PoissonCount(uint64_t seed, uint64_t stream, double mean);

// A sequence of Poisson draws from one seed.
class TPoissonSource {
public:
  explicit TPoissonSource(uint64_t seed) : FState(seed) {}
  int64_t Draw(double mean);
  double Uniform();  // [0, 1)

private:
  uint64_t FState;
};

}  // namespace sim
