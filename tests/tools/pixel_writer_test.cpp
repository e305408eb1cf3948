// Tests of the pixel writers and the selection weight.
#include "tools/pixel_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "tools/palette_lut.h"

namespace kestro {
namespace {

// Checks how one pixel is written and how strongly the selection lets paint through. Each blend
// case runs through both writers, which must agree as long as no palette is set. A further test
// sets a palette and follows the order of threshold, full write and snap. The last test adds
// bounds, mask and coverage to the same options one by one, so each step shows which of them takes
// precedence.
struct BlendCase {
  const char* name;
  std::array<std::uint8_t, 4> before;
  // With 3 channels the fourth byte is no part of the pixel and must come back unchanged.
  std::uint16_t channels;
  EditColor color;
  bool erase;
  bool preserve;
  float coverage;
  std::array<std::uint8_t, 4> after;
  // The writer's return value: whether any byte of the pixel changed.
  bool changed;
};

TEST(WritePixelBlend, HandComputedPixels) {
  // Over the half-transparent pixel, strength 0.25 gives alpha 100 x 0.75 + 63.75 = 138.75, so
  // 139, and red 255 x 63.75 / 138.75 = 117. The last case sets no second colour, so black going
  // to 128 at half strength shows that it starts as white.
  const BlendCase cases[] = {
      {"coverage 0", {1, 2, 3, 4}, 4, {0, 0, 0, 255}, false, false, 0.0f, {1, 2, 3, 4}, false},
      {"negative coverage", {1, 2, 3, 4}, 4, {0, 0, 0, 255}, false, false, -1.0f, {1, 2, 3, 4}, false},
      {"NaN coverage", {1, 2, 3, 4}, 4, {0, 0, 0, 255}, false, false, std::nanf(""), {1, 2, 3, 4}, false},
      {"opaque onto transparent", {9, 9, 9, 0}, 4, {0, 0, 0, 255}, false, false, 1.0f, {0, 0, 0, 255}, true},
      {"faint onto transparent keeps alpha 1", {9, 9, 9, 0}, 4, {0, 0, 0, 255}, false, false, 0.001f, {0, 0, 0, 1}, true},
      {"colour alpha 0 paints nothing", {9, 9, 9, 0}, 4, {200, 0, 0, 0}, false, false, 1.0f, {9, 9, 9, 0}, false},
      {"colour alpha 0 erases nothing", {9, 9, 9, 200}, 4, {0, 0, 0, 0}, true, false, 1.0f, {9, 9, 9, 200}, false},
      {"near-full strength copies the colour", {100, 100, 100, 0}, 3, {201, 7, 9, 255}, false, false, 0.9995f, {201, 7, 9, 0}, true},
      {"half strength averages, halves away from zero", {100, 100, 100, 0}, 3, {201, 100, 0, 255}, false, false, 0.5f, {151, 100, 50, 0}, true},
      {"over a half-transparent pixel", {0, 0, 255, 100}, 4, {255, 0, 0, 255}, false, false, 0.25f, {117, 0, 138, 139}, true},
      {"preserve: transparent pixel untouched", {5, 5, 5, 0}, 4, {255, 0, 0, 255}, false, true, 1.0f, {5, 5, 5, 0}, false},
      {"preserve: erase leaves alpha", {5, 5, 5, 90}, 4, {255, 0, 0, 255}, true, true, 1.0f, {5, 5, 5, 90}, false},
      {"preserve: colour mixed, alpha kept", {0, 0, 0, 90}, 4, {255, 0, 0, 255}, false, true, 0.5f, {128, 0, 0, 90}, true},
      {"erase at full strength", {7, 8, 9, 200}, 4, {0, 0, 0, 255}, true, false, 1.0f, {7, 8, 9, 0}, true},
      {"erase at half strength", {7, 8, 9, 200}, 4, {0, 0, 0, 255}, true, false, 0.5f, {7, 8, 9, 100}, true},
      {"erase without alpha mixes the second colour", {0, 0, 0, 0}, 3, {0, 0, 0, 255}, true, false, 0.5f, {128, 128, 128, 0}, true},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, 4> pixel = c.before;
    EditOptions options;
    options.color = c.color;
    options.preserve_transparency = c.preserve;
    EXPECT_EQ(write_pixel_blend(pixel.data(), c.channels, options, c.erase, c.coverage), c.changed);
    EXPECT_EQ(pixel, c.after);
    // The first writer may have changed the pixel, so the second one starts again from the same
    // bytes.
    pixel = c.before;
    EXPECT_EQ(write_pixel(pixel.data(), c.channels, options, c.erase, c.coverage), c.changed);
    EXPECT_EQ(pixel, c.after);
  }
}

TEST(WritePixel, SnapsToThePaletteAboveTheCoverageThreshold) {
  PaletteLut lut;
  const RgbColor colors[] = {{0, 0, 0}, {255, 255, 255}};
  lut.build(colors);
  // The last value is the coverage threshold that the 0.4 and 0.6 writes below fall on either side
  // of.
  PaletteSnapContext context{&lut, 128, 0.5f};
  EditOptions options;
  options.color = {100, 100, 100, 255};
  options.palette_snap = &context;

  std::array<std::uint8_t, 4> faint{9, 9, 9, 0};
  // Without a palette even coverage 0.001 leaves alpha 1. With one, coverage under the threshold
  // writes nothing, so no soft edge appears.
  EXPECT_FALSE(write_pixel(faint.data(), 4, options, false, 0.4f));
  EXPECT_EQ(faint, (std::array<std::uint8_t, 4>{9, 9, 9, 0}));

  // Written at full coverage, then snapped: grey 100 is nearer black.
  std::array<std::uint8_t, 4> strong{9, 9, 9, 0};
  EXPECT_TRUE(write_pixel(strong.data(), 4, options, false, 0.6f));
  EXPECT_EQ(strong, (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

  // A write that changes nothing is not snapped either.
  std::array<std::uint8_t, 4> same{100, 100, 100, 255};
  // Snapping would have turned this grey black, so the unchanged bytes prove that it was skipped.
  EXPECT_FALSE(write_pixel(same.data(), 4, options, false, 1.0f));
  EXPECT_EQ(same, (std::array<std::uint8_t, 4>{100, 100, 100, 255}));
}

TEST(SelectionWeight, CoverageThenMaskThenBounds) {
  EditOptions options;
  // With no selection set, every pixel takes full paint.
  EXPECT_EQ(selection_weight(options, 5, 5), 1.0f);
  options.selection_bounds = Rect{0, 0, 4, 4};
  EXPECT_EQ(selection_weight(options, 3, 3), 1.0f);
  // The right edge is exclusive: bounds of width 4 from 0 end at x = 3.
  EXPECT_EQ(selection_weight(options, 4, 3), 0.0f);
  options.selection_mask = [](int x, int) { return x == 4; };
  // This pixel lies outside the bounds, but once a mask is set it decides alone.
  EXPECT_EQ(selection_weight(options, 4, 3), 1.0f);
  // Coverage overrides the mask, which would refuse x = 1 and x = 2. The values -1, 2 and NaN test
  // the clamping to 0..1 and the rule that NaN counts as unselected.
  options.selection_coverage = [](int x, int) {
    return x == 0 ? -1.0f : x == 1 ? 2.0f : x == 2 ? 0.25f : std::numeric_limits<float>::quiet_NaN();
  };
  EXPECT_EQ(selection_weight(options, 0, 0), 0.0f);
  EXPECT_EQ(selection_weight(options, 1, 0), 1.0f);
  EXPECT_EQ(selection_weight(options, 2, 0), 0.25f);
  EXPECT_EQ(selection_weight(options, 3, 0), 0.0f);
}

}  // namespace
}  // namespace kestro
