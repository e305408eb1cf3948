// Tests of section lengths, tagged-block framing and range checks.
#include "psd/codec/sections.h"

#include <gtest/gtest.h>

#include "psd/codec/psd_strings.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::error_of;
using test::u32be;
using test::u64be;

TEST(Sections, LengthFitsRemainingBytesOrNamesTheSection) {
  const Bytes fits = concat({u32be(3), Bytes{1, 2, 3}});
  BigEndianReader reader(fits);
  // The name passed in does not affect a successful read; it only appears in the error message.
  EXPECT_EQ(read_length_block(reader, "image resources"), (Bytes{1, 2, 3}));
  BigEndianReader skipping(fits);
  skip_length_block(skipping, "x");
  EXPECT_EQ(skipping.remaining(), 0U);
  BigEndianReader peeking(fits);
  EXPECT_EQ(read_section_length(peeking, "x"), 3U);
  // Reading the length checks it against what is left but does not move past the payload, so the
  // caller still has all three bytes to read.
  EXPECT_EQ(peeking.remaining(), 3U);

  // One more than the three bytes that follow. The error names the section, which tells the caller
  // where the file went wrong.
  const Bytes too_long = concat({u32be(4), Bytes{1, 2, 3}});
  BigEndianReader bad(too_long);
  EXPECT_EQ(error_of([&] { read_section_length(bad, "layer info"); }),
            "Invalid PSD layer info length");
  // The eight-byte length is held to the same limit.
  const Bytes too_long64 = concat({u64be(4), Bytes{1, 2, 3}});
  BigEndianReader bad64(too_long64);
  EXPECT_EQ(error_of([&] { read_section_length_u64(bad64, "layer and mask information"); }),
            "Invalid PSD layer and mask information length");
  const Bytes cut_bytes = Bytes{0, 0};
  BigEndianReader cut(cut_bytes);
  // Two bytes cannot hold the length field itself, so the reader's own end-of-data error appears
  // and the section name does not.
  EXPECT_EQ(error_of([&] { read_section_length(cut, "x"); }), "Unexpected end of PSD data");
}

TEST(Sections, TaggedBlockFraming) {
  struct Case {
    const char* name;
    const char* key;
    bool psb, long_read, pad;
    Bytes header;
  };
  const Bytes payload{1, 2, 3, 4, 5};
  // The 8B64 signature and the eight-byte length go together. They need a PSB, and then either a
  // key that is long by rule, such as lnk2, or the long_read flag, which moves lnk3 to the long
  // form. In a PSD the flag changes nothing. With padding, the stored length includes the pad
  // byte: five payload bytes are recorded as 6.
  const Case cases[] = {
      {"long key in PSB", "lnk2", true, false, true, concat({bytes_of("8B64lnk2"), u64be(6)})},
      {"long key in PSD", "lnk2", false, true, true, concat({bytes_of("8BIMlnk2"), u32be(6)})},
      {"lnk3 in PSB", "lnk3", true, false, false, concat({bytes_of("8BIMlnk3"), u32be(5)})},
      {"lnk3 read long", "lnk3", true, true, false, concat({bytes_of("8B64lnk3"), u64be(5)})},
  };
  for (const Case& c : cases) {
    BigEndianWriter writer;
    write_additional_layer_block(writer, *block_key_from_string(c.key), payload, c.psb, c.long_read, c.pad);
    Bytes expected = concat({c.header, payload});
    // The pad is a single zero after the odd payload.
    if (c.pad) {
      expected.push_back(0);
    }
    EXPECT_EQ(writer.bytes(), expected) << c.name;
  }
  // These keys take the long length in a PSB by name alone.
  for (const char* key : {"FEid", "lnk2", "lnkE", "cinf", "pths", "extn", "extd", "artd"}) {
    EXPECT_TRUE(tagged_block_length_is_u64(key)) << key;
  }
  // The match is on the exact key: lnkD and lnk3 stay short beside lnk2 and lnkE, and FEi is not
  // taken for FEid.
  for (const char* key : {"lnkD", "lnk3", "FEi", "artb", "Patt"}) {
    EXPECT_FALSE(tagged_block_length_is_u64(key)) << key;
  }
}

TEST(Sections, RangeChecksAndLengthPrefixedBlocks) {
  // The largest value that fits is accepted, and one more is refused instead of wrapping to 0. The
  // text passed in ends the message.
  EXPECT_EQ(checked_u32(4'294'967'295ULL, "x"), 4'294'967'295U);
  EXPECT_EQ(error_of([] { checked_u32(4'294'967'296ULL, "guide count"); }),
            "PSD field is too large: guide count");
  EXPECT_EQ(checked_u16(65535, "x"), 65535);
  EXPECT_EQ(error_of([] { checked_u16(65536, "x"); }), "PSD field is too large: x");
  BigEndianWriter writer;
  write_length_prefixed_block(writer, Bytes{7});
  // The prefix is a four-byte length, and the odd payload gets no pad byte, unlike a padded tagged
  // block.
  EXPECT_EQ(writer.bytes(), concat({u32be(1), Bytes{7}}));
}

}  // namespace
}  // namespace kestro::psd
