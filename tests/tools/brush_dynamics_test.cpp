// Tests of the dynamics generator, dab counts and dab variations.
#include "tools/brush_dynamics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestro {
namespace {

// Seeded generators make the draws repeatable, and comparing the generator's state before and
// after a call shows whether it drew anything. Settings that are off must draw nothing, while
// active ones are sampled many times and held to their ranges. One context is kept across the
// calls of a stroke, carrying the dab index and the smoothed direction that counts and scatter
// depend on.
TEST(BrushDynamicsRng, SplitMixSequence) {
  BrushDynamicsRng rng;
  rng.seed(0);
  EXPECT_EQ(rng.state, 0x9e3779b97f4a7c15ull);
  rng.seed(1);
  EXPECT_EQ(rng.state, 0xbf58476d1ce4e5b9ull ^ 0x9e3779b97f4a7c15ull);
  // The first SplitMix64 output for the state 0.
  rng.state = 0;
  // The state is set directly because seed(0) would start from a different one.
  EXPECT_EQ(rng.next_u64(), 0xe220a8397b1dcdafull);
  for (int i = 0; i < 1000; ++i) {
    const double u = rng.next_unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const double s = rng.next_signed_unit();
    ASSERT_GE(s, -1.0);
    ASSERT_LT(s, 1.0);
  }
}

TEST(SampleDabCount, CountsWithAndWithoutDraws) {
  BrushDynamics d;
  BrushDynamicsRng rng;
  rng.seed(3);
  BrushDynamicsStrokeContext context;
  const std::uint64_t before = rng.state;
  EXPECT_EQ(sample_dab_count(d, rng, context), 1);
  EXPECT_EQ(rng.state, before);  // a count of 1 draws nothing
  // Counts are capped at 16.
  d.count = 20;
  EXPECT_EQ(sample_dab_count(d, rng, context), 16);
  d.count = 9;
  d.count_control = 1;  // fade over 25 dabs
  // At dab 25 the fade is complete, and the count bottoms out at 1 rather than 0.
  context.dab_index = 25;
  EXPECT_EQ(sample_dab_count(d, rng, context), 1);
  d.count_jitter = 1.0;
  // Back at dab 0 the fade has not begun, so jitter alone spreads the count between 1 and the full
  // 9.
  context.dab_index = 0;
  for (int i = 0; i < 50; ++i) {
    const int n = sample_dab_count(d, rng, context);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 9);
  }
}

TEST(SampleDabVariation, NeutralWithoutSettingsAndWithinRangesWithThem) {
  BrushDynamics d;
  BrushDynamicsRng rng;
  rng.seed(11);
  BrushDynamicsStrokeContext context;
  const std::uint64_t before = rng.state;
  const BrushDabVariation neutral = sample_dab_variation(d, rng, context, 10);
  EXPECT_EQ(rng.state, before);
  EXPECT_EQ(neutral.size, 1.0);
  EXPECT_EQ(neutral.opacity, 1.0);
  EXPECT_FALSE(d.active());

  d.size_jitter = 1.0;
  d.min_size = 0.3;
  d.opacity_jitter = 1.0;
  d.scatter = 2.0;
  d.flip_x_jitter = true;
  EXPECT_TRUE(d.active());
  // The step must come before sampling, since scatter is laid across the direction of travel.
  advance_stroke_direction(context, 0.0, 5.0);  // moving down: scatter runs along x
  for (int i = 0; i < 200; ++i) {
    const BrushDabVariation v = sample_dab_variation(d, rng, context, 10);
    ASSERT_GE(v.size, 0.3);
    ASSERT_LE(v.size, 1.0);
    ASSERT_GE(v.opacity, 0.03);
    // The scatter of 2.0 times the 10 passed in gives at most 20 to either side.
    ASSERT_LE(std::abs(v.offset_x), 20.0);
    ASSERT_EQ(v.offset_y, 0.0);
  }
}

TEST(SampleDabVariation, ColourSampledOncePerStrokeWhenAsked) {
  BrushDynamics d;
  d.color_enabled = true;
  d.hue_jitter = 1.0;
  d.fg_bg_jitter = 1.0;
  d.color_per_dab = false;
  BrushDynamicsRng rng;
  rng.seed(5);
  BrushDynamicsStrokeContext context;
  const BrushDabVariation first = sample_dab_variation(d, rng, context, 10);
  const std::uint64_t after_first = rng.state;
  const BrushDabVariation second = sample_dab_variation(d, rng, context, 10);
  // An unchanged state proves the colour was remembered, not drawn again.
  EXPECT_EQ(rng.state, after_first);
  EXPECT_EQ(second.hue, first.hue);
  EXPECT_EQ(second.mix, first.mix);
}

TEST(AdvanceStrokeDirection, SmoothsTowardsTheNewStep) {
  BrushDynamicsStrokeContext context;
  // A step of length 0 has no direction to normalise and is ignored.
  advance_stroke_direction(context, 0.0, 0.0);
  EXPECT_FALSE(context.has_direction);
  advance_stroke_direction(context, 3.0, 0.0);
  EXPECT_TRUE(context.has_first_direction);
  EXPECT_EQ(context.direction_x, 1.0);
  // The step is scaled to length 1 before blending, so its length of 2 does not add weight. The
  // result is about (0.88, 0.47).
  advance_stroke_direction(context, 0.0, 2.0);
  // 0.65 (1, 0) + 0.35 (0, 1), normalised.
  EXPECT_NEAR(context.direction_x, 0.65 / std::hypot(0.65, 0.35), 1e-12);
  EXPECT_NEAR(context.direction_y, 0.35 / std::hypot(0.65, 0.35), 1e-12);
  EXPECT_EQ(context.first_direction_x, 1.0);
}

}  // namespace
}  // namespace kestro
