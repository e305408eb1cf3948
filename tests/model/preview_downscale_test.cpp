// Tests of power-of-two size reduction and the 2 x 2 box reduction of pixel buffers.
#include "model/preview_downscale.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace kestro {
namespace {

TEST(PreviewDownscale, ScaledDimensions) {
  // Sizes are divided by two to the level and rounded up: 5 at level 3 is 5/8, so 1. Zero and
  // negative sizes come back unchanged. Level 1000 exceeds the bits of an int, and the largest int
  // would overflow if the rounding term were added in int.
  const struct {
    int size, level, scaled;
  } cases[] = {
      {1, 4, 1},     {1000, 1, 500}, {1001, 1, 501}, {5, 3, 1}, {7, 0, 7}, {0, 3, 0},
      {-4, 2, -4},   {5, 1000, 1},   {std::numeric_limits<int>::max(), 1, 1073741824},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.level);
    EXPECT_EQ(preview_scaled_dimension(c.size, c.level), c.scaled);
  }
}

PixelBuffer rgba(int width, int height, std::vector<std::uint8_t> bytes) {
  return PixelBuffer(width, height, PixelFormat::rgba8(), std::move(bytes));
}

TEST(PreviewDownscale, HalvingAveragesColourWeightedByAlpha) {
  // Red, green and two transparent whites: transparent pixels do not lighten the colour.
  const PixelBuffer quad = rgba(2, 2, {255, 0, 0, 255, 0, 255, 0, 255,  //
                                       255, 255, 255, 0, 255, 255, 255, 0});
  // The alphas sum to 510, so red is 255 x 255 / 510 = 127.5, rounded to 128; alpha is the plain
  // mean, 510 / 4, also 128.
  EXPECT_EQ(kestro::test::stored_bytes(downscale_pixel_buffer_by_level(quad, 1)),
            (std::vector<std::uint8_t>{128, 128, 0, 128}));

  // An odd width repeats the last column: the second output pixel is the third source pixel.
  const PixelBuffer row = rgba(3, 1, {0, 0, 0, 255, 100, 100, 100, 255, 30, 60, 90, 200});
  const PixelBuffer halved = downscale_pixel_buffer_by_level(row, 1);
  EXPECT_EQ(halved.width(), 2);
  EXPECT_EQ(halved.height(), 1);
  EXPECT_EQ(kestro::test::stored_bytes(halved), (std::vector<std::uint8_t>{50, 50, 50, 255, 30, 60, 90, 200}));

  // All transparent: the plain rounded mean.
  const PixelBuffer clear = rgba(2, 1, {10, 20, 30, 0, 11, 21, 31, 0});
  // With an alpha sum of zero there is no weight to divide by; 10 and 11 average to 10.5, which
  // rounds up to 11.
  EXPECT_EQ(kestro::test::stored_bytes(downscale_pixel_buffer_by_level(clear, 1)),
            (std::vector<std::uint8_t>{11, 21, 31, 0}));

  const PixelBuffer gray(2, 2, PixelFormat::gray8(), {1, 2, 3, 5});
  // Without alpha each sample weighs the same: 11 / 4 = 2.75 gives 3, where truncation would give
  // 2.
  EXPECT_EQ(kestro::test::stored_bytes(downscale_pixel_buffer_by_level(gray, 1)), (std::vector<std::uint8_t>{3}));

  PixelBuffer deep(2, 1, PixelFormat{ColorModel::gray, BitDepth::u16, 1});
  const std::uint16_t samples[] = {1000, 3001};
  std::memcpy(deep.mutable_bytes().data(), samples, sizeof samples);
  std::uint16_t mean = 0;
  // The reduced buffer is a temporary that dies at the end of this statement, so the sample is
  // copied out here. 4001 / 2 rounds up to 2001.
  std::memcpy(&mean, downscale_pixel_buffer_by_level(deep, 1).const_bytes().data(), 2);
  EXPECT_EQ(mean, 2001);
}

TEST(PreviewDownscale, LevelsAndSharing) {
  const PixelBuffer big(9, 5, PixelFormat::rgba8());
  // Level 2 divides by four, rounding up: 9 becomes 3 and 5 becomes 2.
  const PixelBuffer reduced = downscale_pixel_buffer_by_level(big, 2);
  EXPECT_EQ(reduced.width(), 3);
  EXPECT_EQ(reduced.height(), 2);
  // However high the level, neither side falls below one pixel.
  const PixelBuffer tiny = downscale_pixel_buffer_by_level(big, 60);
  EXPECT_EQ(tiny.width(), 1);
  EXPECT_EQ(tiny.height(), 1);
  // Level 0 hands back a buffer sharing the source's storage, not a copy.
  EXPECT_EQ(downscale_pixel_buffer_by_level(big, 0).storage_identity(), big.storage_identity());
}

}  // namespace
}  // namespace kestro
