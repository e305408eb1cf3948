// Tests of pixel format byte sizes and equality.
#include "model/pixel_format.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestro {
namespace {

// The size is channels times bytes per sample: rgb16 takes 3 x 2 = 6 and rgbf32 3 x 4 = 12.
TEST(PixelFormat, NamedFormatsHaveTheirByteSizes) {
  EXPECT_EQ(bytes_per_pixel(PixelFormat::rgb8()), 3u);
  EXPECT_EQ(bytes_per_pixel(PixelFormat::rgba8()), 4u);
  EXPECT_EQ(bytes_per_pixel(PixelFormat::gray8()), 1u);
  EXPECT_EQ(bytes_per_pixel(PixelFormat::rgb16()), 6u);
  EXPECT_EQ(bytes_per_pixel(PixelFormat::rgbf32()), 12u);
}

// This format breaks both rules at once, so the message shows which check runs first: the channel
// count.
TEST(PixelFormat, RejectsZeroChannelsBeforeBadDepth) {
  const PixelFormat no_channels{ColorModel::rgb, static_cast<BitDepth>(12), 0};
  try {
    bytes_per_pixel(no_channels);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Pixel format must have at least one channel");
  }
  try {
    // With three channels the first check passes, leaving only the depth to refuse.
    bytes_per_pixel({ColorModel::rgb, static_cast<BitDepth>(12), 3});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unsupported bit depth");
  }
}

// Both sides take three one-byte samples, so only the colour model can tell them apart.
TEST(PixelFormat, EqualityComparesTheModel) {
  EXPECT_NE((PixelFormat{ColorModel::gray, BitDepth::u8, 3}), PixelFormat::rgb8());
  EXPECT_EQ((PixelFormat{ColorModel::rgb, BitDepth::u8, 3}), PixelFormat::rgb8());
}

}  // namespace
}  // namespace kestro
