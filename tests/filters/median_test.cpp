// Median and Dust & Scratches against a brute-force sorted-window median.
#include "filters/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "filters/filter_test_support.h"
#include "filters/renderer_frame.h"

namespace kestro {
namespace {

// Per channel, the median of the edge-replicated (2r + 1)^2 window by sorting; colours of
// transparent samples come from their nearest visible pixel.
PixelBuffer sorted_window_median(const PixelBuffer& image, int r, bool colours_only) {
  const int w = image.width();
  const int h = image.height();
  // Computed once for the whole image, so nearest_visible can be looked up with the same row-major
  // index as the pixels.
  const TransparentColorExtension extension = extend_transparent_colors({image, Rect::from_size(w, h)}, nullptr);
  // Starting from a copy lets the skipped channels keep their source values: alpha when
  // colours_only is set, and the colours when no pixel is visible.
  PixelBuffer out = image;
  std::vector<int> window;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < (colours_only ? 3 : 4); ++c) {
        // With nothing visible there is no colour to borrow, so the stored colours stay. Alpha
        // still goes through the median.
        if (c < 3 && extension.no_visible_pixels) continue;
        window.clear();
        for (int j = -r; j <= r; ++j) {
          for (int i = -r; i <= r; ++i) {
            // Clamping repeats the border pixels, so each window holds the full (2r + 1)^2 entries
            // even where it is larger than the image.
            const int sx = std::clamp(x + i, 0, w - 1);
            const int sy = std::clamp(y + j, 0, h - 1);
            std::size_t index = static_cast<std::size_t>(sy) * w + sx;
            // Only colours are redirected to a visible pixel. Alpha is read at the sample itself,
            // otherwise transparent areas would count as visible in their own median.
            if (c < 3 && image.data()[index * 4 + 3] == 0 && !extension.nearest_visible.empty()) {
              index = extension.nearest_visible[index];
            }
            window.push_back(image.data()[index * 4 + c]);
          }
        }
        std::sort(window.begin(), window.end());
        // The count is odd, so size / 2 is the true middle: for r = 1 it is entry 4 of 9, with
        // four entries on either side.
        out.pixel(x, y)[c] = static_cast<std::uint8_t>(window[window.size() / 2]);
      }
    }
  }
  return out;
}

// Builds a repeatable noise image. The generator state lives in the by-value seed, which the
// callback changes through its reference capture, so each pixel continues the sequence and the
// same arguments give the same image.
PixelBuffer random_image(int w, int h, std::uint32_t seed, bool transparency) {
  return test::rgba_image(w, h, [&](int, int) -> std::array<std::uint8_t, 4> {
    const auto next = [&] {
      // The unsigned arithmetic wraps modulo 2^32. The top byte is taken because the low bits of
      // such a generator repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      return static_cast<std::uint8_t>(seed >> 24);
    };
    // Four draws in a fixed order. Alpha is drawn even for opaque images, so a seed gives the same
    // colours with and without transparency.
    const std::uint8_t r = next(), g = next(), b = next(), a = next();
    // Draws below 90 become fully transparent, about a third of the pixels. The others keep alphas
    // from 90 to 255, so partial transparency is covered too.
    return {r, g, b, static_cast<std::uint8_t>(transparency ? (a < 90 ? 0 : a) : 255)};
  });
}

TEST(MedianRenderer, EqualsTheSortedWindowMedian) {
  struct Case {
    const char* name;
    PixelBuffer image;
    double radius;
  };
  // The cases reach the window's corners: a fractional radius, a 9-row window over 6 rows where
  // each window runs past an edge, and a width of 1 where each horizontal neighbour is the same
  // column.
  const Case cases[] = {
      {"radius 1.7 is a 3 x 3 window", random_image(17, 13, 1, true), 1.7},
      {"radius 2", random_image(17, 13, 2, true), 2.0},
      {"radius 4 wider than the image is tall", random_image(23, 6, 3, true), 4.0},
      {"opaque", random_image(11, 14, 4, false), 3.0},
      {"single column", random_image(1, 9, 5, true), 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The origin is away from zero while the reference knows only the image, so the pixels must
    // not depend on where the bounds lie.
    const Rect bounds{-4, 9, c.image.width(), c.image.height()};
    const FilterRenderResult result = render_photoshop_median(c.image, bounds, c.radius, nullptr);
    EXPECT_EQ(result.bounds, bounds);
    // The reference takes the floor of the radius, 1.7 becoming 1, and filters alpha as well as
    // colour.
    EXPECT_EQ(test::bytes(result.pixels),
              test::bytes(sorted_window_median(c.image, static_cast<int>(std::floor(c.radius)), false)));
  }
  // A fully transparent image keeps alpha 0 and its stored colours.
  const PixelBuffer clear = test::rgba_image(4, 3, [](int x, int) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 60), 7, 9, 0};
  });
  EXPECT_EQ(test::bytes(render_photoshop_median(clear, {0, 0, 4, 3}, 1, nullptr).pixels), test::bytes(clear));
}

TEST(DustAndScratchesRenderer, KeepsTheMedianOnlyPastTheThreshold) {
  // With threshold 0 every pixel whose median differs is replaced: the sorted-window median
  // colours with the source alpha.
  const PixelBuffer image = random_image(15, 12, 7, true);
  PixelBuffer expected = sorted_window_median(image, 2, true);
  const FilterRenderResult all = render_photoshop_dust_and_scratches(image, {0, 0, 15, 12}, 2, 0, nullptr);
  EXPECT_EQ(test::bytes(all.pixels), test::bytes(expected));

  // A white speck on black: removed up to threshold 254, kept at 255; a difference equal to the
  // threshold keeps the pixel's own colour.
  const PixelBuffer speck = test::rgba_image(5, 5, [](int x, int y) -> std::array<std::uint8_t, 4> {
    // The 3 x 3 window at the centre holds one 255 and eight zeros, so its median is 0 and the
    // difference is 255.
    const std::uint8_t v = x == 2 && y == 2 ? 255 : 0;
    return {v, v, v, 255};
  });
  for (const int threshold : {0, 254, 255}) {
    const FilterRenderResult out = render_photoshop_dust_and_scratches(speck, {0, 0, 5, 5}, 1, threshold, nullptr);
    EXPECT_EQ(out.pixels.pixel(2, 2)[0], threshold == 255 ? 255 : 0) << threshold;
  }
  const PixelBuffer step = test::rgba_image(3, 3, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x == 1 && y == 1 ? 140 : 100), 0, 0, 255};
  });
  // The centre's median is 100, from eight values of 100 and one of 140, so the difference is 40.
  // Threshold 40 keeps 140 and threshold 39 gives way to 100.
  EXPECT_EQ(render_photoshop_dust_and_scratches(step, {0, 0, 3, 3}, 1, 40, nullptr).pixels.pixel(1, 1)[0], 140);
  EXPECT_EQ(render_photoshop_dust_and_scratches(step, {0, 0, 3, 3}, 1, 39, nullptr).pixels.pixel(1, 1)[0], 100);

  // A transparent pixel beside red leaves red but stays transparent; a wholly transparent
  // image comes back as it was.
  const PixelBuffer edge = test::rgba_image(4, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    // The transparent pixels store blue 90, which would show in the result if hidden colours
    // entered the median.
    return x < 2 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 90, 0};
  });
  const FilterRenderResult red = render_photoshop_dust_and_scratches(edge, {0, 0, 4, 1}, 1, 0, nullptr);
  // The window at x = 3 covers only transparent samples, columns 2 and 3. Their colours come from
  // the nearest visible pixel, the red one at x = 1.
  EXPECT_EQ((std::array<int, 4>{red.pixels.pixel(3, 0)[0], red.pixels.pixel(3, 0)[1], red.pixels.pixel(3, 0)[2],
                                red.pixels.pixel(3, 0)[3]}),
            (std::array<int, 4>{255, 0, 0, 0}));
  const PixelBuffer clear(3, 3, PixelFormat::rgba8());
  EXPECT_EQ(test::bytes(render_photoshop_dust_and_scratches(clear, {0, 0, 3, 3}, 1, 0, nullptr).pixels), test::bytes(clear));
}

TEST(MedianRenderer, ChecksItsInputAndReportsFivePhases) {
  const PixelBuffer image = random_image(6, 5, 9, true);
  // Values just outside 1 to 500, and NaN. NaN compares false with everything, so a plain test for
  // "below 1 or above 500" would let it through.
  for (const double radius : {0.99, 500.5, std::nan("")}) {
    EXPECT_THROW(render_photoshop_median(image, {0, 0, 6, 5}, radius, nullptr), std::invalid_argument) << radius;
  }
  // Caught by hand because the message is compared too. 256 is one above the largest 8-bit
  // difference.
  try {
    render_photoshop_dust_and_scratches(image, {0, 0, 6, 5}, 1, 256, nullptr);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid Photoshop Dust & Scratches input");
  }
  test::ProgressRecorder recorder;
  render_photoshop_median(image, {0, 0, 6, 5}, 1, &recorder.progress);
  // An assertion that ends the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(recorder.reports.empty());
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{5000000, 5000000, 0}));
  // The first value of the reports may stand still from one phase to the next but must not fall.
  for (std::size_t i = 1; i < recorder.reports.size(); ++i) {
    EXPECT_LE(std::get<0>(recorder.reports[i - 1]), std::get<0>(recorder.reports[i]));
  }
  // The recorder is used again, so the reports of the finished run are dropped before the
  // cancelled one.
  recorder.reports.clear();
  recorder.cancel_at = 3;
  EXPECT_THROW(render_photoshop_median(image, {0, 0, 6, 5}, 1, &recorder.progress), FilterCancelled);
}

}  // namespace
}  // namespace kestro
