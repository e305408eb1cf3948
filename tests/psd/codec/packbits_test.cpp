// Tests of PackBits encoding and the strict and tolerant decoders.
#include "psd/codec/packbits.h"

#include <gtest/gtest.h>

#include <random>

#include "psd/codec/detail/packbits_rows.h"
#include "psd/codec/packbits_reference.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::error_of;
using test::step_by_step_packets;

TEST(PackBits, EncodesRunsAndLiterals) {
  struct Case {
    const char* name;
    Bytes row;
    Bytes packed;
  };
  // A repeat of n bytes has the header 257 - n, so 128 gives 0x81 and 3 gives 0xFE; a literal of n
  // bytes has n - 1. The 129th equal byte is too short for a run and becomes a literal of one.
  const Case cases[] = {
      {"128 equal", Bytes(128, 7), {0x81, 7}},
      {"129 equal", Bytes(129, 7), {0x81, 7, 0x00, 7}},
      {"3 equal", Bytes(3, 7), {0xFE, 7}},
      {"pair in literal", {5, 5, 6}, {0x02, 5, 5, 6}},
      {"single", {9}, {0x00, 9}},
      {"empty", {}, {}},
      {"literal then run", {1, 2, 3, 4, 4, 4}, {0x02, 1, 2, 3, 0xFE, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_packbits_row(c.row), c.packed) << c.name;
  }
  // A literal stops at 128 bytes, splitting a pair that meets the limit.
  Bytes mixed;
  // Alternating 0 and 1 gives 127 bytes without any run, so the first 9 is the 128th byte of the
  // literal and the second 9 no longer fits.
  for (int i = 0; i < 127; ++i) {
    mixed.push_back(static_cast<std::uint8_t>(i % 2));
  }
  mixed.push_back(9);
  mixed.push_back(9);
  const Bytes packed = encode_packbits_row(mixed);
  // One header and 128 bytes, then one header and one byte: 1 + 128 + 1 + 1 = 131. The second
  // header is at index 129, and its 0 stands for a single byte.
  ASSERT_EQ(packed.size(), 131U);
  EXPECT_EQ(packed[0], 127);
  EXPECT_EQ(packed[129], 0);
}

TEST(PackBits, StrictDecoderFailsOnDamage) {
  struct Case {
    const char* name;
    Bytes input;
    std::size_t expected;
    const char* error;
  };
  // The strict decoder accepts neither too many bytes nor too few: FE 7 expands to three bytes
  // where two are expected, and 00 1 gives one where two are expected.
  const Case cases[] = {
      {"wrong length", {0xFE, 7}, 2, "PSD PackBits row decoded to the wrong length"},
      {"short literal", {0x02, 0x01}, 3, "PSD PackBits literal run is truncated"},
      {"short repeat", {0xFF}, 3, "PSD PackBits repeat run is truncated"},
      {"too short", {0x00, 1}, 2, "PSD PackBits row decoded to the wrong length"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { decode_packbits(c.input, c.expected, nullptr); }), c.error) << c.name;
  }
  std::size_t consumed = 0;
  // 0x80 is a no-op that yields nothing but counts as consumed. The row is full after FE 7, so
  // decoding stops there with three bytes used and leaves 00 1 unread.
  EXPECT_EQ(decode_packbits(Bytes{0x80, 0xFE, 7, 0x00, 1}, 3, &consumed), Bytes(3, 7));
  EXPECT_EQ(consumed, 3U);
  // With no bytes expected the decoder stops before looking at the input, so the repeat header
  // without its value is not an error.
  EXPECT_TRUE(decode_packbits(Bytes{0xFF}, 0, &consumed).empty());
  EXPECT_EQ(consumed, 0U);
}

TEST(PackBits, TolerantDecoderRecoversWhatDecodes) {
  struct Case {
    const char* name;
    Bytes input;
    std::size_t length;
    Bytes row;
    bool damaged;
  };
  // The row always comes back at the asked length: missing bytes are zero and an overshooting run
  // is clipped. FD 09 means four nines, of which two are kept, and that counts as damage. Input
  // left over after a full row does not.
  const Case cases[] = {
      {"short literal", {0x02, 0x01}, 3, {1, 0, 0}, true},
      {"overshooting run", {0xFD, 0x09}, 2, {9, 9}, true},
      {"left-over input", {0x00, 0x05, 0x00, 0x06}, 1, {5}, false},
      {"no input", {}, 4, {0, 0, 0, 0}, true},
      {"empty row", {0x00, 1}, 0, {}, false},
      {"lone repeat header", {0x00, 3, 0xFF}, 3, {3, 0, 0}, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the decoder has to set the flag in both
    // outcomes.
    bool damaged = !c.damaged;
    EXPECT_EQ(decode_packbits_scanline(c.input, c.length, &damaged), c.row) << c.name;
    EXPECT_EQ(damaged, c.damaged) << c.name;
  }
}

// Rows of every length up to 700 mixing runs of all lengths, pairs and noise, so that
// packets meet the 128-byte limits and the row's end in every way; the vectorised encoder
// must give the same packets, and the in-place even-row split the same bytes as the split
// of a vector.
TEST(PackBits, EncoderGivesTheStepByStepPackets) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes row(random() % 700);
    // The number of distinct values cycles through 1, 2, 3 and 256. A single value makes the whole
    // row one long run, while 256 makes it mostly noise.
    const int alphabet = trial % 4 == 3 ? 256 : 1 + trial % 4;
    for (std::size_t i = 0; i < row.size();) {
      // Every fifth trial draws runs of up to 300 bytes, long enough to cross the 128-byte limit
      // twice; the others stay at 1 to 3, around the threshold for a repeat.
      const std::size_t run = 1 + random() % (trial % 5 == 0 ? 300 : 3);
      const auto value = static_cast<std::uint8_t>(random() % alphabet);
      for (std::size_t k = 0; k < run && i < row.size(); ++k, ++i) row[i] = value;
    }
    const Bytes expected = step_by_step_packets(row);
    ASSERT_EQ(encode_packbits_row(row), expected) << "trial " << trial;

    Bytes split = expected;
    split_first_long_literal(split);
    // Splitting a literal in two adds one header byte, so the buffer needs one byte more than the
    // bound for the encoded row.
    Bytes in_place(packbits_row_bound(row.size()) + 1);
    std::size_t size = encode_packbits_row_to(row, in_place.data());
    size = split_first_long_literal_in_place(in_place.data(), size);
    // Cuts off the unused end of the buffer, so that the comparison covers the returned size as
    // well as the bytes.
    in_place.resize(size);
    ASSERT_EQ(in_place, split) << "trial " << trial;
  }
}

TEST(PackBits, RandomRowsRoundTrip) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes row(random() % 700);
    // Runs of random length keep both packet kinds in play.
    for (std::size_t i = 0; i < row.size();) {
      const std::size_t run = 1 + random() % (trial % 3 == 0 ? 200 : 4);
      const std::uint8_t value = static_cast<std::uint8_t>(random() % 3);
      for (std::size_t k = 0; k < run && i < row.size(); ++k, ++i) {
        // Even trials repeat the drawn value along the run; odd trials draw a new byte at each
        // position, which leaves mostly literals.
        row[i] = trial % 2 == 0 ? value : static_cast<std::uint8_t>(random());
      }
    }
    const Bytes packed = encode_packbits_row(row);
    std::size_t consumed = 0;
    EXPECT_EQ(decode_packbits(packed, row.size(), &consumed), row);
    // The packets must end exactly where the row does, with nothing left behind them.
    EXPECT_EQ(consumed, packed.size());
    bool damaged = true;
    EXPECT_EQ(decode_packbits_scanline(packed, row.size(), &damaged), row);
    EXPECT_FALSE(damaged);
  }
}

}  // namespace
}  // namespace kestro::psd
