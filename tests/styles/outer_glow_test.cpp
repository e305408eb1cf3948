// Tests of the outer glow: its reach, the two techniques, the range, and the knock-out.
#include "styles/outer_glow.h"

#include <gtest/gtest.h>

#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using test::paint_alpha;
using test::shape_layer;

const Rect kOuterGlowCanvas{-40, -40, 120, 120};

LayerOuterGlow outer_glow_of(float size, std::int32_t technique = 0) {
  LayerOuterGlow r;
  r.enabled = true;
  r.opacity = 1.0f;
  r.size = size;
  r.technique = technique;
  return r;
}

std::optional<EffectPaint> outer_glow_plan(const Layer& layer, const LayerOuterGlow& r) {
  return plan_outer_glow(layer, layer.pixels(), kOuterGlowCanvas, layer.bounds(), r, std::nullopt, nullptr,
                         0);
}

TEST(OuterGlow, ReachesSizePlusTwoAroundTheVisiblePixels) {
  const Layer layer = shape_layer({0, 0, 10, 10});
  const auto paint = outer_glow_plan(layer, outer_glow_of(5.0f));
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->area, (Rect{-7, -7, 24, 24}));
  EXPECT_EQ(paint->field, DissolveField::outer_glow);
  EXPECT_FALSE(outer_glow_plan(layer, outer_glow_of(0.0f)));  // unlike a shadow, no size draws nothing
  LayerOuterGlow clear = outer_glow_of(5.0f);
  clear.opacity = 0.0f;
  EXPECT_FALSE(outer_glow_plan(layer, clear));
}

TEST(OuterGlow, NeverDrawnUnderOpaquePixels) {
  for (const std::int32_t technique : {0, 1}) {
    Layer layer = shape_layer({0, 0, 10, 10});
    layer.set_fill_opacity(0.3f);
    const auto paint = outer_glow_plan(layer, outer_glow_of(5.0f, technique));
    EXPECT_EQ(paint_alpha(paint, 5, 5), 0.0f) << technique;
    EXPECT_GT(paint_alpha(paint, -2, 5), 0.0f) << technique;
  }
  // Under a half-transparent pixel with fill 1 the factor is 1, with fill 0 it is 1 - H.
  Layer half = shape_layer({0, 0, 10, 10}, 128);
  const float m = paint_alpha(outer_glow_plan(half, outer_glow_of(5.0f)), 5, 5);
  half.set_fill_opacity(0.0f);
  EXPECT_NEAR(paint_alpha(outer_glow_plan(half, outer_glow_of(5.0f)), 5, 5), m * (1.0f - 128 / 255.0f), 1e-6f);
}

TEST(OuterGlow, TechniquesAndRange) {
  const Layer layer = shape_layer({0, 0, 10, 10});
  // Softer with spread 100: a hard dilation by the size.
  LayerOuterGlow hard = outer_glow_of(10.0f);
  hard.spread = 100.0f;
  EXPECT_FLOAT_EQ(paint_alpha(outer_glow_plan(layer, hard), -10, 5), 1.0f);
  EXPECT_FLOAT_EQ(paint_alpha(outer_glow_plan(layer, hard), -11, 5), 0.0f);

  // Precise: a smoothstep from the edge to 0 at the size; any technique but 0 is precise.
  for (const std::int32_t technique : {1, 2, -7}) {
    const auto precise = outer_glow_plan(layer, outer_glow_of(10.0f, technique));
    EXPECT_FLOAT_EQ(paint_alpha(precise, -5, 5), 0.5f);  // halfway: smoothstep 0.5
    EXPECT_FLOAT_EQ(paint_alpha(precise, -10, 5), 0.0f);
  }

  // The range raises the softer mask only.
  LayerOuterGlow full_range = outer_glow_of(6.0f);
  LayerOuterGlow half_range = full_range;
  half_range.range = 50.0f;
  const float base = paint_alpha(outer_glow_plan(layer, full_range), -4, 5);
  ASSERT_GT(base, 0.0f);
  ASSERT_LT(base, 0.5f);
  EXPECT_FLOAT_EQ(paint_alpha(outer_glow_plan(layer, half_range), -4, 5), 2.0f * base);
  LayerOuterGlow precise_half = half_range;
  precise_half.technique = 1;
  LayerOuterGlow precise_full = full_range;
  precise_full.technique = 1;
  EXPECT_EQ(outer_glow_plan(layer, precise_half)->alpha, outer_glow_plan(layer, precise_full)->alpha);
}

}  // namespace
}  // namespace kestro::render_detail
