// Tests of the inner shadow: its bands inside the shape, the offset clamp, the interior rule
// and the knock-out plane.
#include "styles/inner_shadow.h"

#include <gtest/gtest.h>

#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using test::paint_alpha;
using test::shape_layer;

const Rect kInnerShadowCanvas{-10, -10, 140, 140};

LayerInnerShadow inner(float angle, float distance, float size = 0.0f) {
  LayerInnerShadow r;
  r.enabled = true;
  r.opacity = 0.5f;
  r.angle = angle;
  r.distance = distance;
  r.size = size;
  return r;
}

std::optional<EffectPaint> inner_shadow_plan(const Layer& layer, const LayerInnerShadow& r,
                                const StrokeKnockoutPlane* knockout = nullptr) {
  return plan_inner_shadow(layer, layer.pixels(), kInnerShadowCanvas, layer.bounds(), r, std::nullopt, nullptr,
                           0, knockout);
}

TEST(InnerShadow, BandsAlongTheEdgesFacingTheLight) {
  const Layer square = shape_layer({0, 0, 100, 100});
  const auto paint = inner_shadow_plan(square, inner(120.0f, 10.0f));  // offset (5, 9)
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->area, (Rect{0, 0, 100, 100}));
  EXPECT_EQ(paint->field, DissolveField::inner_shadow);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 50, 8), 0.5f);  // top band, 9 rows
  EXPECT_FLOAT_EQ(paint_alpha(paint, 50, 9), 0.0f);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 4, 50), 0.5f);  // left band, 5 columns
  EXPECT_FLOAT_EQ(paint_alpha(paint, 5, 50), 0.0f);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 99, 99), 0.0f);
}

// At angle 120 an odd distance has an exact half as its horizontal share (distance x cos 60),
// which rounds up: the left band is that many columns wide, the top band distance x sin 60
// rows high.
TEST(InnerShadow, OddDistancesAtTheDefaultAngleRoundTheHalfUp) {
  struct Case {
    float distance;
    int columns;
    int rows;
  };
  const Layer square = shape_layer({0, 0, 40, 40});
  for (const Case c : {Case{5, 3, 4}, Case{3, 2, 3}, Case{7, 4, 6}, Case{21, 11, 18}}) {
    SCOPED_TRACE(c.distance);
    const auto paint = inner_shadow_plan(square, inner(120.0f, c.distance));
    ASSERT_TRUE(paint);
    EXPECT_FLOAT_EQ(paint_alpha(paint, c.columns - 1, 30), 0.5f);
    EXPECT_FLOAT_EQ(paint_alpha(paint, c.columns, 30), 0.0f);
    EXPECT_FLOAT_EQ(paint_alpha(paint, 30, c.rows - 1), 0.5f);
    EXPECT_FLOAT_EQ(paint_alpha(paint, 30, c.rows), 0.0f);
  }
}

TEST(InnerShadow, FarDistanceCoversTheWholeShape) {
  const Layer square = shape_layer({0, 0, 20, 20});
  const auto paint = inner_shadow_plan(square, inner(90.0f, 100000.0f));
  for (const int y : {0, 10, 19}) {
    EXPECT_FLOAT_EQ(paint_alpha(paint, 10, y), 0.5f) << y;
  }
}

TEST(InnerShadow, PartialAlphaAndNoOffset) {
  const Layer half = shape_layer({0, 0, 8, 8}, 128);
  const auto paint = inner_shadow_plan(half, inner(120.0f, 0.0f));
  const float a = 128 / 255.0f;
  EXPECT_NEAR(paint_alpha(paint, 4, 4), a * (1.0f - a) * 0.5f, 1e-6f);

  // Transparent pixels are not handed on; a knock-out of 0 still hands the pixel on.
  PixelBuffer pixels(4, 1, PixelFormat::rgba8());
  pixels.pixel(1, 0)[3] = 255;
  pixels.pixel(2, 0)[3] = 255;
  Layer sparse(3, "sparse", pixels);
  StrokeKnockoutPlane knockout{{2, 0, 1, 1}, {0.0f}};
  const auto knocked = inner_shadow_plan(sparse, inner(90.0f, 1.0f), &knockout);
  EXPECT_EQ(paint_alpha(knocked, 0, 0), -1.0f);
  EXPECT_FLOAT_EQ(paint_alpha(knocked, 1, 0), 0.5f);  // the row above is empty
  EXPECT_EQ(paint_alpha(knocked, 2, 0), 0.0f);

  LayerInnerShadow off = inner(90.0f, 1.0f);
  off.enabled = false;
  EXPECT_FALSE(inner_shadow_plan(sparse, off));
  EXPECT_FALSE(plan_inner_shadow(sparse, sparse.pixels(), {10, 10, 5, 5}, sparse.bounds(),
                                 inner(90.0f, 1.0f), std::nullopt, nullptr, 0, nullptr));
}

}  // namespace
}  // namespace kestro::render_detail
