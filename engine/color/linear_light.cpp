// The sRGB transfer curve's tables for linear-light blending.
#include "color/linear_light.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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
  curve.decision[256] = std::numeric_limits<float>::infinity();
  // Each bucket's least value, found by counting the decision values it reaches.
  std::int32_t k = 0;
  for (std::uint32_t b = 0; b < LinearLightCurve::kBuckets; ++b) {
    const float least = std::bit_cast<float>((LinearLightCurve::kFirstBucket + b) << 15);
    while (k < 255 && least >= curve.decision[static_cast<std::size_t>(k + 1)]) ++k;
    curve.below[b] = k;
  }
  return curve;
}

}  // namespace

const LinearLightCurve& linear_light_curve() {
  static const LinearLightCurve curve = build_curve();
  return curve;
}

}  // namespace kestro
