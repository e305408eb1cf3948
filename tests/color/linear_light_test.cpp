// The byte a linear-light value encodes as, against the nearest byte found by search: at and
// beside every value where the byte changes or the encoder's lookup changes bucket, and at the
// special values, which together decide it everywhere.
#include "color/linear_light.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestro {
namespace {

// The least value that encodes as k or more (k from 1 to 255): the inverse sRGB curve at
// (k - 0.5) / 255, rounded to float.
float threshold_of(int k) {
  const double v = (k - 0.5) / 255.0;
  return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

// The byte by counting the thresholds a value reaches; not-a-number reaches none.
std::int32_t searched_byte(float value) {
  std::int32_t k = 0;
  while (k < 255 && value >= threshold_of(k + 1)) ++k;
  return k;
}

TEST(LinearLight, EncodeGivesTheByteWhoseThresholdsTheValueLiesBetween) {
  const LinearLightCurve& curve = linear_light_curve();
  std::vector<float> values = {0.0f,
                               -0.0f,
                               -1.0f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(),
                               LinearLightCurve::kEncodeLow,
                               1.0f,
                               std::nextafter(1.0f, 0.0f),
                               1.5f,
                               1e30f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  for (int k = 1; k < 256; ++k) {
    const float t = threshold_of(k);
    values.insert(values.end(), {t, std::nextafter(t, 0.0f), std::nextafter(t, 2.0f)});
  }
  // Every bucket of the lookup (2^-13 up to 1 by 1/256 of an octave) from both sides.
  for (std::uint32_t bits = 0x39000000u; bits <= 0x3F800000u; bits += 1u << 15) {
    values.insert(values.end(), {std::bit_cast<float>(bits), std::bit_cast<float>(bits - 1)});
  }
  for (const float v : values) {
    ASSERT_EQ(curve.encode(v), searched_byte(v)) << v;
  }
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(curve.encode(curve.linear[static_cast<std::size_t>(k)]), k);
  }
}

}  // namespace
}  // namespace kestro
