// The sRGB transfer curve's tables for linear-light blending.
#include "color/linear_light.h"

#include <cmath>

namespace kestro {

namespace {

// The inverse sRGB curve on an encoded value 0..1, in double precision.
double linear_of_encoded(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

LinearLightCurve build_curve() {
  LinearLightCurve curve{};
  for (int k = 0; k < 256; ++k) {
    curve.linear[static_cast<std::size_t>(k)] = static_cast<float>(linear_of_encoded(k / 255.0));
    curve.decision[static_cast<std::size_t>(k)] =
        k == 0 ? 0.0f : static_cast<float>(linear_of_encoded((k - 0.5) / 255.0));
  }
  return curve;
}

}  // namespace

const LinearLightCurve& linear_light_curve() {
  static const LinearLightCurve curve = build_curve();
  return curve;
}

}  // namespace kestro
