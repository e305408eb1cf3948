// Tests of the repair that makes composite PackBits rows even.
#include "psd/codec/even_composite_rows.h"

#include <gtest/gtest.h>

#include "psd/codec/composite_image.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::u16be;
using test::u32be;

// A minimal 8-bit RGB file with empty sections and the given image data section.
Bytes file_with(std::uint16_t depth, std::uint32_t height, const Bytes& image_data,
                std::uint16_t channels = 3) {
  return concat({bytes_of("8BPS"), u16be(1), Bytes(6, 0), u16be(channels), u32be(height), u32be(3),
                 u16be(depth), u16be(3), u32be(0), u32be(0), u32be(0), image_data});
}

TEST(EvenCompositeRows, SplitsOddRowsAndLeavesEvenFilesAlone) {
  // Three rows of one plane each: a b c (odd, 4 bytes packed as 02 a b c), repeat (even).
  const Bytes odd_row{0x02, 'a', 'b', 'c'};
  const Bytes even_row{0xFE, 'z'};
  const Bytes image = concat({u16be(1), u16be(4), u16be(2), u16be(2), odd_row, even_row, even_row});
  // The count table holds 4 for the literal row, which is even already: make the row odd
  // by a trailing no-op-free literal of 3 bytes plus one repeat.
  const Bytes odd = concat({u16be(1), u16be(5), u16be(2), u16be(2), Bytes{0x02, 'a', 'b', 'c', 0x80},
                            even_row, even_row});
  const auto fixed = even_composite_rows_normalized(file_with(8, 1, odd));
  ASSERT_TRUE(fixed.has_value());
  const Bytes expected_image = concat({u16be(1), u16be(6), u16be(2), u16be(2),
                                       Bytes{0x00, 'a', 0x01, 'b', 'c', 0x80}, even_row, even_row});
  EXPECT_EQ(*fixed, file_with(8, 1, expected_image));
  EXPECT_FALSE(even_composite_rows_normalized(file_with(8, 1, image)).has_value());

  // Only one-byte literals and a no-op: cannot be made even.
  const Bytes stuck = concat({u16be(1), u16be(5), u16be(2), u16be(2), Bytes{0x00, 'a', 0x00, 'b', 0x80},
                              even_row, even_row});
  EXPECT_FALSE(even_composite_rows_normalized(file_with(8, 1, stuck)).has_value());
  EXPECT_FALSE(even_composite_rows_normalized(file_with(16, 1, odd)).has_value());
  EXPECT_FALSE(even_composite_rows_normalized(file_with(8, 1, concat({u16be(0), Bytes(9, 0)}))).has_value());
  Bytes long_tail = file_with(8, 1, odd);
  long_tail.push_back(0);
  EXPECT_FALSE(even_composite_rows_normalized(long_tail).has_value());
  EXPECT_FALSE(even_composite_rows_normalized(Bytes{}).has_value());
}

}  // namespace
}  // namespace kestro::psd
