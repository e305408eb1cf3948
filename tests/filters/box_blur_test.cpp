// The Box Blur renderer's edge cases (its ring and sliding sums are the catalogued Box Blur's,
// checked against the window mean there).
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

}  // namespace
}  // namespace kestro
