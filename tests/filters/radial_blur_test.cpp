// The radial (spin) blur renderer.
#include "filters/radial_blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(RadialBlurRenderer, CentrePixelAndAlphaRules) {
  const PixelBuffer image = test::pattern_image(15, 11);
  // Every sample of the pixel on the centre lands on it.
  const FilterRenderResult spun = render_radial_blur(image, {0, 0, 15, 11}, 100, 32, 6.0, 4.0, nullptr);
  const std::uint8_t* centre = spun.pixels.pixel(6, 4);
  const std::uint8_t* source = image.pixel(6, 4);
  EXPECT_EQ(centre[3], source[3]);
  if (source[3] != 0) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(centre[c], source[c]);
  }
  EXPECT_NE(test::bytes(spun.pixels), test::bytes(image));
  const PixelBuffer opaque = test::pattern_image(9, 9, false);
  const FilterRenderResult far = render_radial_blur(opaque, {0, 0, 9, 9}, 60, 8, -1e6, 3e5, nullptr);
  for (int i = 0; i < 81; ++i) EXPECT_EQ(far.pixels.data()[i * 4 + 3], 255);
  const PixelBuffer clear(6, 6, PixelFormat::rgba8());
  EXPECT_EQ(test::bytes(render_radial_blur(clear, {0, 0, 6, 6}, 50, 16, 2.5, 2.5, nullptr).pixels), test::bytes(clear));
  EXPECT_THROW(render_radial_blur(opaque, {0, 0, 9, 9}, 0, 16, 1, 1, nullptr), std::invalid_argument);
  EXPECT_THROW(render_radial_blur(opaque, {0, 0, 9, 9}, 10, 33, 1, 1, nullptr), std::invalid_argument);
  EXPECT_THROW(render_radial_blur(opaque, {0, 0, 9, 9}, 10, 16, INFINITY, 1, nullptr), std::invalid_argument);
}

TEST(RadialBlurRenderer, FullTurnOfFourSamplesAveragesTheTurnedPositions) {
  // Amount 100 with 4 samples turns each pixel by -180, -60, 60 and 180 degrees: at (2, 0)
  // about (0, 0) the samples fall on (-2, 0) twice (clamped to column 0) and on (1, -1.73) and
  // (1, 1.73) (rows clamped to 0 and 1.73 between rows 1 and 2).
  const PixelBuffer image = test::rgba_image(3, 3, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 100), static_cast<std::uint8_t>(y * 100), 0, 255};
  });
  const FilterRenderResult out = render_radial_blur(image, {0, 0, 3, 3}, 100, 4, 0, 0, nullptr);
  const double s = std::sqrt(3.0);
  const double red = (0 + 0 + 100 + 100) / 4.0;
  const double green = (0 + 0 + 0 + (100 + (s - 1) * 100)) / 4.0;
  EXPECT_EQ(out.pixels.pixel(2, 0)[0], std::lround(red));
  EXPECT_EQ(out.pixels.pixel(2, 0)[1], std::lround(green));
}

}  // namespace
}  // namespace kestro
