// Twirl, Wave and Pinch/Bloat: what they leave alone and where they sample.
#include "filters/distortion_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(DistortionKernels, TwirlCopiesWholePixelsInsideItsRadiusOnly) {
  const PixelBuffer image = test::pattern_image(21, 15);
  PixelBuffer still = image;
  apply_twirl_to_pixels(still, image, 0, 100, 50, 50, nullptr);
  EXPECT_EQ(test::bytes(still), test::bytes(image));
  PixelBuffer twirled = image;
  apply_twirl_to_pixels(twirled, image, 300, 60, 30, 40, nullptr);
  EXPECT_NE(test::bytes(twirled), test::bytes(image));
  std::set<std::array<std::uint8_t, 4>> colours;
  for (int i = 0; i < 21 * 15; ++i) colours.insert({image.data()[i * 4], image.data()[i * 4 + 1], image.data()[i * 4 + 2], image.data()[i * 4 + 3]});
  // Radius 60 % of half the shorter side (7.5 px) around (6, 5.6).
  const double cx = 0.3 * 20, cy = 0.4 * 14, reach = 0.6 * 7.5;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 21; ++x) {
      const std::uint8_t* p = twirled.pixel(x, y);
      EXPECT_TRUE(colours.count({p[0], p[1], p[2], p[3]})) << x << "," << y;
      if (std::hypot(x - cx, y - cy) > reach) {
        EXPECT_EQ(std::memcmp(p, image.pixel(x, y), 4), 0) << x << "," << y;
      }
    }
  }
}

TEST(DistortionKernels, WaveAndPinchWithoutStrengthKeepTheImage) {
  // Opaque pixels: a sample exactly on a pixel gives the pixel back.
  const PixelBuffer opaque = test::pattern_image(13, 11, false);
  PixelBuffer wave = opaque;
  apply_wave_to_pixels(wave, opaque, 0, 48, 90, nullptr);
  EXPECT_EQ(test::bytes(wave), test::bytes(opaque));
  PixelBuffer pinch = opaque;
  apply_pinch_bloat_to_pixels(pinch, opaque, 0, 100, 50, 50, nullptr);
  EXPECT_EQ(test::bytes(pinch), test::bytes(opaque));
  // Transparent pixels lose their colour under the accumulation rule.
  const PixelBuffer clear = test::rgba_image(4, 4, [](int, int) -> std::array<std::uint8_t, 4> { return {50, 60, 70, 0}; });
  PixelBuffer cleared = clear;
  apply_wave_to_pixels(cleared, clear, 0, 48, 0, nullptr);
  EXPECT_EQ(test::bytes(cleared), std::vector<std::uint8_t>(64, 0));
  // Pinch keeps the centre pixel of an odd image and everything beyond its radius.
  PixelBuffer pinched = opaque;
  apply_pinch_bloat_to_pixels(pinched, opaque, 100, 50, 50, 50, nullptr);
  EXPECT_EQ(std::memcmp(pinched.pixel(6, 5), opaque.pixel(6, 5), 4), 0);
  EXPECT_EQ(std::memcmp(pinched.pixel(0, 0), opaque.pixel(0, 0), 4), 0);
  EXPECT_NE(test::bytes(pinched), test::bytes(opaque));
  // A wave of amplitude 2 shifts a row sideways by 2 sin(y k): row 12 of wavelength 48 is a
  // quarter period, a whole 2 pixels (and a vertical 0.5 x 2 x sin(x k + pi / 2) = cos).
  const PixelBuffer ramp = test::rgba_image(20, 20, [](int x, int) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 10), 0, 0, 255};
  });
  PixelBuffer waved = ramp;
  apply_wave_to_pixels(waved, ramp, 2, 48, 0, nullptr);
  EXPECT_EQ(waved.pixel(5, 12)[0], 70);
}

}  // namespace
}  // namespace kestro
