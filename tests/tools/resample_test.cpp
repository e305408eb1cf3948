// Tests of the resampler.
#include "tools/resample.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace kestro {
namespace {

TEST(ScalePixelsResampled, BilinearWithAlignedCentres) {
  PixelBuffer two(2, 1, PixelFormat::rgba8());
  std::memset(two.pixel(1, 0), 255, 4);
  const PixelBuffer four = scale_pixels_resampled(two, 4, 1);
  const std::uint8_t expected[] = {0, 64, 191, 255};  // samples at -0.25, 0.25, 0.75, 1.25
  for (int x = 0; x < 4; ++x) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(four.pixel(x, 0)[c], expected[x]) << x << ", " << c;
  }

  PixelBuffer one(1, 1, PixelFormat::rgb8());
  std::memcpy(one.pixel(0, 0), "\x0a\x14\x1e", 3);
  const PixelBuffer spread = scale_pixels_resampled(one, 3, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(std::memcmp(spread.pixel(x, y), "\x0a\x14\x1e", 3), 0);
  }

  PixelBuffer mixed(3, 2, PixelFormat::rgb8());
  for (std::size_t i = 0; i < mixed.byte_size(); ++i)
    mixed.data()[i] = static_cast<std::uint8_t>(i * 41);
  EXPECT_EQ(kestro::test::stored_bytes(scale_pixels_resampled(mixed, 3, 2)), kestro::test::stored_bytes(mixed));
}

TEST(ScalePixelsResampled, NearestForWiderDepths) {
  PixelBuffer wide(4, 1, PixelFormat::rgb16());
  for (int x = 0; x < 4; ++x) std::memset(wide.pixel(x, 0), x + 1, 6);
  const PixelBuffer half = scale_pixels_resampled(wide, 2, 1);
  EXPECT_EQ(half.format(), PixelFormat::rgb16());
  EXPECT_EQ(half.pixel(0, 0)[0], 1);
  EXPECT_EQ(half.pixel(1, 0)[5], 3);
}

TEST(ScalePixelsResampled, EmptySizes) {
  PixelBuffer source(3, 3, PixelFormat::rgba8());
  source.clear(9);
  const PixelBuffer none = scale_pixels_resampled(source, 0, 4);
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.height(), 4);
  const PixelBuffer from_empty =
      scale_pixels_resampled(PixelBuffer(0, 0, PixelFormat::rgba8()), 2, 2);
  for (std::uint8_t byte : kestro::test::stored_bytes(from_empty)) EXPECT_EQ(byte, 0);
  EXPECT_THROW(scale_pixels_resampled(source, -1, 2), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
