// Natural cubic spline evaluation of tone curves into lookup tables.
#include "color/curve_lut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestro {

ChannelLut build_curve_lut(const std::vector<CurveControlPoint>& control_points) {
  // The code below divides by the gaps between neighbouring inputs and indexes n − 1, so it relies
  // on this list being non-empty and strictly ascending.
  const std::vector<CurveControlPoint> points = normalized_curve_control_points(control_points);
  const std::size_t n = points.size();
  std::vector<double> x(n);
  std::vector<double> y(n);
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = points[k].input;
    y[k] = points[k].output;
  }

  // Second derivatives of the natural spline (zero at both ends) by the tridiagonal sweep.
  std::vector<double> s(n, 0.0);
  std::vector<double> u(n, 0.0);
  // The forward sweep visits interior points only; until the back substitution, s holds
  // elimination coefficients rather than second derivatives.
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double sigma = (x[k] - x[k - 1]) / (x[k + 1] - x[k - 1]);
    const double p = sigma * s[k - 1] + 2.0;
    s[k] = (sigma - 1.0) / p;
    const double slope_change =
        (y[k + 1] - y[k]) / (x[k + 1] - x[k]) - (y[k] - y[k - 1]) / (x[k] - x[k - 1]);
    u[k] = (6.0 * slope_change / (x[k + 1] - x[k - 1]) - sigma * u[k - 1]) / p;
  }
  // Runs from n − 2 down to 0 without wrapping the unsigned index. The zeros in s[0] and u[0] keep
  // the first end natural.
  for (std::size_t k = n - 1; k-- > 0;) {
    s[k] = s[k] * s[k + 1] + u[k];
  }

  ChannelLut lut{};
  // Kept across iterations, since the sampled inputs only rise and the segment never has to move
  // back.
  std::size_t k = 1;
  for (int i = 0; i < 256; ++i) {
    const double at = i;
    double value = 0.0;
    if (at <= x[0]) {
      value = y[0];
    } else if (at >= x[n - 1]) {
      value = y[n - 1];
    } else {
      // Stops in range because at is below the last input here.
      while (x[k] < at) {
        ++k;
      }
      if (at == x[k]) {
        value = y[k];
      } else {
        const double h = x[k] - x[k - 1];
        const double a = (x[k] - at) / h;
        const double b = (at - x[k - 1]) / h;
        // Linear interpolation plus a cubic correction. With just two points both second
        // derivatives are 0, so (0, 0) and (100, 200) give 100 at input 50.
        value = ((a * a * a - a) * s[k - 1] + (b * b * b - b) * s[k]) * h * h / 6.0 +
                y[k - 1] * a + y[k] * b;
      }
    }
    // The spline can overshoot between points, so it is clamped before narrowing.
    lut[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
  }
  return lut;
}

RgbLut build_curves_lut(const CurvesAdjustment& curves) {
  const ChannelLut composite = build_curve_lut(curves.composite);
  const std::array<const std::vector<CurveControlPoint>*, 3> channels{&curves.red, &curves.green,
                                                                      &curves.blue};
  RgbLut lut{};
  for (std::size_t c = 0; c < 3; ++c) {
    const ChannelLut channel = build_curve_lut(*channels[c]);
    for (std::size_t i = 0; i < 256; ++i) {
      lut[c][i] = composite[channel[i]];
    }
  }
  return lut;
}

}  // namespace kestro
