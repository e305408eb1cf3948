// The byte a linear-light value encodes as, against the nearest byte found by search: at and
// beside every value where the byte changes or the encoder's lookup changes bucket, and at the
// special values, which together decide it everywhere; and the byte a source that shows whole
// mixes back to.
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

// A source that shows whole (alpha 1) over a backdrop of any alpha beta mixes to
// sl (1 - beta) + sl beta in single precision, which the row kernel takes as the source's own
// byte without mixing: it is, for every byte and every beta.
TEST(LinearLight, AWholeSourceMixesBackToItsOwnByte) {
  const LinearLightCurve& curve = linear_light_curve();
  std::vector<float> betas = {0.0f, 1.0f, std::nextafter(0.0f, 1.0f), std::nextafter(1.0f, 0.0f), 0.5f};
  for (int i = 0; i <= 65536; ++i) betas.push_back(static_cast<float>(i) / 65536.0f);
  for (int i = 0; i <= 255; ++i) betas.push_back(static_cast<float>(i) / 255.0f);
  for (int k = 0; k < 256; ++k) {
    const float s = curve.linear[static_cast<std::size_t>(k)];
    for (const float beta : betas) {
      const float keep = 1.0f - 1.0f;
      const float d = curve.linear[static_cast<std::size_t>(255 - k)];  // any backdrop: its share is 0
      const float v = d * beta * keep + (s * 1.0f * (1.0f - beta) + s * 1.0f * beta);
      ASSERT_EQ(curve.encode(v), k) << beta;
      ASSERT_EQ(curve.encode(v / (beta * keep + 1.0f)), k) << beta;
    }
  }
}

}  // namespace
}  // namespace kestro
