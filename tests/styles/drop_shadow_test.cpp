// Tests of the drop shadow: its geometry, spread and size, knock-out, sweep, masks and grain.
#include "styles/drop_shadow.h"

#include <gtest/gtest.h>

#include "styles/effect_test_target.h"
#include "styles/layer_style_effects_impl.h"

namespace kestro::render_detail {
namespace {

using test::paint_alpha;
using test::shape_layer;

const Rect kShadowCanvas{-40, -40, 120, 120};

LayerDropShadow shadow(float size = 0.0f, float spread = 0.0f) {
  LayerDropShadow r;
  r.enabled = true;
  r.opacity = 0.5f;
  r.size = size;
  r.spread = spread;
  r.layer_conceals = false;
  return r;
}

std::optional<EffectPaint> drop_shadow_plan(const Layer& layer, const LayerDropShadow& r, Rect clip = kShadowCanvas) {
  return plan_drop_shadow(layer, layer.pixels(), clip, layer.bounds(), r, std::nullopt, nullptr, 0);
}

// Photoshop's default light (angle 120) with odd distances: the horizontal share is an exact
// half (distance x cos 60), rounded up, so distance 5 moves the shadow by (3, 4), as the
// stored composite of ag-psd's blend-mode file shows.
TEST(DropShadow, LandsAtTheOffsetOfAngleAndDistance) {
  struct Case {
    float angle;
    float distance;
    int dx;
    int dy;
  };
  const Layer layer = shape_layer({0, 0, 10, 10});
  for (const Case c : {Case{120, 5, 3, 4}, Case{120, 3, 2, 3}, Case{120, 7, 4, 6},
                       Case{120, 10, 5, 9}, Case{60, 5, -3, 4}}) {
    SCOPED_TRACE(testing::Message() << c.angle << " " << c.distance);
    LayerDropShadow r = shadow();
    r.angle = c.angle;
    r.distance = c.distance;
    const auto paint = drop_shadow_plan(layer, r);
    ASSERT_TRUE(paint);
    // The moved box grown by a margin of 2.
    EXPECT_EQ(paint->area, (Rect{c.dx - 2, c.dy - 2, 14, 14}));
    for (int y = c.dy - 2; y < c.dy + 12; ++y) {
      for (int x = c.dx - 2; x < c.dx + 12; ++x) {
        const bool inside = x >= c.dx && x < c.dx + 10 && y >= c.dy && y < c.dy + 10;
        ASSERT_FLOAT_EQ(paint_alpha(paint, x, y), inside ? 0.5f : 0.0f) << x << "," << y;
      }
    }
    EXPECT_EQ(paint->field, DissolveField::drop_shadow);
  }
}

TEST(DropShadow, NothingToDraw) {
  const Layer layer = shape_layer({0, 0, 10, 10});
  LayerDropShadow disabled = shadow();
  disabled.enabled = false;
  LayerDropShadow clear = shadow();
  clear.opacity = 0.0f;
  EXPECT_FALSE(drop_shadow_plan(layer, disabled));
  EXPECT_FALSE(drop_shadow_plan(layer, clear));
  EXPECT_FALSE(drop_shadow_plan(shape_layer({0, 0, 10, 10}, 0), shadow()));
  EXPECT_FALSE(drop_shadow_plan(layer, shadow(), {30, 30, 5, 5}));
}

TEST(DropShadow, SpreadTakesAHardShareOfTheSize) {
  const Layer layer = shape_layer({0, 0, 10, 10});
  LayerDropShadow hard = shadow(10.0f, 100.0f);
  hard.distance = 0.0f;
  const auto paint = drop_shadow_plan(layer, hard);
  ASSERT_TRUE(paint);
  EXPECT_FLOAT_EQ(paint_alpha(paint, -10, 5), 0.5f);  // dilated by 10, no blur
  EXPECT_FLOAT_EQ(paint_alpha(paint, -11, 5), 0.0f);  // past the one-pixel ramp
  EXPECT_FLOAT_EQ(paint_alpha(paint, 19, 5), 0.5f);

  LayerDropShadow soft = hard;
  soft.spread = 50.0f;  // dilated by 5, tent of 5
  const auto blurred = drop_shadow_plan(layer, soft);
  EXPECT_FLOAT_EQ(paint_alpha(blurred, 5, 5), 0.5f);
  EXPECT_GT(paint_alpha(blurred, -8, 5), 0.0f);
  EXPECT_LT(paint_alpha(blurred, -8, 5), paint_alpha(blurred, -3, 5));
  EXPECT_FLOAT_EQ(paint_alpha(blurred, -10, 5), 0.0f);
}

TEST(DropShadow, LayerConcealsTheShadowUnderIt) {
  struct Case {
    const char* name;
    std::uint8_t alpha;
    float fill;
    float under;  // the shadow's alpha under the layer, at opacity 0.5
  };
  const Case cases[] = {
      {"opaque, fill 1", 255, 1.0f, 0.0f},
      {"half transparent, fill 1", 128, 1.0f, 0.5f * 128 / 255},
      {"opaque, fill 0", 255, 0.0f, 0.0f},
      {"half transparent, fill 0", 128, 0.0f, 0.5f * 128 / 255 * (1.0f - 128 / 255.0f)},
      {"opaque, fill 0.5", 255, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer = shape_layer({0, 0, 10, 10}, c.alpha);
    layer.set_fill_opacity(c.fill);
    LayerDropShadow r = shadow();
    r.layer_conceals = true;
    const auto paint = drop_shadow_plan(layer, r);
    EXPECT_NEAR(paint_alpha(paint, 5, 5), c.under, 1e-6f);
    EXPECT_NEAR(paint_alpha(paint, 11, 13), 0.5f * c.alpha / 255, 1e-6f);  // beside the layer
  }
  // A group counts its fill as 1.
  Layer group(9, "group", LayerKind::group);
  group.set_fill_opacity(0.0f);
  const Layer silhouette = shape_layer({0, 0, 10, 10}, 128);
  LayerDropShadow r = shadow();
  r.layer_conceals = true;
  const auto paint = plan_drop_shadow(group, silhouette.pixels(), kShadowCanvas, silhouette.bounds(), r,
                                      std::nullopt, nullptr, 0);
  EXPECT_NEAR(paint_alpha(paint, 5, 5), 0.5f * 128 / 255, 1e-6f);
}

TEST(DropShadow, SweepSmearsTowardTheOffset) {
  const Layer line = shape_layer({0, 0, 1, 5});
  LayerDropShadow r = shadow();
  r.sweep = true;
  r.angle = 180.0f;  // straight right
  r.distance = 10.0f;
  const auto swept = drop_shadow_plan(line, r);
  for (int x = -1; x <= 12; ++x) {
    EXPECT_FLOAT_EQ(paint_alpha(swept, x, 2), x >= 0 && x <= 10 ? 0.5f : 0.0f) << x;
  }
  r.sweep_fade = 100.0f;
  const auto faded = drop_shadow_plan(line, r);
  EXPECT_FLOAT_EQ(paint_alpha(faded, 0, 2), 0.5f);
  EXPECT_FLOAT_EQ(paint_alpha(faded, 5, 2), 0.25f);

  LayerDropShadow still = shadow();
  still.sweep = true;
  still.distance = 0.0f;
  LayerDropShadow plain = still;
  plain.sweep = false;
  EXPECT_EQ(drop_shadow_plan(line, still)->alpha, drop_shadow_plan(line, plain)->alpha);
}

TEST(DropShadow, LayerMaskCastsAndOptionallyHides) {
  // A raster mask hiding the right half of a 10 x 10 layer; shadow straight down by 5.
  Layer layer = shape_layer({0, 0, 10, 10});
  LayerMask mask;
  mask.bounds = {0, 0, 10, 10};
  mask.pixels = PixelBuffer(10, 10, PixelFormat::gray8());
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 5; ++x) mask.pixels.pixel(x, y)[0] = 255;
  }
  layer.set_mask(mask);
  LayerDropShadow r = shadow();
  r.angle = 90.0f;
  r.distance = 5.0f;
  const auto cast = drop_shadow_plan(layer, r);
  EXPECT_FLOAT_EQ(paint_alpha(cast, 2, 12), 0.5f);
  EXPECT_FLOAT_EQ(paint_alpha(cast, 7, 12), 0.0f);  // the hidden half casts nothing
  r.angle = 0.0f;                                   // to the left: (-5, 0)
  r.distance = -5.0f;                               // a negative distance reverses it: to the right
  const auto landed = drop_shadow_plan(layer, r);
  EXPECT_FLOAT_EQ(paint_alpha(landed, 7, 5), 0.5f);  // lands in the hidden area, drawn

  layer.layer_style().layer_mask_hides_effects = true;
  const auto hidden = drop_shadow_plan(layer, r);
  EXPECT_FLOAT_EQ(paint_alpha(hidden, 7, 5), 0.0f);
  EXPECT_FLOAT_EQ(paint_alpha(hidden, 12, 5), 0.0f);  // beyond the mask: its default colour 0
}

TEST(DropShadow, RendersThroughCompositeEffectColor) {
  const Layer layer = shape_layer({0, 0, 4, 4});
  LayerDropShadow r = shadow();
  r.blend_mode = BlendMode::dissolve;
  r.opacity = 1.0f;
  test::EffectTestTarget target({-10, -10, 30, 30});
  render_drop_shadow(target, layer, layer.pixels(), {-10, -10, 30, 30}, layer.bounds(), r,
                     std::nullopt, nullptr, 0);
  for (const test::TargetWrite& w : target.writes) {
    EXPECT_EQ(w.mode, BlendMode::normal);
    EXPECT_EQ(w.alpha, 1.0f);
  }
  EXPECT_EQ(target.writes.size(), 16u);  // the opaque shadow: every pixel drawn
  EXPECT_EQ(target.alpha(4, 7), 1.0f);
}

}  // namespace
}  // namespace kestro::render_detail
