// Tests of rounding colour values to bytes.
#include "color/clamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestro {
namespace {

// clamp_byte must equal lroundf clamped to 0..255 for every input, including the floats
// on either side of each half.
TEST(Clamp, ClampByteEqualsRoundingHalvesAwayFromZero) {
  const auto reference = [](float v) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lroundf(v), 0, 255));
  };
  for (int k = -4096; k <= 256 * 4096 + 4096; ++k) {
    const float v = static_cast<float>(k) / 4096.0f;
    ASSERT_EQ(clamp_byte(v), reference(v)) << v;
    ASSERT_EQ(clamp_byte(std::nextafter(v, -1e9f)), reference(std::nextafter(v, -1e9f))) << v;
    ASSERT_EQ(clamp_byte(std::nextafter(v, 1e9f)), reference(std::nextafter(v, 1e9f))) << v;
  }
  EXPECT_EQ(clamp_byte(0.49999997f), 0);
  EXPECT_EQ(clamp_byte(254.5f), 255);
  EXPECT_EQ(clamp_byte(1e30f), 255);
  EXPECT_EQ(clamp_byte(-1e30f), 0);
  EXPECT_EQ(clamp_byte(std::numeric_limits<float>::infinity()), 255);
  EXPECT_EQ(clamp_byte(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Clamp, ClampUnit) {
  EXPECT_EQ(clamp_unit(-0.1f), 0.0f);
  EXPECT_EQ(clamp_unit(0.25f), 0.25f);
  EXPECT_EQ(clamp_unit(7.0f), 1.0f);
}

}  // namespace
}  // namespace kestro
