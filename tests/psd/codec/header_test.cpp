// Tests of the file header and the depth, mode and channel gate of document reading.
#include "psd/codec/header.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::error_of;
using test::u16be;
using test::u32be;

// Builds the 26 header bytes in file order: signature, version, six reserved bytes, channels,
// height, width, depth, mode. Height comes before width, so 50 and 100 differ to expose a swap.
// Only the version and reserved bytes vary between callers.
Bytes header_bytes(std::uint16_t version, Bytes reserved = Bytes(6, 0)) {
  return concat({bytes_of("8BPS"), u16be(version), reserved, u16be(4), u32be(50), u32be(100),
                 u16be(16), u16be(3)});
}

TEST(Header, ReadsFieldsAndRoundTrips) {
  const Bytes bytes = header_bytes(2, Bytes{1, 2, 3, 4, 5, 6});
  BigEndianReader reader(bytes);
  const Header header = read_header(reader);
  // Version 2 sets the first field to true; the rest follow the order of the bytes read.
  EXPECT_EQ(header, (Header{true, 4, 50, 100, 16, 3}));
  EXPECT_EQ(reader.remaining(), 0U);
  BigEndianWriter writer;
  write_header(writer, header);
  // The reserved bytes 1 to 6 are not part of Header, so writing gives zeros there. The comparison
  // is therefore with a fresh header_bytes(2), not with the input.
  EXPECT_EQ(writer.bytes(), header_bytes(2));
}

TEST(Header, RejectsSignatureVersionAndTruncation) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  Bytes bad_signature = header_bytes(1);
  Bytes cut = header_bytes(1);
  // Losing one byte of the mode field leaves the signature and version intact, so this case gets
  // past both checks and fails at the end of the data.
  cut.pop_back();
  bad_signature[3] = 'B';
  const Case cases[] = {{"signature", bad_signature, "Not a PSD/PSB file"},
                        {"version 0", header_bytes(0), "Unsupported PSD/PSB version"},
                        {"version 3", header_bytes(3), "Unsupported PSD/PSB version"},
                        {"short", cut, "Unexpected end of PSD data"}};
  for (const Case& c : cases) {
    BigEndianReader reader(c.bytes);
    EXPECT_EQ(error_of([&] { read_header(reader); }), c.error) << c.name;
  }
}

TEST(Header, FormatGateChecksInOrder) {
  struct Case {
    std::uint16_t channels, depth, mode;
    const char* error;  // "" when accepted
  };
  // Each refused row breaks one rule only, so its message can come from no other check. For
  // example {3, 8, 4} has a valid depth and mode and lacks just the fourth CMYK channel.
  const Case cases[] = {
      {3, 8, 3, ""},
      {4, 32, 4, ""},
      {1, 16, 1, ""},
      {3, 1, 3, "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
      {3, 16, 9, "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
      {57, 8, 3, "PSD files cannot contain more than 56 channels"},
      {2, 8, 3, "RGB PSD file must contain at least 3 channels"},
      {3, 8, 4, "CMYK PSD file must contain at least 4 channels"},
      {0, 8, 1, "Grayscale PSD file must contain at least 1 channel"},
  };
  for (const Case& c : cases) {
    const Header header{false, c.channels, 10, 10, c.depth, c.mode};
    // The inner check runs only when nothing is thrown. It shows that accepted files of 8, 16 and
    // 32 bits, CMYK and greyscale included, all map to rgb8.
    EXPECT_EQ(error_of([&] { EXPECT_EQ(format_from_header(header), PixelFormat::rgb8()); }), c.error)
        << c.channels << " " << c.depth << " " << c.mode;
  }
}

TEST(Header, ColourModeHelpers) {
  EXPECT_EQ(color_mode_name(4), "CMYK");
  // Lab has a name here although the format gate refuses mode 9.
  EXPECT_EQ(color_mode_name(9), "Lab");
  EXPECT_EQ(color_mode_name(5), "Unknown");
  EXPECT_EQ(composite_color_channel_count(4), 4);
  EXPECT_EQ(composite_color_channel_count(1), 1);
  // A mode other than CMYK or greyscale, here 7, counts as three colour channels.
  EXPECT_EQ(composite_color_channel_count(7), 3);
  // The channel index comes first and the mode second. Index 3 is the fourth CMYK channel, but one
  // past the last colour of RGB, as index 1 is for greyscale.
  EXPECT_TRUE(is_source_color_channel(3, 4));
  EXPECT_FALSE(is_source_color_channel(1, 1));
  EXPECT_FALSE(is_source_color_channel(3, 3));
  EXPECT_TRUE(is_cmyk_color_mode(4));
  EXPECT_TRUE(is_grayscale_color_mode(1));
  EXPECT_FALSE(is_grayscale_color_mode(3));
}

}  // namespace
}  // namespace kestro::psd
