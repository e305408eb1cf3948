// Tests of the bounds-checked big-endian reader and its free functions.
#include "psd/codec/big_endian_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::error_of;

// Checks how the reader and its free functions decode bytes and what state a failed read leaves
// behind. Reads past the end throw with this one message, which error_of hands back as text for
// comparison. A failed read of up to 32 bits, a skip or a byte copy leaves the offset where it
// was, but a 64-bit read can stop halfway. Spans refer to the input itself, while read_bytes
// returns a copy.
constexpr const char* kEnd = "Unexpected end of PSD data";

TEST(BigEndianReader, EmptyInputFailsEveryNonZeroRead) {
  BigEndianReader reader(std::span<const std::uint8_t>{});
  EXPECT_EQ(reader.position(), 0U);
  EXPECT_EQ(reader.remaining(), 0U);
  EXPECT_TRUE(reader.read_span(0).empty());
  EXPECT_TRUE(reader.read_bytes(0).empty());
  reader.skip(0);
  reader.require(0);
  EXPECT_EQ(error_of([&] { reader.read_u8(); }), kEnd);
  EXPECT_EQ(error_of([&] { reader.read_span(1); }), kEnd);
  EXPECT_EQ(error_of([&] { reader.require(1); }), kEnd);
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
  // One byte is left, so these four calls all ask for too much, and the offset must still be 2
  // after them.
  EXPECT_EQ(error_of([&] { short_reader.read_u16(); }), kEnd);
  EXPECT_EQ(error_of([&] { short_reader.read_u32(); }), kEnd);
  EXPECT_EQ(error_of([&] { short_reader.skip(2); }), kEnd);
  EXPECT_EQ(error_of([&] { short_reader.read_bytes(2); }), kEnd);
  EXPECT_EQ(short_reader.position(), 2U);
  EXPECT_EQ(short_reader.remaining(), 1U);
  EXPECT_EQ(short_reader.read_u8(), 2U);
}

TEST(BigEndianReader, SixtyFourBitReadConsumesHighWordBeforeFailing) {
  const std::vector<std::uint8_t> bytes{0, 0, 0, 1, 0, 0, 0, 2};
  EXPECT_EQ(BigEndianReader(bytes).read_u64(), 0x100000002ULL);
  // The value is read as two 32-bit words. With six bytes the high word succeeds and moves the
  // offset to 4 before the low word fails; with three bytes the high word already fails and the
  // offset stays 0. A caller that catches the error cannot count on the old offset.
  BigEndianReader six(std::span<const std::uint8_t>(bytes).first(6));
  EXPECT_EQ(error_of([&] { six.read_u64(); }), kEnd);
  EXPECT_EQ(six.position(), 4U);
  BigEndianReader three(std::span<const std::uint8_t>(bytes).first(3));
  EXPECT_EQ(error_of([&] { three.read_u64(); }), kEnd);
  EXPECT_EQ(three.position(), 0U);
}

TEST(BigEndianReader, SpanViewsInputInPlaceAndBytesCopy) {
  std::vector<std::uint8_t> bytes{1, 2, 3, 4};
  BigEndianReader reader(bytes);
  reader.skip(1);
  BigEndianReader copy = reader;
  const auto view = reader.read_span(2);
  EXPECT_EQ(view.data(), bytes.data() + 1);
  EXPECT_EQ(copy.read_bytes(2), (std::vector<std::uint8_t>{2, 3}));
  // Changing the input after the read shows up through the view, so a view is usable only as long
  // as the input lives.
  bytes[1] = 9;
  EXPECT_EQ(view[0], 9);
  EXPECT_EQ(reader.read_u8(), 4U);
}

TEST(BigEndianReader, SignedFloatAndKeyReads) {
  const std::vector<std::uint8_t> bytes{0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,
                                        '8',  'B',  'P',  'S',  'a',  0,    'b', 0};
  BigEndianReader reader(bytes);
  EXPECT_EQ(read_i32(reader), -2);
  EXPECT_EQ(read_f64(reader), 1.0);
  EXPECT_EQ(read_signature(reader), (std::array<char, 4>{'8', 'B', 'P', 'S'}));
  const std::string key = key_string(read_signature(reader));
  // The explicit length of 4 keeps the zero bytes; without it the string would end after the first
  // letter.
  EXPECT_EQ(key, std::string("a\0b\0", 4));
  // The reads so far took 4 + 8 + 4 + 4 bytes, which is the whole input.
  EXPECT_EQ(error_of([&] { read_signature(reader); }), kEnd);
}

TEST(AppendUtf8, EncodesOneToFourBytesWithoutCheckingSurrogates) {
  struct Case {
    std::uint32_t code_point;
    std::string expected;
  };
  // One case for each encoded length, plus a lone surrogate. 0xE9 splits into its top bits 3 and
  // low six bits 0x29, giving C3 A9. 0xD800 is not valid in UTF-8 but is still encoded as three
  // bytes, so callers have to combine surrogate pairs beforehand.
  const Case cases[] = {{0x41, "A"},
                        {0xE9, "\xC3\xA9"},
                        {0x20AC, "\xE2\x82\xAC"},
                        {0x1F600, "\xF0\x9F\x98\x80"},
                        {0xD800, "\xED\xA0\x80"}};
  for (const Case& c : cases) {
    // The text already there must survive, since the function appends.
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.expected) << c.code_point;
  }
}

}  // namespace
}  // namespace kestro::psd
