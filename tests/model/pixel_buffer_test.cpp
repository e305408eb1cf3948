// Tests of pixel buffer construction, copy on write and range checks.
#include "model/pixel_buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <utility>

namespace kestro {
namespace {

bool shares_storage(const PixelBuffer& a, const PixelBuffer& b) {
  return a.data().data() == b.data().data();
}

TEST(PixelBuffer, NewBufferIsZeroFilledAndTightlyPacked) {
  const PixelBuffer buffer(3, 2, PixelFormat::rgba8());
  EXPECT_EQ(buffer.byte_size(), 24u);
  EXPECT_EQ(buffer.stride_bytes(), 12);
  for (std::uint8_t byte : buffer.data()) EXPECT_EQ(byte, 0);
  EXPECT_EQ(buffer.pixel(1, 1) - buffer.data().data(), 16);
  EXPECT_EQ(buffer.row(1).data() - buffer.data().data(), 12);
}

TEST(PixelBuffer, ConstructionErrors) {
  const PixelFormat no_channels{ColorModel::rgb, BitDepth::u8, 0};
  const PixelFormat depth12{ColorModel::rgb, static_cast<BitDepth>(12), 3};
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Case {
    const char* name;
    int width, height;
    PixelFormat format;
    const char* message;
  };
  const Case invalid[] = {
      {"negative width", -1, 4, PixelFormat::rgba8(), "PixelBuffer dimensions cannot be negative"},
      {"negative height", 4, -1, PixelFormat::rgba8(), "PixelBuffer dimensions cannot be negative"},
      {"no channels", 1, 1, no_channels, "Pixel format must have at least one channel"},
      {"unsupported depth", 1, 1, depth12, "Unsupported bit depth"},
  };
  for (const Case& c : invalid) {
    SCOPED_TRACE(c.name);
    try {
      PixelBuffer(c.width, c.height, c.format);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  try {
    PixelBuffer(kMax, kMax, PixelFormat::rgbf32());
    FAIL();
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "PixelBuffer allocation would overflow");
  }
  // Fits in 64 bits but not in memory: refused before any allocation.
  EXPECT_THROW(PixelBuffer(kMax, kMax, PixelFormat::rgba8()), std::length_error);
}

TEST(PixelBuffer, ZeroSizedBuffers) {
  const PixelBuffer no_width(0, 5, PixelFormat::rgba8());
  EXPECT_TRUE(no_width.empty());
  EXPECT_EQ(no_width.byte_size(), 0u);
  EXPECT_EQ(no_width.stride_bytes(), 0);
  EXPECT_TRUE(no_width.row(0).empty());

  const PixelBuffer no_height(5, 0, PixelFormat::rgba8());
  EXPECT_EQ(no_height.stride_bytes(), 20);
  try {
    no_height.row(0);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "PixelBuffer row is out of range");
  }

  const PixelBuffer none;
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.data().empty());
  EXPECT_EQ(none.format(), PixelFormat::rgb8());
}

TEST(PixelBuffer, FirstWriteCopiesOnceAndLeavesTheOriginal) {
  PixelBuffer original(4, 4, PixelFormat::rgba8());
  PixelBuffer copy = original;
  ASSERT_TRUE(shares_storage(original, copy));

  copy.pixel(0, 0)[0] = 7;
  EXPECT_FALSE(shares_storage(original, copy));
  EXPECT_EQ(original.data()[0], 0);
  EXPECT_EQ(copy.data()[0], 7);

  const std::uint8_t* own = copy.data().data();
  copy.pixel(1, 0)[0] = 8;
  EXPECT_EQ(copy.data().data(), own);
}

TEST(PixelBuffer, ConstAccessNeverDetachesAndMutableAccessAlways) {
  PixelBuffer original(2, 2, PixelFormat::gray8());
  PixelBuffer copy = original;
  const PixelBuffer& read_only = copy;
  read_only.data();
  read_only.row(1);
  read_only.pixel(1, 1);
  EXPECT_TRUE(shares_storage(original, copy));

  copy.data();  // reading through the writable overload still copies
  EXPECT_FALSE(shares_storage(original, copy));
}

TEST(PixelBuffer, OutOfRangeAccessThrowsWithoutDetaching) {
  PixelBuffer original(3, 3, PixelFormat::rgba8());
  PixelBuffer copy = original;
  const struct {
    int x, y;
  } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 3}};
  for (const auto& p : outside) {
    EXPECT_THROW(copy.pixel(p.x, p.y), std::out_of_range);
    EXPECT_THROW(copy.validate_coordinates(p.x, p.y), std::out_of_range);
  }
  EXPECT_THROW(copy.row(3), std::out_of_range);
  EXPECT_THROW(copy.row(-1), std::out_of_range);
  EXPECT_TRUE(shares_storage(original, copy));
}

TEST(PixelBuffer, MovedFromBufferIsEmptyAndRefusesAccess) {
  PixelBuffer source(4, 4, PixelFormat::rgba8());
  PixelBuffer target = std::move(source);
  EXPECT_EQ(target.width(), 4);
  EXPECT_EQ(target.byte_size(), 64u);
  EXPECT_TRUE(source.empty());
  EXPECT_TRUE(source.data().empty());
  EXPECT_THROW(source.pixel(0, 0), std::out_of_range);
  EXPECT_THROW(std::as_const(source).row(0), std::out_of_range);

  PixelBuffer assigned(1, 1, PixelFormat::gray8());
  assigned = std::move(target);
  EXPECT_TRUE(target.empty());
  EXPECT_THROW(std::as_const(target).pixel(3, 3), std::out_of_range);
}

TEST(PixelBuffer, AccessIsCheckedAgainstTheStoredBytes) {
  PixelBuffer buffer(4, 4, PixelFormat::rgba8());
  buffer.mutable_bytes().resize(20);  // a caller shrank the bytes behind the dimensions
  EXPECT_NO_THROW(buffer.pixel(0, 1));
  EXPECT_THROW(buffer.pixel(1, 1), std::out_of_range);
  EXPECT_THROW(buffer.row(1), std::out_of_range);
}

TEST(PixelBuffer, ClearSetsEveryByteAndDetaches) {
  PixelBuffer original(2, 1, PixelFormat::rgb8());
  PixelBuffer copy = original;
  copy.clear(9);
  for (std::uint8_t byte : std::as_const(copy).data()) EXPECT_EQ(byte, 9);
  EXPECT_EQ(original.data()[0], 0);

  PixelBuffer none;
  none.clear(1);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kestro
