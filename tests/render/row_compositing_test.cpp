// Tests of the row kernel's rounding, which must be clamp_byte's exactly.
#include "render/detail/row_compositing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "color/clamp.h"

namespace kestro::render_detail {
namespace {

// Holds the row kernel's integer helpers to plain scalar results: clamp_byte_flat to clamp_byte,
// on special values and around whole and half steps, and divide_by_255 to integer division.
TEST(RowCompositing, RoundsLikeClampByteAroundEveryHalf) {
  const float specials[] = {-1.0f,
                            -0.0f,
                            0.0f,
                            255.0f,
                            300.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  for (float v : specials) EXPECT_EQ(clamp_byte_flat(v), static_cast<int>(clamp_byte(v))) << v;
  for (int k = 0; k <= 256; ++k) {
    for (float centre : {static_cast<float>(k), k + 0.5f}) {
      float v = centre;
      // Steps 64 floats below the centre; the next loop then climbs 128, passing through the
      // centre itself.
      for (int step = 0; step < 64; ++step) v = std::nextafter(v, -1.0f);
      for (int step = 0; step < 128; ++step, v = std::nextafter(v, 1000.0f)) {
        ASSERT_EQ(clamp_byte_flat(v), static_cast<int>(clamp_byte(v))) << v;
      }
    }
  }
}

TEST(RowCompositing, DividesEveryProductOfTwoBytesBy255) {
  // Checks each value up to 65025, the largest product of two bytes. Division truncates, so 254
  // gives 0 and 255 gives 1.
  for (std::int32_t x = 0; x <= 255 * 255; ++x) ASSERT_EQ(divide_by_255(x), x / 255) << x;
}

}  // namespace
}  // namespace kestro::render_detail
