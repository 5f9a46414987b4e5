// The mapping between plotted values and pixels shared by the axes and the
// diagram: a linear map (factor, offset and the pixels cut off by the zoom
// window), the logarithm of a log channel and the polar conversions. Pixel
// results stay within +-32000 so that no drawing call gets larger numbers.
#pragma once

#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <utility>

struct TScaleMap {
  static constexpr int PixelLimit = 32000;

  double Factor = 0;  // pixels per value unit; 0 means no mapping exists
  double Offset = 0;  // pixel of value 0 before the zoom shift
  double Shift = 0;   // pixels cut off at the start by the zoom window

  // Round(Factor * X + Offset - Shift) within -32000..32000 (NaN: -32000);
  // 0 while no mapping exists.
  int Pixel(double X) const {
    if (Factor == 0) return 0;
    double p = Factor * X + Offset - Shift;
    if (std::isnan(p)) return -PixelLimit;
    if (p < -PixelLimit) return -PixelLimit;
    if (p > PixelLimit) return PixelLimit;
    return RoundPixel(p);
  }
  // Round of a value within the pixel limits, inline: halves go to the
  // even neighbour. Adding and taking away 1.5 * 2^52 leaves the value
  // rounded to an integer by the processor's own rounding, which is to the
  // nearest and on a tie to the even neighbour (the program never changes
  // it); floating-point arithmetic is not reassociated, so the two steps
  // stay.
  static int RoundPixel(double p) {
    constexpr double kShift = 6755399441055744.0;
    return static_cast<int>((p + kShift) - kShift);
  }
  // The value of pixel P; 0 while no mapping exists.
  double Value(double P) const { return Factor == 0 ? 0 : (P - Offset + Shift) / Factor; }

  // Fits the range Min..Max, seen through the zoom window ZoomMin..ZoomMax
  // (fractions of the range), onto the pixels 0..N. A vertical map puts Max
  // at the top. A polar map halves the factor so that the square from
  // 2 Min - Max to Max fills the pixels with Min, the pole, in the middle.
  // An empty range, window or pixel span gives no mapping (factor 0).
  void Fit(int N, double Min, double Max, double ZoomMin, double ZoomMax, bool Vertical, bool Polar) {
    double zw = ZoomMax - ZoomMin;
    bool ok = N > 0 && Max != Min && ZoomMax > ZoomMin;
    Factor = ok ? (Vertical ? N / (Min - Max) : N / (Max - Min)) / zw : 0;
    if (Polar) Factor *= 0.5;
    if (Vertical)
      Offset = -Max * Factor;
    else
      Offset = Polar ? (Max - 2 * Min) * Factor : -Min * Factor;
    Shift = 0;
    if (ZoomMax > ZoomMin && zw < 1) {
      double s = (Vertical ? (1 - ZoomMax) : ZoomMin) / zw * N;
      Shift = std::isfinite(s) ? static_cast<double>(Round(std::clamp(s, -2.0e9, 2.0e9))) : 0;
    }
    if (!std::isfinite(Factor) || !std::isfinite(Offset)) Factor = Offset = 0;
  }
};

// The plotted value of a log channel: its decade, -10 for values <= 0.
inline double LogValue(double X) { return X > 0 ? std::log10(X) : -10; }

// Angle X (degrees) and radius Y to plot coordinates around the pole
// (RMin, RMin). A radius below RMin is cut to the pole unless RMin is 0.
// Without MathDirection the angles count clockwise from the vertical.
inline void PolarToCartesianValues(double &X, double &Y, double RMin, bool MathDirection) {
  double r = Y - RMin;
  if (r < 0 && RMin != 0) r = 0;
  double phi = X * M_PI / 180;
  X = RMin + r * std::cos(phi);
  Y = RMin + r * std::sin(phi);
  if (!MathDirection) std::swap(X, Y);
}

// The inverse: plot coordinates to angle (degrees) and radius.
inline void CartesianToPolarValues(double &X, double &Y, double RMin, bool MathDirection) {
  if (!MathDirection) std::swap(X, Y);
  double x = X - RMin, y = Y - RMin;
  double r = std::sqrt(x * x + y * y);
  double a;
  if (x != 0)
    a = std::atan(y / x) * 180 / M_PI;
  else
    a = y > 0 ? 90 : y < 0 ? -90 : 0;
  if (x < 0) a += y >= 0 ? 180 : -180;
  X = a;
  Y = RMin + r;
}
