// Tests of the precise glow falloff over chamfer distances.
#include "styles/mask_falloff.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestro::render_detail {
namespace {

TEST(MaskFalloff, FalloffAlpha) {
  struct Case {
    const char* name;
    float distance;
    float size;
    float spread;
    float expected;
  };
  const Case cases[] = {
      {"size 0 at the shape", 0.0f, 0.0f, 0.0f, 1.0f},
      {"size 0 beyond", 0.5f, 0.0f, 0.0f, 0.0f},
      {"at the size", 10.0f, 10.0f, 50.0f, 0.0f},
      {"past the size", 10.5f, 10.0f, 99.9f, 0.0f},
      {"spread 99.9 up to the size", 9.9f, 10.0f, 99.9f, 1.0f},
      {"inside the spread's core", 4.0f, 10.0f, 40.0f, 1.0f},
      {"halfway through the ramp", 7.0f, 10.0f, 40.0f, 0.5f},
      {"a quarter into the ramp", 2.5f, 10.0f, 0.0f, 1.0f - 0.15625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(layer_style_falloff_alpha(c.distance, c.size, c.spread), c.expected);
  }
  EXPECT_FLOAT_EQ(smoothstep_unit(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(smoothstep_unit(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(smoothstep_unit(2.0f), 1.0f);
}

TEST(MaskFalloff, FaintShapeGivesFaintGlowOfTheSameReach) {
  std::vector<float> mask(9 * 3, 0.0f);
  mask[1 * 9 + 2] = 1.0f;  // a strong blob at x = 2
  mask[1 * 9 + 6] = 0.4f;  // a faint one at x = 6, with a fainter neighbour
  mask[1 * 9 + 7] = 0.1f;
  const std::vector<float> glow = distance_falloff_mask(mask, 9, 3, 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(glow[1 * 9 + 2], 1.0f);
  EXPECT_FLOAT_EQ(glow[1 * 9 + 7], 0.4f);  // a source pixel takes its blob's strength
  EXPECT_FLOAT_EQ(glow[1 * 9 + 3], 0.5f);  // distance 1 of size 2
  EXPECT_FLOAT_EQ(glow[1 * 9 + 8], 0.2f);
  EXPECT_FLOAT_EQ(glow[1 * 9 + 4], 0.0f);  // distance 2: the edge of the glow
  EXPECT_TRUE(distance_falloff_mask({}, 0, 0, 2.0f, 0.0f).empty());

  const std::vector<float> hard = distance_falloff_mask(mask, 9, 3, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(hard[1 * 9 + 7], 0.4f);
  EXPECT_FLOAT_EQ(hard[1 * 9 + 3], 0.0f);
}

}  // namespace
}  // namespace kestro::render_detail
