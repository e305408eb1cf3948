// Tests of the inner glow: edge and centre sources under both techniques, and its gates.
#include "styles/inner_glow.h"

#include <gtest/gtest.h>

#include "styles/effect_test_target.h"
#include "styles/mask_blur.h"

namespace kestro::render_detail {
namespace {

using test::paint_alpha;
using test::shape_layer;

const Rect kInnerGlowCanvas{-10, -10, 60, 60};

LayerInnerGlow inner_glow_of(float size, std::int32_t source, std::int32_t technique) {
  LayerInnerGlow r;
  r.enabled = true;
  r.opacity = 0.5f;
  r.size = size;
  r.source = source;
  r.technique = technique;
  return r;
}

std::optional<EffectPaint> inner_glow_plan(const Layer& layer, const LayerInnerGlow& r) {
  return plan_inner_glow(layer, layer.pixels(), kInnerGlowCanvas, layer.bounds(), r, std::nullopt, nullptr,
                         0, nullptr);
}

TEST(InnerGlow, SizeZero) {
  const Layer square = shape_layer({0, 0, 20, 20});
  EXPECT_FALSE(inner_glow_plan(square, inner_glow_of(0.0f, 1, 0)));   // an edge glow needs a size
  EXPECT_FALSE(inner_glow_plan(square, inner_glow_of(-3.0f, 7, 0)));  // any source but 0 is an edge
  // Centre, softer: 1 - min((1 - a) x gain, 1) covers an opaque inside fully.
  LayerInnerGlow centre = inner_glow_of(0.0f, 0, 0);
  const auto paint = inner_glow_plan(square, centre);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 10, 10), 0.5f);
  const Layer half = shape_layer({0, 0, 20, 20}, 204);  // a = 0.8
  centre.range = 50.0f;
  EXPECT_NEAR(paint_alpha(inner_glow_plan(half, centre), 5, 5), 0.8f * (1.0f - 0.4f) * 0.5f, 1e-6f);
}

TEST(InnerGlow, EdgeGlowIsStrongestAtTheEdge) {
  const Layer square = shape_layer({0, 0, 20, 20});
  for (const std::int32_t technique : {0, 1, 2}) {
    SCOPED_TRACE(technique);
    const auto paint = inner_glow_plan(square, inner_glow_of(6.0f, 1, technique));
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->field, DissolveField::inner_glow);
    EXPECT_GT(paint_alpha(paint, 0, 10), paint_alpha(paint, 3, 10));
    EXPECT_FLOAT_EQ(paint_alpha(paint, 10, 10), 0.0f);
    EXPECT_EQ(paint_alpha(paint, -1, 10), -1.0f);  // outside the shape: not handed on
  }
}

TEST(InnerGlow, PreciseCentreWithoutChokeIsTheBlurredAlpha) {
  const Layer square = shape_layer({0, 0, 20, 20});
  const auto paint = inner_glow_plan(square, inner_glow_of(6.0f, 0, 1));
  // The mask is the layer alpha over the clipped mask rect, blurred 3 times with radius 3;
  // the rect reaches 3 x 3 + 1 beyond the layer, where the alpha is 0.
  std::vector<float> expected(40 * 40, 0.0f);
  for (int y = 10; y < 30; ++y) {
    for (int x = 10; x < 30; ++x) expected[static_cast<std::size_t>(y * 40 + x)] = 1.0f;
  }
  blur_mask_in_place(expected, 40, 40, 3, 3);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 10, 10), expected[20 * 40 + 20] * 0.5f);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 0, 0), expected[10 * 40 + 10] * 0.5f);
}

TEST(InnerGlow, RangeAffectsOnlyTheSofterTechnique) {
  const Layer square = shape_layer({0, 0, 20, 20});
  LayerInnerGlow precise = inner_glow_of(6.0f, 1, 1);
  LayerInnerGlow narrowed = precise;
  narrowed.range = 30.0f;
  EXPECT_EQ(inner_glow_plan(square, precise)->alpha, inner_glow_plan(square, narrowed)->alpha);
  LayerInnerGlow softer = inner_glow_of(6.0f, 1, 0);
  LayerInnerGlow reaching = softer;
  reaching.range = 30.0f;
  EXPECT_GT(paint_alpha(inner_glow_plan(square, reaching), 4, 10), paint_alpha(inner_glow_plan(square, softer), 4, 10));
}

}  // namespace
}  // namespace kestro::render_detail
