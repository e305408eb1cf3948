// Tests of UTF-16 conversion, Unicode and Pascal strings and block keys.
#include "psd/codec/psd_strings.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::error_of;
using Units = std::vector<std::uint16_t>;

TEST(PsdStrings, Utf8ToUtf16ReplacesBrokenSequences) {
  struct Case {
    std::string input;
    Units units;
  };
  // Broken input gives one question mark (0x3F) per byte, so the cut sequence E2 82 becomes two.
  // U+1F600 lies above 0xFFFF and takes a surrogate pair: less 0x10000 it is 0xF600, whose upper
  // ten bits give D83D and lower ten DE00. The literal before "A" is split because the hex escape
  // would otherwise take the A as another digit.
  const Case cases[] = {{"A\xC3\xA9", {0x41, 0xE9}},
                        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
                        {"\xE2\x82", {0x3F, 0x3F}},
                        {"\x80" "A", {0x3F, 0x41}},
                        {"\xF8", {0x3F}},
                        {"", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.input), c.units) << c.input;
  }
}

TEST(PsdStrings, UnicodePayloadRoundTripAndRejects) {
  // The leading count is in UTF-16 units, not bytes: 2 for four bytes of text.
  EXPECT_EQ(unicode_string_payload("Ab"), (Bytes{0, 0, 0, 2, 0, 0x41, 0, 0x62}));
  EXPECT_EQ(read_unicode_string_payload(unicode_string_payload("\xC3\xA4\xF0\x9F\x98\x80")),
            "\xC3\xA4\xF0\x9F\x98\x80");
  struct Case {
    Bytes payload;
    std::optional<std::string> text;
  };
  // Zero units are dropped even in mid-text, and a string of nothing else gives no text, as does a
  // count that exceeds the data. A high surrogate without its partner becomes one question mark
  // and takes the following unit with it, so the A is lost. A lone low surrogate is encoded as it
  // stands, in three bytes.
  const Case cases[] = {{{0, 0, 0, 3, 0, 0x41, 0, 0, 0, 0x62}, "Ab"},
                        {{0, 0, 0, 5, 0, 0x41}, std::nullopt},
                        {{0, 0, 0, 1, 0, 0}, std::nullopt},
                        {{0, 0, 0}, std::nullopt},
                        {{0, 0, 0, 2, 0xD8, 0x3D, 0, 0x41}, "?"},
                        {{0, 0, 0, 1, 0xDE, 0x00}, "\xED\xB8\x80"}};
  for (const Case& c : cases) {
    EXPECT_EQ(read_unicode_string_payload(c.payload), c.text);
  }
}

TEST(PsdStrings, PascalStringsPadToTheirAlignment) {
  const Bytes abc{3, 'a', 'b', 'c', 9};
  BigEndianReader four(abc);
  // The length byte counts towards the alignment: 1 + 3 is already a multiple of four, so no
  // padding is read and the 9 stays.
  EXPECT_EQ(read_pascal_string(four, 4), "abc");
  EXPECT_EQ(four.position(), 4U);
  const Bytes two_bytes = Bytes{0, 0};
  BigEndianReader two(two_bytes);
  EXPECT_EQ(read_pascal_string(two, 2), "");
  EXPECT_EQ(two.remaining(), 0U);
  const Bytes missing_pad_bytes = Bytes{0};
  BigEndianReader missing_pad(missing_pad_bytes);
  // An empty string aligned to 2 still needs one pad byte after its length, and its absence is an
  // error.
  EXPECT_EQ(error_of([&] { read_pascal_string(missing_pad, 2); }), "Unexpected end of PSD data");

  struct Case {
    std::string text;
    std::size_t alignment;
    std::size_t size;
  };
  // The length has one byte, so 300 characters are cut to 255; with the length byte that makes
  // 256, which is even and needs no pad. Alignment 1 adds no padding at all.
  const Case cases[] = {{"", 2, 2}, {"", 4, 4}, {"abc", 4, 4}, {"ab", 1, 3}, {std::string(300, 'x'), 2, 256}};
  for (const Case& c : cases) {
    BigEndianWriter writer;
    write_pascal_string(writer, c.text, c.alignment);
    ASSERT_EQ(writer.bytes().size(), c.size) << c.text.size() << "/" << c.alignment;
    BigEndianReader reader(writer.bytes());
    EXPECT_EQ(read_pascal_string(reader, c.alignment), c.text.substr(0, 255));
  }
  EXPECT_TRUE(block_key_from_string("lnk2").has_value());
  // A block key has exactly four characters; shorter and longer strings are refused, not padded or
  // cut.
  EXPECT_FALSE(block_key_from_string("lnk").has_value());
  EXPECT_FALSE(block_key_from_string("lnk22").has_value());
}

}  // namespace
}  // namespace kestro::psd
