// The filters the executor computes itself, through the registry, against worked values and an
// independent model of Analog Grain's hash.
#include "filters/inline_filters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// Runs filters by name through the shared registry, with overrides laid over their defaults, and
// compares the pixels with results worked out separately. Analog Grain is checked against a second
// implementation of its hash, the per-pixel filters against their formulas over all 256 greys.
// Vignette, edge detection and the automatic filters are checked at chosen pixels whose result can
// be derived by hand. Several tests also look for settings or images that must leave the bytes
// unchanged.
std::array<int, 4> inline_pixel_at(const PixelBuffer& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// The grain hash written out in 64-bit arithmetic with explicit 32-bit wrapping.
int grain_model(std::uint64_t x, std::uint64_t y, std::uint64_t channel, int amount, int value) {
  // Masking after each multiplication gives the wrapping of 32-bit unsigned arithmetic. The
  // products themselves fit in 64 bits: a 32-bit hash times a factor below 2^31 stays below 2^63.
  constexpr std::uint64_t kMask = 0xFFFFFFFFu;
  // The largest shift is 0.3 of the amount, rounded: 100 gives 30, 50 gives 15, 7 gives 2 and 1
  // gives 0.
  const int half = static_cast<int>(std::floor(amount * 0.3 + 0.5));
  const std::uint64_t span = 2 * static_cast<std::uint64_t>(half) + 1;
  // Adding 1 to the coordinates and the channel keeps row 0, column 0 and channel 0 from
  // multiplying to zero and dropping out of the hash.
  std::uint64_t h = (((y + 1) * 19349663) & kMask) ^ (((x + 1) * 73856093) & kMask);
  h ^= ((channel + 1) * 83492791) & kMask;
  h = ((h ^ (h >> 13)) * 1274126177) & kMask;
  h ^= h >> 16;
  // The remainder runs from 0 to 2 * half, so taking half away centres it on zero. At amount 100 a
  // value of 250 with remainder 60 becomes 250 + 60 - 30 = 280 and is clamped to 255.
  return std::clamp(value + static_cast<int>(h % span) - half, 0, 255);
}

TEST(InlineFilters, AnalogGrainMatchesTheHashModel) {
  const PixelBuffer image = test::pattern_image(23, 17);
  for (const int amount : {100, 50, 7}) {
    SCOPED_TRACE(amount);
    const PixelBuffer grainy = test::builtin_applied("film_grain", image, {{"amount", std::int64_t{amount}}});
    for (int y = 0; y < 17; ++y) {
      for (int x = 0; x < 23; ++x) {
        // The channel is part of the hash, so the grain is coloured rather than one shift for the
        // whole pixel.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(grainy.pixel(x, y)[c], grain_model(x, y, c, amount, image.pixel(x, y)[c]));
        EXPECT_EQ(grainy.pixel(x, y)[3], image.pixel(x, y)[3]);
      }
    }
  }
  // Amount 1 rounds to a half of 0 and a span of 1; the remainder is then 0 and no pixel moves.
  EXPECT_EQ(test::bytes(test::builtin_applied("film_grain", image, {{"amount", std::int64_t{1}}})), test::bytes(image));
}

TEST(InlineFilters, PerPixelFiltersOnWorkedValues) {
  // Column x holds grey x, so one row covers each 8-bit value. Alpha 200 shows whether a filter
  // touches it.
  const PixelBuffer greys = test::rgba_image(256, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    const auto v = static_cast<std::uint8_t>(x);
    return {v, v, v, 200};
  });
  // The comparison includes the threshold itself: at 0 even black turns white, and at 255 only 255
  // does.
  const PixelBuffer white = test::builtin_applied("threshold", greys, {{"threshold", std::int64_t{0}}});
  const PixelBuffer strict = test::builtin_applied("threshold", greys, {{"threshold", std::int64_t{255}}});
  // Four levels lie 85 apart. Grey 42 gives 42 * 3 / 255 = 0.49 and goes to 0, while 43 gives 0.51
  // and goes to 85.
  const PixelBuffer steps = test::builtin_applied("posterize", greys, {{"levels", std::int64_t{4}}});
  const PixelBuffer brighter = test::builtin_applied("brightness_contrast", greys, {{"brightness", std::int64_t{10}}, {"contrast", std::int64_t{50}}});
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(white.pixel(v, 0)[0], 255);
    EXPECT_EQ(strict.pixel(v, 0)[1], v == 255 ? 255 : 0);
    // Four levels: the nearest of 0, 85, 170 and 255.
    EXPECT_EQ(steps.pixel(v, 0)[2], std::lround(std::round(v * 3 / 255.0) * 85)) << v;
    // Contrast 50 is a slope of 1.5 about 128, and brightness then adds 10. Grey 100 becomes -28 *
    // 1.5 + 138 = 96; grey 0 would be -54 and is clamped to 0.
    EXPECT_EQ(brighter.pixel(v, 0)[0], std::clamp<long>(std::lround((v - 128) * 1.5 + 138), 0, 255)) << v;
    EXPECT_EQ(brighter.pixel(v, 0)[3], 200);
  }
  EXPECT_EQ(test::bytes(test::builtin_applied("brightness_contrast", greys)), test::bytes(greys));
}

TEST(InlineFilters, VignetteEdgeDetectAndAutoLevels) {
  const PixelBuffer grey = test::rgba_image(9, 7, [](int, int) -> std::array<std::uint8_t, 4> { return {200, 100, 50, 255}; });
  const PixelBuffer dark = test::builtin_applied("vignette", grey, {{"strength", std::int64_t{100}}});
  EXPECT_EQ(inline_pixel_at(dark, 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
  // With odd sides, pixel (4, 3) is the exact centre of the 9 x 7 image, where even full strength
  // darkens nothing.
  EXPECT_EQ(inline_pixel_at(dark, 4, 3), inline_pixel_at(grey, 4, 3));
  PixelBuffer single = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {9, 9, 9, 9}; });
  test::ProgressRecorder recorder;
  FilterInvocation vignette = test::builtin_registry().default_invocation("kestro.filters.vignette", {}, {});
  test::builtin_registry().apply(vignette, single, &recorder.progress);
  // A single pixel makes the vignette return without reporting any progress, so callers cannot
  // count on a final report.
  EXPECT_TRUE(recorder.reports.empty());
  EXPECT_EQ(inline_pixel_at(single, 0, 0), (std::array<int, 4>{9, 9, 9, 9}));

  // A one-pixel-wide column has no horizontal gradient; a horizontal step inside it does.
  const PixelBuffer column = test::rgba_image(1, 6, [](int, int y) -> std::array<std::uint8_t, 4> {
    const std::uint8_t v = y < 3 ? 0 : 100;
    return {v, v, v, 255};
  });
  const PixelBuffer edges = test::builtin_applied("edge_detect", column);
  // The rows around row 0 are both black, as the step only starts at row 3.
  EXPECT_EQ(edges.pixel(0, 0)[0], 0);
  EXPECT_EQ(edges.pixel(0, 2)[0], 255);  // gy = 4 x 100 clamped
  // Strength scales the gradient before the clamp: 400 * 0.5 = 200. Clamping first would give
  // about 128.
  EXPECT_EQ(test::builtin_applied("edge_detect", column, {{"strength", std::int64_t{50}}}).pixel(0, 2)[0], 200);

  // Flat images leave the automatic filters with no record: the identity.
  const PixelBuffer level = test::rgba_image(9, 7, [](int, int) -> std::array<std::uint8_t, 4> { return {90, 90, 90, 40}; });
  for (const char* name : {"auto_tone", "auto_contrast", "auto_color"}) {
    EXPECT_EQ(test::bytes(test::builtin_applied(name, level)), test::bytes(level)) << name;
  }
  // Auto Contrast stretches a narrow range over the whole of 0..255, all three channels alike.
  const PixelBuffer narrow = test::rgba_image(50, 50, [](int x, int y) -> std::array<std::uint8_t, 4> {
    // Red and green run from 100 to 150 and blue from 80 to 130. Pixel (0, 0) holds the lowest
    // blue and (25, 25) the highest red, the two ends of the shared stretch.
    const auto v = static_cast<std::uint8_t>(100 + (x + y) % 51);
    return {v, v, static_cast<std::uint8_t>(v - 20), 255};
  });
  const PixelBuffer stretched = test::builtin_applied("auto_contrast", narrow);
  EXPECT_LT(stretched.pixel(0, 0)[2], 5);
  EXPECT_GT(stretched.pixel(25, 25)[0], 250);
  EXPECT_EQ(test::bytes(test::builtin_applied("auto_contrast", narrow, {{"amount", std::int64_t{0}}})), test::bytes(narrow));
}

}  // namespace
}  // namespace kestro
