// Tests of the colour, gradient and pattern overlays drawn as passes of their own.
#include "styles/overlays.h"

#include <gtest/gtest.h>

#include "color/gradient.h"
#include "model/effects_reference_point.h"
#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using test::paint_alpha;
using test::shape_layer;

// Larger than the layers used here, so it does not cut the painted area; tests of a missed canvas
// pass their own rectangle.
const Rect kCanvas{0, 0, 40, 40};

// The colour names the tile pixel: red is 100 in column 1 and green is 100 in row 1, so a shifted
// lookup shows up as a wrong colour. Pixel (1, 1) has colour but no alpha, for the tests of
// transparent tile pixels.
PatternStore store_with_tile() {
  PatternStore store;
  PatternResource pattern;
  pattern.id = "tile";
  pattern.tile = PixelBuffer(2, 2, PixelFormat::rgba8());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      std::uint8_t* p = pattern.tile.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(100 * x);
      p[1] = static_cast<std::uint8_t>(100 * y);
      p[3] = x == 1 && y == 1 ? 0 : 255;
    }
  }
  store.resources.push_back(pattern);
  return store;
}

// The pixel alpha, the layer opacity and the overlay opacity multiply: 128 / 255 x 0.5 x 0.5,
// about 0.125. There is no plan at all when the overlay opacity is 0 or the canvas misses the
// layer, which ends at 8 while that canvas starts at 20.
TEST(Overlays, ColourOverlayAlpha) {
  Layer layer = shape_layer({2, 2, 6, 6}, 128);
  layer.set_opacity(0.5f);
  LayerColorOverlay r;
  r.enabled = true;
  r.opacity = 0.5f;
  StrokeKnockoutPlane knockout{{4, 4, 1, 1}, {0.0f}};
  const auto paint = plan_color_overlay(layer, layer.pixels(), kCanvas, layer.bounds(), r,
                                        std::nullopt, &knockout);
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->area, layer.bounds());
  EXPECT_EQ(paint->field, DissolveField::color_overlay);
  EXPECT_FLOAT_EQ(paint_alpha(paint, 3, 3), 128 / 255.0f * 0.25f);
  EXPECT_EQ(paint_alpha(paint, 4, 4), 0.0f);  // knocked out, still handed on
  r.opacity = 0.0f;
  EXPECT_FALSE(
      plan_color_overlay(layer, layer.pixels(), kCanvas, layer.bounds(), r, std::nullopt, nullptr));
  r.opacity = 1.0f;
  EXPECT_FALSE(plan_color_overlay(layer, layer.pixels(), {20, 20, 5, 5}, layer.bounds(), r,
                                  std::nullopt, nullptr));
}

TEST(Overlays, GradientSpansTheVisiblePixelsWhenAligned) {
  // A 20 x 4 layer whose pixels are visible from column 10 on.
  PixelBuffer pixels(20, 4, PixelFormat::rgba8());
  for (int y = 0; y < 4; ++y) {
    for (int x = 10; x < 20; ++x) pixels.pixel(x, y)[3] = 255;
  }
  Layer layer(4, "half", pixels);
  LayerGradientFill r;
  r.enabled = true;
  r.gradient.angle = 0.0f;  // left to right
  r.gradient.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {200, 200, 200}}};
  r.gradient.style = 5;  // shape burst is laid out as linear
  const auto aligned =
      plan_gradient_fill(layer, pixels, kCanvas, layer.bounds(), r, std::nullopt, nullptr);
  ASSERT_TRUE(aligned);
  EXPECT_EQ(paint_alpha(aligned, 5, 1), -1.0f);  // transparent: not handed on
  // The colours are stored row by row over the painted area, 20 wide here. Aligned, the gradient
  // runs over columns 10 to 19, so their centres lie near 0.05 and 0.95, about 10 and 190 of 200;
  // the limits leave some slack.
  const RgbColor first = aligned->colors[1 * 20 + 10];
  const RgbColor last = aligned->colors[1 * 20 + 19];
  EXPECT_LT(first.r, 20);
  EXPECT_GT(last.r, 170);
  r.gradient.align = false;  // spans the whole layer: the visible half is the bright half
  const auto whole =
      plan_gradient_fill(layer, pixels, kCanvas, layer.bounds(), r, std::nullopt, nullptr);
  // Over the full width, column 10 lies just past the middle, near 105, where the aligned gradient
  // was still almost black.
  EXPECT_GT(whole->colors[1 * 20 + 10].r, 80);
  EXPECT_EQ(whole->field, DissolveField::gradient_fill);
}

// The phase moves the tile origin to column 1, so columns 1 and 2 show tile columns 0 and 1.
TEST(Overlays, PatternIsTiledFromItsPhase) {
  const PatternStore store = store_with_tile();
  Layer layer = shape_layer({0, 0, 8, 8});
  LayerPatternOverlay r;
  r.enabled = true;
  r.pattern_id = "tile";
  r.phase_x = 1.0f;
  r.link_with_layer = false;
  const auto paint = plan_pattern_overlay(layer, layer.pixels(), kCanvas, layer.bounds(), r,
                                          std::nullopt, &store, nullptr);
  ASSERT_TRUE(paint);
  EXPECT_EQ(paint->field, DissolveField::pattern_overlay);
  EXPECT_EQ(paint->colors[0 * 8 + 1], (RgbColor{0, 0, 0}));    // tile (0, 0) at the phase
  EXPECT_EQ(paint->colors[0 * 8 + 2], (RgbColor{100, 0, 0}));  // tile (1, 0)
  EXPECT_EQ(paint->colors[1 * 8 + 1], (RgbColor{0, 100, 0}));  // tile (0, 1)
  EXPECT_EQ(paint_alpha(paint, 2, 1), -1.0f);  // tile (1, 1) is transparent: skipped

  // Linked, the layer's effects reference point moves it.
  set_layer_effects_reference_point(layer, 1.0, 1.0);
  r.link_with_layer = true;
  const auto linked = plan_pattern_overlay(layer, layer.pixels(), kCanvas, layer.bounds(), r,
                                           std::nullopt, &store, nullptr);
  // The reference point (1, 1) adds to the phase and puts the tile origin at (2, 1). The same
  // pixel fell on the transparent tile pixel before linking.
  EXPECT_EQ(linked->colors[1 * 8 + 2], (RgbColor{0, 0, 0}));

  r.pattern_id = "missing";
  EXPECT_FALSE(plan_pattern_overlay(layer, layer.pixels(), kCanvas, layer.bounds(), r, std::nullopt,
                                    &store, nullptr));
  r.pattern_id = "tile";
  EXPECT_FALSE(plan_pattern_overlay(layer, layer.pixels(), kCanvas, layer.bounds(), r, std::nullopt,
                                    nullptr, nullptr));
}

// At this scale one pixel spans many whole tiles, so it takes the mean of the four tile pixels.
// Red is (0 + 100 + 0 + 100) / 4 = 50, with the transparent pixel's colour counted in full;
// weighting by alpha would give 33. Three of the four are opaque, hence alpha 0.75.
TEST(Overlays, PatternScaleBelowTheFloorAveragesTheTile) {
  const PatternStore store = store_with_tile();
  const Layer layer = shape_layer({0, 0, 3, 3});
  LayerPatternOverlay r;
  r.enabled = true;
  r.pattern_id = "tile";
  r.scale = 0.005f;  // counts as 0.01: 100 x 100 tile pixels per pixel
  const auto paint = plan_pattern_overlay(layer, layer.pixels(), kCanvas, layer.bounds(), r,
                                          std::nullopt, &store, nullptr);
  EXPECT_EQ(paint->colors[0], (RgbColor{50, 50, 0}));
  EXPECT_FLOAT_EQ(paint_alpha(paint, 0, 0), 0.75f);
}

}  // namespace
}  // namespace kestro::render_detail
