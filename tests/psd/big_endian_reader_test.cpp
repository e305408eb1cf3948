// Tests of the bounds-checked big-endian reader.
#include "psd/big_endian_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kestro::psd {
namespace {

// Checks both the type and the exact text of the exception; one of another type passes through and
// fails the calling test. FAIL() returns from the function it stands in, so this helper must
// return void. The tests use it to show that a read past the end throws and leaves the offset
// alone, so the bytes still there can be read afterwards.
void expect_end_of_data(const auto& action) {
  try {
    action();
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unexpected end of PSD data");
  }
}

TEST(BigEndianReader, EmptyInputFailsEveryNonZeroRead) {
  BigEndianReader reader(std::span<const std::uint8_t>{});
  EXPECT_EQ(reader.position(), 0U);
  EXPECT_EQ(reader.remaining(), 0U);
  EXPECT_TRUE(reader.read_span(0).empty());
  reader.skip(0);
  reader.require(0);
  expect_end_of_data([&] { reader.read_u8(); });
  expect_end_of_data([&] { reader.read_span(1); });
  expect_end_of_data([&] { reader.require(1); });
}

TEST(BigEndianReader, ReadsBigEndianAndKeepsOffsetOnShortRead) {
  const std::vector<std::uint8_t> bytes{0x00, 0x01, 0x02, 0x12, 0x34, 0x56, 0x78};
  BigEndianReader reader(bytes);
  EXPECT_EQ(reader.read_u16(), 1U);
  EXPECT_EQ(reader.read_u8(), 2U);
  EXPECT_EQ(reader.read_u32(), 0x12345678U);
  EXPECT_EQ(reader.remaining(), 0U);

  BigEndianReader short_reader(std::span<const std::uint8_t>(bytes).first(3));
  EXPECT_EQ(short_reader.read_u16(), 1U);
  // One byte is left here, so each of these three calls asks for too much. None may move the
  // offset, not even over the byte that is there.
  expect_end_of_data([&] { short_reader.read_u16(); });
  expect_end_of_data([&] { short_reader.read_u32(); });
  expect_end_of_data([&] { short_reader.skip(2); });
  EXPECT_EQ(short_reader.position(), 2U);
  EXPECT_EQ(short_reader.remaining(), 1U);
  EXPECT_EQ(short_reader.read_u8(), 2U);
}

TEST(BigEndianReader, SpanViewsInputInPlaceAndCopiesReadIndependently) {
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
  BigEndianReader reader(bytes);
  reader.skip(1);
  // The copy keeps its own offset of 1 over the same bytes, so reading from one does not advance
  // the other.
  BigEndianReader copy = reader;
  const auto view = reader.read_span(2);
  EXPECT_EQ(view.data(), bytes.data() + 1);
  EXPECT_EQ(view.size(), 2U);
  EXPECT_EQ(copy.position(), 1U);
  EXPECT_EQ(copy.read_u8(), 2U);
  EXPECT_EQ(reader.read_u8(), 4U);
}

}  // namespace
}  // namespace kestro::psd
