// Clouds and Color Halftone.
#include "filters/pattern_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

PixelBuffer clouds(int width, int height, int seed, RgbColor fg = {0, 0, 0}, RgbColor bg = {255, 255, 255}) {
  PixelBuffer buffer(width, height, PixelFormat::rgba8());
  apply_clouds_to_pixels(buffer, fg, bg, 40, 6, 40, seed, nullptr);
  return buffer;
}

TEST(PatternKernels, CloudsAreAPureFunctionOfPositionAndSeed) {
  const PixelBuffer small = clouds(37, 29, 7);
  const PixelBuffer large = clouds(90, 70, 7);
  EXPECT_EQ(test::bytes(small), test::bytes(clouds(37, 29, 7)));
  // A larger canvas extends the same pattern.
  for (int y = 0; y < 29; ++y) {
    EXPECT_EQ(std::memcmp(small.pixel(0, y), large.pixel(0, y), 37 * 4), 0) << y;
  }
  EXPECT_NE(test::bytes(small), test::bytes(clouds(37, 29, 8)));
  for (int i = 0; i < 37 * 29; ++i) EXPECT_EQ(small.data()[i * 4 + 3], 255);
  // Equal colours paint one flat colour; between black and white the noise spans a range.
  const PixelBuffer flat = clouds(10, 10, 3, {12, 34, 56}, {12, 34, 56});
  for (int i = 0; i < 100; ++i) EXPECT_EQ((std::array<int, 3>{flat.data()[i * 4], flat.data()[i * 4 + 1], flat.data()[i * 4 + 2]}),
                                          (std::array<int, 3>{12, 34, 56}));
  const auto [lowest, highest] = std::minmax_element(large.data().begin(), large.data().end());
  EXPECT_LT(*lowest, 100);
  EXPECT_GT(*highest, 155);
  // The noise itself stays within 0..1, stretched by the contrast.
  for (int x = 0; x < 50; ++x) {
    const double t = clouds_value(x * 7, x * 3, 12, 8, 1 + 100 / 65.0, 9999);
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 1.0);
  }
}

TEST(PatternKernels, HalftoneDotsAndIntensity) {
  const PixelBuffer image = test::pattern_image(30, 20);
  PixelBuffer none = image;
  apply_color_halftone_to_pixels(none, image, 10, 0, 60, nullptr);
  EXPECT_EQ(test::bytes(none), test::bytes(image));
  // Blue is screened at 0 degrees: a white channel is ink-free except within a pixel of the cell
  // centres; a black one is a dot of radius 0.48 x 10 around them, fully inked a pixel inside.
  for (const std::uint8_t blue : {255, 0}) {
    SCOPED_TRACE(static_cast<int>(blue));
    const PixelBuffer flat = test::rgba_image(20, 20, [=](int, int) -> std::array<std::uint8_t, 4> { return {9, 9, blue, 200}; });
    PixelBuffer screened = flat;
    apply_color_halftone_to_pixels(screened, flat, 10, 100, 60, nullptr);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        const double d = std::hypot(std::fmod(x, 10.0) - 5, std::fmod(y, 10.0) - 5);
        const int ink = screened.pixel(x, y)[2];
        if (blue == 255 && d >= 1) {
          EXPECT_EQ(ink, 255) << x << "," << y;
        }
        if (blue == 0 && d + 1 <= 4.8) {
          EXPECT_EQ(ink, 0) << x << "," << y;
        }
        if (blue == 0 && d >= 5.8) {
          EXPECT_EQ(ink, 255) << x << "," << y;
        }
        EXPECT_EQ(screened.pixel(x, y)[3], 200);
      }
    }
    EXPECT_LT(screened.pixel(5, 5)[2], 255);
  }
}

}  // namespace
}  // namespace kestro
