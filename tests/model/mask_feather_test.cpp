// Tests of mask feathering: box radii, the running-mean blur against a naive reference, and
// the feathered mask of a layer with its work area and limits.
#include "model/mask_feather.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>

#include "model/layer_builders.h"
#include "support/reference_box_blur.h"

namespace kestro {
namespace {

// For the whole feathers here the radii are f - 1, f - 1 and f, so 10 gives 9, 9, 10. Feathers of
// 0.5 and below come out as three zeros, which means no blur. Non-finite feathers also give zeros,
// while a finite 1e9 is clamped and gives the radii of 1000.
TEST(MaskFeather, BoxRadii) {
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double feather;
    std::array<int, 3> radii;
  } cases[] = {
      {2, {1, 1, 2}},       {10, {9, 9, 10}},       {1, {0, 0, 1}},
      {0.5, {0, 0, 0}},     {0.06, {0, 0, 0}},      {0, {0, 0, 0}},
      {kInf, {0, 0, 0}},    {-kInf, {0, 0, 0}},     {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0}},
      {1000, {999, 999, 1000}}, {1e9, {999, 999, 1000}},  // clamped to the stated maximum
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feather);
    EXPECT_EQ(mask_feather_box_radii(c.feather), c.radii);
  }
}

TEST(MaskFeather, BlurMatchesANaiveReference) {
  // A fixed seed gives the same planes on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  // The planes include some one sample wide or high, zero radii in first and middle place, and
  // radii past the plane, such as 40 on 5 x 3.
  const struct {
    int width, height;
    std::array<int, 3> radii;
  } cases[] = {
      {37, 23, {1, 1, 2}}, {37, 23, {9, 9, 10}}, {5, 3, {0, 7, 40}}, {1, 9, {2, 0, 3}}, {16, 1, {3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " r" << c.radii[2]);
    std::vector<std::uint16_t> plane(std::size_t(c.width * c.height));
    for (std::uint16_t& v : plane) v = std::uint16_t(random() % 65536);
    std::vector<std::uint16_t> expected = plane;
    // Samples are rounded back to 16 bits after each pass, so the order of radii and directions
    // matters for an exact match.
    for (const int r : c.radii) {
      if (r <= 0) continue;
      expected = test::reference_box_pass(expected, c.width, c.height, r, true);
      expected = test::reference_box_pass(expected, c.width, c.height, r, false);
    }
    mask_feather_blur(plane, c.width, c.height, c.radii);
    EXPECT_EQ(plane, expected);
  }

  std::vector<std::uint16_t> small(5);
  // 2 x 3 needs six samples and the plane has five.
  EXPECT_THROW(mask_feather_blur(small, 2, 3, {1, 1, 1}), std::invalid_argument);
  // A radius far beyond the plane neither hangs nor overflows: every window is nearly half
  // first sample and half last sample.
  std::vector<std::uint16_t> huge_radius{0, 65535, 65535};
  mask_feather_blur(huge_radius, 3, 1, {0, 0, std::numeric_limits<int>::max()});
  // With r the radius, the first window holds r + 1 zeros and r samples of 65535, just under
  // 32767.5, and rounds down. The second holds r zeros and r + 1 of 65535, just over it, and
  // rounds up.
  EXPECT_EQ(huge_radius, (std::vector<std::uint16_t>{32767, 32768, 32768}));
}

// The mask is fully opaque over its bounds. An empty canvas, the default, sets no limit on the
// spread.
Layer feathered_layer(Rect bounds, double feather, Rect canvas = {}) {
  Layer layer = test::pixel_layer(1);
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  mask.pixels.clear(255);
  mask.feather = feather;
  mask.feather_canvas = canvas;
  layer.set_mask(mask);
  return layer;
}

TEST(MaskFeather, FeatheredMaskSpreadsOverItsWorkArea) {
  // A mask 10 wide from here ends at the largest int32, so adding the blur's reach to its right
  // edge would overflow.
  constexpr std::int32_t kFarRight = std::numeric_limits<std::int32_t>::max() - 10;
  // The reach is the sum of the radii: feather 2 gives 1 + 1 + 2 = 4, so 10 grows to 18 and starts
  // at -4. A canvas of 12 from 0 cuts that to 0 to 12.
  const struct {
    const char* name;
    Rect bounds;
    double feather;
    Rect canvas;
    bool feathered;
    Rect placement;  // x, y relative to the bounds, and the feathered size
  } cases[] = {
      {"spreads by the blur's reach", {0, 0, 10, 10}, 2, {}, true, {-4, -4, 18, 18}},
      {"limited to the canvas", {0, 0, 10, 10}, 2, {0, 0, 12, 12}, true, {0, 0, 12, 12}},
      {"at the 0.05 threshold", {0, 0, 10, 10}, 0.05, {}, false, {}},
      {"radii all 0", {0, 0, 10, 10}, 0.06, {}, false, {}},
      {"infinite feather", {0, 0, 10, 10}, std::numeric_limits<double>::infinity(), {}, false, {}},
      {"huge feather, clamped", {0, 0, 10, 10}, 1e9, {0, 0, 12, 12}, true, {0, 0, 12, 12}},
      {"canvas away from the mask", {0, 0, 10, 10}, 2, {100, 100, 5, 5}, false, {}},
      {"at the end of the coordinate range", {kFarRight, 0, 10, 10}, 1, {}, true, {-1, -1, 12, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The layer is a temporary, gone after this statement, so the result must not depend on it.
    const auto feathered = feathered_layer_mask(feathered_layer(c.bounds, c.feather, c.canvas));
    ASSERT_EQ(feathered != nullptr, c.feathered);
    // Where no feathered mask is expected, the placement in the table is not looked at.
    if (!feathered) continue;
    EXPECT_EQ((Rect{feathered->x, feathered->y, feathered->pixels.width(),
                    feathered->pixels.height()}),
              c.placement);
    EXPECT_EQ(feathered->pixels.format(), PixelFormat::gray8());
  }
}

TEST(MaskFeather, FeatheredValuesFadeFromTheMaskEdge) {
  const Layer layer = feathered_layer({0, 0, 10, 10}, 2);
  const auto feathered = feathered_layer_mask(layer);
  ASSERT_TRUE(feathered);
  const PixelBuffer& pixels = feathered->pixels;  // the mask's corner is at (4, 4)
  // The far corner gets 1/45 of the weight along each axis, 255 / 2025 in all, which rounds to 0.
  EXPECT_EQ(pixels.pixel(0, 0)[0], 0);
  // Five samples in from the mask's edge, beyond the reach of 4, nothing outside the mask is mixed
  // in.
  EXPECT_EQ(pixels.pixel(9, 9)[0], 255);
  // This is the mask's first column, well inside it vertically. 27 of the 45 horizontal weights
  // fall on the mask, so about 153 is expected.
  const std::uint8_t edge = pixels.pixel(4, 9)[0];
  EXPECT_GT(edge, 64);
  EXPECT_LT(edge, 192);
  EXPECT_EQ(feathered_layer_mask(layer), feathered);  // served from the cache
}

TEST(MaskFeather, NothingToFeatherWithoutAGrayMask) {
  EXPECT_EQ(feathered_layer_mask(test::pixel_layer(1)), nullptr);
  Layer empty_pixels = feathered_layer({0, 0, 10, 10}, 2);
  // Only the pixels are emptied; the bounds stay 10 x 10 and the feather 2.
  empty_pixels.mask()->pixels = PixelBuffer();
  EXPECT_EQ(feathered_layer_mask(empty_pixels), nullptr);
  Layer rgb = feathered_layer({0, 0, 1, 1}, 2);
  // The size still matches the bounds, so the format alone rules this mask out.
  rgb.mask()->pixels = PixelBuffer(1, 1, PixelFormat::rgb8());
  EXPECT_EQ(feathered_layer_mask(rgb), nullptr);
}

}  // namespace
}  // namespace kestro
