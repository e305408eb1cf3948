// The fixed-setting starters of the built-in filters.
#include "filters/builtin_starters.h"

#include <gtest/gtest.h>

#include <set>

#include "filters/filter_registry.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// Takes the buffer by value, so the caller's image stays as it was and can serve as the reference.
// Applying by identifier alone runs the starter, with its fixed settings and no parameters.
PixelBuffer started(const std::string& name, PixelBuffer buffer) {
  test::builtin_registry().apply("kestro.filters." + name, buffer);
  return buffer;
}

// Requires a buffer with four channels: it reads p[3], which in an RGB image would belong to the
// next pixel. Widening to int lets the expected values be written as plain numbers.
std::array<int, 4> starter_pixel_at(const PixelBuffer& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(BuiltinStarters, RefuseOtherDepthsAndLeaveSmallFormatsAlone) {
  // These starters work on each channel whatever their number, so a gray image is not expected to
  // stay the same. All others must leave it alone.
  const std::set<std::string> any_channels = {"invert", "posterize", "film_grain"};
  // Filters missing from this set are not checked for alpha. When a starter is added that writes
  // colour only, its name has to be listed here to be covered.
  const std::set<std::string> keeps_alpha = {
      "invert",     "brightness_contrast", "grayscale",      "desaturate",   "auto_tone",    "auto_contrast",
      "auto_color", "noir",                "cinematic_matte", "vintage_fade", "sepia",        "threshold",
      "posterize",  "color_halftone",      "film_grain",     "vignette",     "soft_glow",    "punchy_color",
      "sharpen",    "unsharp_mask",        "edge_detect",    "emboss",       "glowing_edges", "add_noise",
      "high_pass",  "dust_and_scratches",  "plastic_wrap"};
  for (const FilterDefinition& d : test::builtin_registry().filters()) {
    // 15 is the length of "kestro.filters.".
    const std::string name = d.id.substr(15);
    SCOPED_TRACE(name);
    PixelBuffer deep(2, 2, PixelFormat::rgb16());
    try {
      d.apply(deep);
      FAIL();
    } catch (const std::invalid_argument& e) {
      // The message differs from the one the executor gives for invocations, so this shows that
      // the starter has its own depth check.
      EXPECT_STREQ(e.what(), "Starter built-in filters support UInt8 buffers only");
    }
    PixelBuffer gray(3, 2, PixelFormat::gray8());
    gray.clear(40);
    d.apply(gray);
    if (!any_channels.count(name)) {
      EXPECT_EQ(test::bytes(gray), std::vector<std::uint8_t>(6, 40));
    }
    PixelBuffer empty(0, 3, PixelFormat::rgba8());
    // There is nothing to compare afterwards; the test is that an empty buffer passes through
    // without an exception.
    d.apply(empty);
    // Clouds makes the image opaque; the per-pixel starters and those that write colour only
    // keep alpha.
    const PixelBuffer image = test::pattern_image(9, 8);
    const PixelBuffer out = started(name, image);
    // 72 is the number of pixels in the 9 x 8 image.
    for (int i = 0; i < 72; ++i) {
      if (name == "clouds") {
        EXPECT_EQ(out.data()[i * 4 + 3], 255);
      }
      if (keeps_alpha.count(name)) {
        EXPECT_EQ(out.data()[i * 4 + 3], image.data()[i * 4 + 3]) << i;
      }
    }
  }
  // With two channels both are inverted, 255 - 10 = 245 and 255 - 20 = 235, whereas in the RGBA
  // image above Invert has to keep the fourth channel.
  PixelBuffer two(1, 1, {ColorModel::gray, BitDepth::u8, 2});
  two.data()[0] = 10;
  two.data()[1] = 20;
  test::builtin_registry().apply("kestro.filters.invert", two);
  EXPECT_EQ(test::bytes(two), (std::vector<std::uint8_t>{245, 235}));
}

TEST(BuiltinStarters, PerPixelValues) {
  const PixelBuffer greys = test::rgba_image(4, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    // These values sit on both sides of two borders between the four bands of 64 levels. 63 falls
    // in band 0 and 64 in band 1, 191 in band 2 and 192 in band 3; the outputs are 255 / 3 = 85
    // apart.
    const std::uint8_t v = std::array<std::uint8_t, 4>{63, 64, 191, 192}[static_cast<std::size_t>(x)];
    return {v, v, v, 3};
  });
  EXPECT_EQ(test::bytes(started("posterize", greys)),
            (std::vector<std::uint8_t>{0, 0, 0, 3, 85, 85, 85, 3, 170, 170, 170, 3, 255, 255, 255, 3}));
  const PixelBuffer edge = test::rgba_image(2, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    // The threshold is inclusive: 128 turns white and 127 black.
    const std::uint8_t v = x == 0 ? 128 : 127;
    return {v, v, v, 255};
  });
  EXPECT_EQ(test::bytes(started("threshold", edge)), (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
  const PixelBuffer white = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {255, 255, 255, 9}; });
  EXPECT_EQ(test::bytes(started("sepia", white)), (std::vector<std::uint8_t>{255, 255, 238, 9}));
  const PixelBuffer flat = test::rgba_image(5, 3, [](int, int) -> std::array<std::uint8_t, 4> { return {200, 100, 40, 255}; });
  const PixelBuffer vignetted = started("vignette", flat);
  // (2, 1) is the exact centre of a 5 x 3 image, where the vignette has no effect.
  EXPECT_EQ(starter_pixel_at(vignetted, 2, 1), starter_pixel_at(flat, 2, 1));
  // The corners keep 45 percent of each colour: 200, 100 and 40 become 90, 45 and 18. Checking the
  // opposite corner too shows that the falloff is symmetric.
  EXPECT_EQ(starter_pixel_at(vignetted, 0, 0), (std::array<int, 4>{90, 45, 18, 255}));
  EXPECT_EQ(starter_pixel_at(vignetted, 4, 2), (std::array<int, 4>{90, 45, 18, 255}));
  // A single pixel is its own centre, so it must stay as it is even though the image has no extent
  // to measure a distance against.
  EXPECT_EQ(test::bytes(started("vignette", white)), test::bytes(white));
  const PixelBuffer image = test::pattern_image(11, 9);
  EXPECT_EQ(test::bytes(started("desaturate", image)), test::bytes(started("grayscale", image)));
  // The grain must be repeatable, so two runs on the same image give the same bytes.
  EXPECT_EQ(test::bytes(started("film_grain", image)), test::bytes(started("film_grain", image)));
  // Clouds replaces the picture altogether: with the size equal, the result does not depend on the
  // earlier contents.
  EXPECT_EQ(test::bytes(started("clouds", image)), test::bytes(started("clouds", PixelBuffer(11, 9, PixelFormat::rgba8()))));
  const PixelBuffer grey = test::rgba_image(5, 3, [](int, int) -> std::array<std::uint8_t, 4> { return {120, 120, 120, 7}; });
  // A uniform gray offers no range to stretch and no colour cast to correct, so these starters
  // must not shift it.
  for (const char* name : {"auto_tone", "auto_contrast", "auto_color", "brightness_contrast"}) {
    EXPECT_EQ(test::bytes(started(name, grey)), test::bytes(grey)) << name;
  }
}

TEST(BuiltinStarters, NeighbourhoodStartersOnFlatSingleAndTransparentImages) {
  const PixelBuffer flat = test::rgba_image(7, 6, [](int, int) -> std::array<std::uint8_t, 4> { return {33, 66, 99, 255}; });
  const PixelBuffer pixel = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {1, 2, 3, 255}; });
  // The hidden colour under zero alpha is deliberately not black, so that a filter which averages
  // it without weighting by alpha shows up.
  const PixelBuffer clear = test::rgba_image(6, 6, [](int, int) -> std::array<std::uint8_t, 4> { return {200, 0, 90, 0}; });
  for (const char* name : {"box_blur", "gaussian_blur", "motion_blur", "radial_blur", "wave", "pinch_bloat", "pixelate",
                           "sharpen", "unsharp_mask"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::bytes(started(name, flat)), test::bytes(flat));
    EXPECT_EQ(test::bytes(started(name, pixel)), test::bytes(pixel));
    // The averaging starters that rewrite every pixel carry no colour out of transparency.
    if (std::string(name) != "sharpen" && std::string(name) != "unsharp_mask" && std::string(name) != "pinch_bloat") {
      EXPECT_EQ(test::bytes(started(name, clear)), std::vector<std::uint8_t>(6 * 6 * 4, 0));
    }
  }
  EXPECT_EQ(starter_pixel_at(started("edge_detect", flat), 3, 3), (std::array<int, 4>{0, 0, 0, 255}));
  // Without relief Emboss gives mid-gray. The sample is taken in the corner, where part of the
  // neighbourhood lies outside the image.
  EXPECT_EQ(starter_pixel_at(started("emboss", flat), 0, 0), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(starter_pixel_at(started("glowing_edges", flat), 6, 5), (std::array<int, 4>{0, 0, 0, 255}));
  // Twirl and Pinch/Bloat leave the corners (beyond the radius) and, for the pinch, the centre.
  const PixelBuffer image = test::pattern_image(9, 9);
  for (const char* name : {"twirl", "pinch_bloat"}) {
    const PixelBuffer out = started(name, image);
    EXPECT_EQ(starter_pixel_at(out, 0, 0), starter_pixel_at(image, 0, 0)) << name;
    EXPECT_EQ(starter_pixel_at(out, 8, 8), starter_pixel_at(image, 8, 8)) << name;
    // Guards the corner checks, which a filter that did nothing at all would pass as well.
    EXPECT_NE(test::bytes(out), test::bytes(image)) << name;
  }
  // (4, 4) is the centre of the 9 x 9 image.
  EXPECT_EQ(starter_pixel_at(started("pinch_bloat", image), 4, 4), starter_pixel_at(image, 4, 4));
  // Pixelate works on cells of 4 x 4, 1 x 4, 4 x 1 and 1 x 1 of a 5 x 5 image.
  const PixelBuffer ramp = test::rgba_image(5, 5, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40), 0, 255};
  });
  const PixelBuffer cells = started("pixelate", ramp);
  // Columns 0 to 3 hold 0, 40, 80 and 120, whose mean is 60.
  EXPECT_EQ(starter_pixel_at(cells, 0, 0), (std::array<int, 4>{60, 60, 0, 255}));
  // The narrow cell holds only column 4, so its red is 160. Dividing by a full cell's pixel count
  // instead of the actual one would darken it.
  EXPECT_EQ(starter_pixel_at(cells, 4, 0), (std::array<int, 4>{160, 60, 0, 255}));
  EXPECT_EQ(starter_pixel_at(cells, 0, 4), (std::array<int, 4>{60, 160, 0, 255}));
  EXPECT_EQ(starter_pixel_at(cells, 4, 4), (std::array<int, 4>{160, 160, 0, 255}));
  // Unsharp Mask leaves differences from its tent blur below 8 alone.
  const PixelBuffer gentle = test::rgba_image(9, 9, [](int x, int) -> std::array<std::uint8_t, 4> {
    // Red rises by just 1 per column, so no pixel differs from its blurred value by as much as 8.
    return {static_cast<std::uint8_t>(100 + x), 50, 50, 255};
  });
  EXPECT_EQ(test::bytes(started("unsharp_mask", gentle)), test::bytes(gentle));
}

}  // namespace
}  // namespace kestro
