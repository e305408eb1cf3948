// The Box Blur renderer: its two ways of summing and its edge cases.
#include "filters/box_blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(BoxBlurRenderer, UniformTransparentAndSinglePixelImages) {
  const PixelBuffer uniform = test::rgba_image(9, 7, [](int, int) -> std::array<std::uint8_t, 4> { return {10, 200, 77, 255}; });
  for (const double radius : {5.0, 20.0, 2000.0}) {  // ring, sliding sums, windows of edge pixels
    EXPECT_EQ(test::bytes(render_box_blur(uniform, {0, 0, 9, 7}, radius, nullptr).pixels), test::bytes(uniform)) << radius;
  }
  const PixelBuffer clear = test::rgba_image(5, 5, [](int, int) -> std::array<std::uint8_t, 4> { return {90, 90, 90, 0}; });
  EXPECT_EQ(test::bytes(render_box_blur(clear, {0, 0, 5, 5}, 3, nullptr).pixels), std::vector<std::uint8_t>(100, 0));
  // One opaque red pixel in a transparent 9 x 9 image, radius 1: its 3 x 3 neighbourhood turns
  // red with alpha 255 / 9 rounded; everything else stays transparent black.
  const PixelBuffer dot = test::rgba_image(9, 9, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return x == 4 && y == 4 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
  });
  const FilterRenderResult out = render_box_blur(dot, {0, 0, 9, 9}, 1.9, nullptr);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool near = std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1;
      const std::uint8_t* p = out.pixels.pixel(x, y);
      EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                near ? (std::array<int, 4>{255, 0, 0, 28}) : (std::array<int, 4>{0, 0, 0, 0}));
    }
  }
  EXPECT_THROW(render_box_blur(dot, {0, 0, 9, 9}, 0.9, nullptr), std::invalid_argument);
  EXPECT_THROW(render_box_blur(dot, {0, 0, 9, 9}, std::nan(""), nullptr), std::invalid_argument);
}

TEST(BoxBlurRenderer, RingAndSlidingSumsGiveTheWindowMean) {
  const PixelBuffer image = test::pattern_image(40, 33);
  for (const int radius : {12, 13}) {
    SCOPED_TRACE(radius);
    const FilterRenderResult out = render_box_blur(image, {0, 0, 40, 33}, radius + 0.5, nullptr);
    for (int y = 0; y < 33; y += 4) {
      for (int x = 0; x < 40; x += 3) {
        double s[4] = {0, 0, 0, 0};
        for (int dy = -radius; dy <= radius; ++dy) {
          for (int dx = -radius; dx <= radius; ++dx) {
            const std::uint8_t* p = image.pixel(std::clamp(x + dx, 0, 39), std::clamp(y + dy, 0, 32));
            for (int c = 0; c < 3; ++c) s[c] += p[c] * p[3];
            s[3] += p[3];
          }
        }
        const std::uint8_t* o = out.pixels.pixel(x, y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], s[3] > 0 ? s[c] / s[3] : 0, 0.5 + 1e-9);
        EXPECT_NEAR(o[3], s[3] / ((2 * radius + 1) * (2 * radius + 1)), 0.5 + 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace kestro
