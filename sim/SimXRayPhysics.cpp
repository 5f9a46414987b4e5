#include "SimXRayPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Intensity scales of the model.
constexpr double kLineScale = 3000.0;        // 1/s, first order, per unit of (U/Ue - 1)^1.63 and mA
constexpr double kLineExponent = 1.63;
constexpr double kContinuumScale = 17000.0;  // Kramers' constant of the model
constexpr double kDirectBeam = 2.0e5;        // 1/s per mA at 35 kV, no crystal
constexpr double kWindowLambda = 300.0;      // pm: absorption of window and air ~ (lambda/300 pm)^3

double Window(double lambda) {
  const double r = lambda / kWindowLambda;
  return std::exp(-r * r * r);
}

uint64_t SplitMix(uint64_t &x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

const TAnodeData &AnodeData(TAnode anode) {
  // Line energies and edges in keV (published values). A K line needs the
  // K-edge; of the L lines, those that fill an L3 vacancy (La1, Lb2) need
  // the L3 edge and those that fill an L2 vacancy (Lb1, Lg1) the higher L2
  // edge, so Lb1 and Lg1 appear only at higher voltages than La1.
  static const TAnodeData fe{"Fe", 26, 7.112,
                             {{"Ka1", 6.404, 1.0, 7.112}, {"Ka2", 6.391, 0.5, 7.112}, {"Kb1", 7.058, 0.2, 7.112}}};
  static const TAnodeData cu{"Cu", 29, 8.979,
                             {{"Ka1", 8.048, 1.0, 8.979}, {"Ka2", 8.028, 0.5, 8.979}, {"Kb1", 8.905, 0.25, 8.979}}};
  static const TAnodeData mo{
      "Mo", 42, 20.000, {{"Ka1", 17.479, 1.0, 20.000}, {"Ka2", 17.374, 0.5, 20.000}, {"Kb1", 19.608, 0.35, 20.000}}};
  static const TAnodeData ag{
      "Ag", 47, 25.514, {{"Ka1", 22.163, 1.0, 25.514}, {"Ka2", 21.990, 0.5, 25.514}, {"Kb1", 24.942, 0.3, 25.514}}};
  static const TAnodeData w{"W", 74, 10.207,
                            {{"La1", 8.398, 1.0, 10.207},
                             {"Lb1", 9.672, 0.6, 11.544},
                             {"Lb2", 9.962, 0.2, 10.207},
                             {"Lg1", 11.286, 0.1, 11.544}}};
  static const TAnodeData au{"Au", 79, 11.919,
                             {{"La1", 9.713, 1.0, 11.919},
                              {"Lb1", 11.443, 0.6, 13.734},
                              {"Lb2", 11.585, 0.2, 11.919},
                              {"Lg1", 13.382, 0.1, 13.734}}};
  switch (anode) {
    case TAnode::Fe: return fe;
    case TAnode::Cu: return cu;
    case TAnode::Ag: return ag;
    case TAnode::W: return w;
    case TAnode::Au: return au;
    case TAnode::Mo: break;
  }
  return mo;
}

double CrystalTwoD(TCrystal crystal) {
  switch (crystal) {
    case TCrystal::NaCl: return 564.02;
    case TCrystal::LiF: return 402.7;
    case TCrystal::KBr: return 659.7;
    case TCrystal::None: break;
  }
  return 0.0;
}

TAbsorberFoil Foil(const char *symbol, double thicknessMm) {
  struct Row {
    const char *S;
    double Edge, Mu, Jump, Rho;
  };
  static const Row rows[] = {
      {"Zr", 17.998, 15.0, 7.0, 6.51}, {"Nb", 18.986, 15.0, 7.0, 8.57}, {"Mo", 20.000, 14.5, 6.9, 10.22},
      {"Ag", 25.514, 13.5, 6.6, 10.49}, {"In", 27.940, 13.0, 6.5, 7.31}, {"Fe", 7.112, 55.0, 8.2, 7.874},
      {"Ni", 8.333, 45.0, 8.0, 8.908},  {"Cu", 8.979, 37.0, 7.7, 8.96},  {"Zn", 9.659, 33.0, 7.5, 7.14},
  };
  for (const Row &r : rows)
    if (std::strcmp(r.S, symbol) == 0) return {r.S, r.Edge, r.Mu, r.Jump, r.Rho, thicknessMm};
  return {symbol, 0, 0, 1, 1, thicknessMm};
}

double ShortWavelengthLimit(double kV) { return kV > 0 ? kHC / kV : INFINITY; }

TXRayPhysics::TXRayPhysics() = default;

void TXRayPhysics::SetCrystal(TCrystal crystal) { FTwoD = sim::CrystalTwoD(crystal); }

void TXRayPhysics::SetCrystalTwoD(double twoDpm) { FTwoD = twoDpm > 0 && std::isfinite(twoDpm) ? twoDpm : 0.0; }

void TXRayPhysics::SetZeroError(double target, double sensor) {
  FTargetZero = target;
  FSensorZero = sensor;
}

void TXRayPhysics::SetResolution(double crystalSigma, double sensorSigma) {
  if (crystalSigma > 0) FSigmaCrystal = crystalSigma;
  if (sensorSigma > 0) FSigmaSensor = sensorSigma;
}

double TXRayPhysics::Reflectivity(int order) const {
  static const double r[] = {0.0, 1.0, 0.4, 0.15, 0.05};
  return order >= 1 && order <= 4 ? r[order] : 0.0;
}

double TXRayPhysics::Transmission(double lambda) const {
  if (!FFoil || FFoil->EdgeEnergy <= 0 || FFoil->Thickness <= 0 || !(lambda > 0)) return 1.0;
  const double lambdaK = kHC / FFoil->EdgeEnergy;
  const double r = lambda / lambdaK;
  // Shorter than the edge wavelength: the photon can eject a K electron.
  const double mu = FFoil->MuBelowEdge * r * r * r * (lambda < lambdaK ? FFoil->JumpRatio : 1.0);
  return std::exp(-mu * FFoil->Density * FFoil->Thickness * 0.1);
}

double TXRayPhysics::ContinuousIntensity(double lambda, double kV, double mA) const {
  if (kV <= 0 || mA <= 0) return 0.0;
  const double lmin = ShortWavelengthLimit(kV);
  if (lambda <= lmin) return 0.0;
  // Kramers' law in wavelength, (lambda/lambdaMin - 1)/lambda², times the
  // window's and the counter tube's falling response towards long
  // wavelengths, which does not depend on the voltage.
  const double z = AnodeData(FAnode).Z;
  return kContinuumScale * mA * z * (lambda / lmin - 1.0) / (lambda * lambda) * Window(lambda);
}

std::vector<std::pair<double, double>> TXRayPhysics::Lines(double kV, double mA) const {
  std::vector<std::pair<double, double>> out;
  if (mA <= 0) return out;
  for (const TEmissionLine &l : AnodeData(FAnode).Lines) {
    // Each line needs a vacancy in its own shell: the voltage must exceed
    // that shell's edge.
    if (!(kV > l.Edge)) continue;
    const double excite = kLineScale * mA * std::pow(kV / l.Edge - 1.0, kLineExponent);
    const double lambda = kHC / l.Energy;
    out.emplace_back(lambda, excite * l.Weight * Window(lambda));
  }
  return out;
}

void TXRayPhysics::SetDeadTime(double microseconds) {
  FDeadTime = microseconds > 0 && std::isfinite(microseconds) ? microseconds * 1e-6 : 0.0;
}

double TXRayPhysics::CountedRate(double trueRate) const {
  if (!(trueRate > 0)) return 0.0;
  return trueRate / (1.0 + trueRate * FDeadTime);
}

double TXRayPhysics::ExpectedRate(double kV, double mA, double target, double sensor) const {
  return CountedRate(IncidentRate(kV, mA, target, sensor));
}

double TXRayPhysics::DirectBeamTransmission(double kV, double mA) const {
  if (!FFoil || FFoil->EdgeEnergy <= 0 || FFoil->Thickness <= 0) return 1.0;
  // The share of the whole spectrum that passes the foil: the continuum
  // summed over wavelength, and the lines with the width the rock-salt
  // crystal's resolution would give them, so that both weigh as in a
  // spectrum.
  const double lmin = ShortWavelengthLimit(kV);
  const double lmax = 3 * kWindowLambda;
  const int n = 400;
  const double h = (lmax - lmin) / n;
  double all = 0, passed = 0;
  for (int i = 0; i < n; ++i) {
    const double l = lmin + (i + 0.5) * h;
    const double c = ContinuousIntensity(l, kV, mA) * h;
    all += c;
    passed += c * Transmission(l);
  }
  const double lineWidth = std::sqrt(2 * kPi) * sim::CrystalTwoD(TCrystal::NaCl) * FSigmaCrystal * kDeg;
  for (const auto &[l, peak] : Lines(kV, mA)) {
    all += peak * lineWidth;
    passed += peak * lineWidth * Transmission(l);
  }
  return all > 0 ? passed / all : 1.0;
}

double TXRayPhysics::IncidentRate(double kV, double mA, double target, double sensor) const {
  double rate = FBackground;
  if (!(kV > 0) || !(mA > 0) || !std::isfinite(target) || !std::isfinite(sensor)) return rate;
  const double theta = target - FTargetZero;  // physical angles
  const double s = sensor - FSensorZero;
  if (FTwoD <= 0) {
    // No crystal: the counter tube sees the collimated direct beam, through
    // the foil when there is one.
    const double sd = 0.5;
    return rate + kDirectBeam * mA * (kV / 35.0) * (kV / 35.0) * std::exp(-s * s / (2 * sd * sd)) *
                      DirectBeamTransmission(kV, mA);
  }
  // The reflected beam leaves at twice the crystal angle; the counter tube
  // catches it within its acceptance.
  const double mismatch = s - 2.0 * theta;
  const double accept = std::exp(-mismatch * mismatch / (2 * FSigmaSensor * FSigmaSensor));
  if (accept < 1e-12) return rate;
  const double ta = std::fabs(theta);
  const auto lines = Lines(kV, mA);
  // The crystal reflects, at the angle ta, the wavelengths of the angles
  // within its resolution around ta, weighted by a Gaussian. The continuum
  // is summed over that band on a fine grid of angles, so that its onset at
  // the short-wavelength limit and the foil's edges come out smeared as the
  // lines are.
  constexpr int kHalfSteps = 20;       // grid points on either side
  constexpr double kReach = 4.0;       // standard deviations covered
  const double step = kReach * FSigmaCrystal / kHalfSteps;  // degrees
  // The grid's sines, cosines and weights are the same for every order.
  double sinA[2 * kHalfSteps + 1], cosA[2 * kHalfSteps + 1], weight[2 * kHalfSteps + 1];
  for (int k = -kHalfSteps; k <= kHalfSteps; ++k) {
    const double a = ta + k * step;
    const double u = k * step / FSigmaCrystal;
    const bool inside = a > 0 && a < 90;
    sinA[k + kHalfSteps] = inside ? std::sin(a * kDeg) : 0.0;
    cosA[k + kHalfSteps] = inside ? std::cos(a * kDeg) : 0.0;
    weight[k + kHalfSteps] = inside ? std::exp(-0.5 * u * u) : 0.0;
  }
  const double lmin = ShortWavelengthLimit(kV);
  const double topSin = std::sin(std::min(ta + kReach * FSigmaCrystal, 90.0) * kDeg);
  double reflected = 0;
  for (int n = 1; n <= 4; ++n) {
    const double rn = Reflectivity(n);
    double band = 0;
    // Nothing of the continuum when the whole band lies below the limit.
    if (FTwoD * topSin / n > lmin) {
      for (int k = 0; k <= 2 * kHalfSteps; ++k) {
        if (weight[k] <= 0) continue;
        const double lambda = FTwoD * sinA[k] / n;
        const double dLambda = FTwoD * cosA[k] / n;  // pm per rad
        band += weight[k] * ContinuousIntensity(lambda, kV, mA) * dLambda * Transmission(lambda);
      }
    }
    reflected += rn * band * step * kDeg;
    // Characteristic lines at their Bragg angles of order n.
    for (const auto &[l, peak] : lines) {
      const double x = n * l / FTwoD;
      if (x >= 1.0) continue;
      const double thetaN = std::asin(x) / kDeg;
      const double d = ta - thetaN;
      if (std::fabs(d) > 8 * FSigmaCrystal) continue;
      reflected += rn * peak * std::exp(-d * d / (2 * FSigmaCrystal * FSigmaCrystal)) * Transmission(l);
    }
  }
  return rate + reflected * accept;
}

// ---------------------------------------------------------------------------
// Counting
// ---------------------------------------------------------------------------

double TPoissonSource::Uniform() { return static_cast<double>(SplitMix(FState) >> 11) * 0x1.0p-53; }

int64_t TPoissonSource::Draw(double mean) {
  if (!(mean > 0) || !std::isfinite(mean)) return 0;
  if (mean < 30) {
    // Multiplication of uniforms.
    const double limit = std::exp(-mean);
    int64_t k = 0;
    double p = Uniform();
    while (p > limit) {
      ++k;
      p *= Uniform();
    }
    return k;
  }
  // Transformed rejection with squeeze (Hörmann).
  const double slam = std::sqrt(mean);
  const double loglam = std::log(mean);
  const double b = 0.931 + 2.53 * slam;
  const double a = -0.059 + 0.02483 * b;
  const double invalpha = 1.1239 + 1.1328 / (b - 3.4);
  const double vr = 0.9277 - 3.6224 / (b - 2);
  for (;;) {
    const double u = Uniform() - 0.5;
    const double v = Uniform();
    const double us = 0.5 - std::fabs(u);
    const double kf = std::floor((2 * a / us + b) * u + mean + 0.43);
    if (us >= 0.07 && v <= vr) return static_cast<int64_t>(kf);
    if (kf < 0 || (us < 0.013 && v > us)) continue;
    if (std::log(v) + std::log(invalpha) - std::log(a / (us * us) + b) <= -mean + kf * loglam - std::lgamma(kf + 1))
      return static_cast<int64_t>(kf);
  }
}

int64_t PoissonCount(uint64_t seed, uint64_t stream, double mean) {
  uint64_t x = seed;
  uint64_t s = SplitMix(x) ^ (stream * 0xD1B54A32D192ED03ull);
  TPoissonSource source(SplitMix(s));
  return source.Draw(mean);
}

}  // namespace sim
