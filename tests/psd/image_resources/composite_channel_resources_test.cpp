// Tests of the saved-channel resources and their import as document channels.
#include "psd/image_resources/composite_channel_resources.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "model/document.h"
#include "psd/resource_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::error_of;
using test::resource_block;
using test::u16be;
using test::u32be;

// Parses hand-built resource sections and turns parsed values into document channels. The two
// halves are tested apart: one test feeds bytes to the parser, and the others fill
// ParsedCompositeChannelResources directly or leave it empty and pass it on with the planes and a
// header. Both halves use the 13-byte display record built here, to which the 1007 entry adds a
// fourteenth byte.
Bytes display_record(std::uint16_t space, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                     std::uint16_t opacity, std::uint8_t kind) {
  return concat({u16be(space), u16be(a), u16be(b), u16be(c), u16be(0), u16be(opacity), Bytes{kind}});
}

TEST(CompositeChannelResources, ParsesNamesIdentifiersAndDisplayRecords) {
  // The first 1006 is empty, so the names come from the second. Its last name claims 9 bytes with
  // one left, and the Unicode list ends after announcing 9 units; both cut names are dropped and
  // the whole ones before them kept.
  const Bytes section = concat({
      resource_block(1006, Bytes{}),
      resource_block(1006, concat({Bytes{2}, bytes_of("A1"), Bytes{2}, bytes_of("B2"), Bytes{9}, bytes_of("x")})),
      resource_block(1045, concat({u32be(3), u16be('N'), u16be(0xD83D), u16be('A'), u32be(9)})),
      resource_block(1053, concat({u32be(2), u32be(7), u32be(8)})),
      resource_block(1077, concat({u32be(1), Bytes(12, 0)})),
      resource_block(1007, concat({display_record(0, 65535, 0, 32896, 50, 0), Bytes{0}})),
  });
  const ParsedCompositeChannelResources parsed = parse_composite_channel_resources(section);
  EXPECT_EQ(parsed.alpha_names, (std::vector<std::string>{"A1", "B2"}));
  // The unpaired surrogate 0xD83D becomes one question mark and takes the following 'A' with it.
  EXPECT_EQ(parsed.unicode_alpha_names, (std::vector<std::string>{"N?"}));
  EXPECT_EQ(parsed.alpha_identifiers, (std::vector<std::uint32_t>{7, 8}));
  // The 1077 resource has 12 bytes after its version, one short of a 13-byte record, so the single
  // record comes from 1007 with its 14 bytes.
  ASSERT_EQ(parsed.display_info_records.size(), 1U);
  EXPECT_EQ(parsed.display_info_records[0].size(), 14U);

  // Trailing bytes that form no resource make the whole section yield nothing, even the blocks
  // that parse alone.
  const ParsedCompositeChannelResources broken = parse_composite_channel_resources(concat({section, Bytes(11, 0)}));
  EXPECT_TRUE(broken.alpha_names.empty() && broken.unicode_alpha_names.empty() &&
              broken.alpha_identifiers.empty() && broken.display_info_records.empty());
}

Header rgb_header(std::uint16_t channels) { return Header{false, channels, 2, 2, 8, 3}; }

TEST(CompositeChannelResources, AddsChannelsWithNamesColoursAndIdentifiers) {
  Document document(2, 2, PixelFormat::rgb8());
  ParsedCompositeChannelResources resources;
  // Names and display records start at plane 3, the first after the colours, while the saved
  // planes start at 4. The offset 4 - 3 = 1 skips "Transparency" and gives "First" to the first
  // channel. Identifiers are counted differently: the spot channel takes none, so 11 goes to
  // "Second".
  resources.alpha_names = {"Transparency", "First", "Second", "Third"};
  resources.alpha_identifiers = {11, 12};
  resources.display_info_records = {Bytes(13, 0), display_record(0, 65535, 0, 32896, 100, 2),
                                    display_record(0, 0, 0, 0, 40, 0), display_record(1, 0, 0, 0, 250, 2)};
  std::vector<std::vector<std::uint8_t>> planes = {Bytes(4, 1), Bytes(4, 2), Bytes(4, 3)};
  add_saved_composite_channels(document, planes, 4, rgb_header(7), resources);
  ASSERT_EQ(document.channels().size(), 3U);
  const DocumentChannel& spot = document.channels()[0];
  EXPECT_EQ(spot.name(), "First");
  EXPECT_EQ(spot.kind(), DocumentChannelKind::spot);
  // Components scale from 16 to 8 bits: 32896 / 257 = 128.
  EXPECT_EQ(spot.display_info().color, (RgbColor{255, 0, 128}));
  EXPECT_FALSE(spot.photoshop_identifier().has_value());
  EXPECT_EQ(spot.raw_photoshop_display_info().size(), 13U);
  const DocumentChannel& alpha = document.channels()[1];
  EXPECT_EQ(alpha.name(), "Second");
  EXPECT_EQ(alpha.photoshop_identifier(), 11U);
  EXPECT_EQ(alpha.display_info().mode, 1);
  EXPECT_FLOAT_EQ(alpha.display_info().opacity, 0.4f);
  EXPECT_EQ(kestro::test::stored_bytes(alpha.pixels()), Bytes(4, 2));
  const DocumentChannel& third = document.channels()[2];
  // Colour space 1 with zero components comes out red, not black, and opacity 250 stops at 1.0.
  EXPECT_EQ(third.display_info().color, (RgbColor{255, 0, 0}));
  EXPECT_FLOAT_EQ(third.display_info().opacity, 1.0f);

  // With exactly one name per plane the names start at the first plane.
  Document plain(2, 2, PixelFormat::rgb8());
  ParsedCompositeChannelResources two;
  // The plane offset of 1 would give "Q" to the first channel here.
  two.alpha_names = {"P", "Q"};
  add_saved_composite_channels(plain, {Bytes(4, 0), Bytes(4, 0)}, 4, rgb_header(6), two);
  EXPECT_EQ(plain.channels()[0].name(), "P");
  Document unnamed(2, 2, PixelFormat::rgb8());
  add_saved_composite_channels(unnamed, {Bytes(4, 0)}, 3, rgb_header(4), {});
  EXPECT_EQ(unnamed.channels()[0].name(), "Alpha 1");
}

TEST(CompositeChannelResources, LayoutErrorsAndTheChannelLimit) {
  Document document(2, 2, PixelFormat::rgb8());
  EXPECT_EQ(error_of([&] { add_saved_composite_channels(document, {}, 2, rgb_header(3), {}); }),
            "Invalid PSD saved channel layout");
  // One plane starting at 3 makes 4 channels, but the header says 5.
  EXPECT_EQ(error_of([&] { add_saved_composite_channels(document, {Bytes(4, 0)}, 3, rgb_header(5), {}); }),
            "PSD saved channel count does not match the composite data");
  EXPECT_EQ(error_of([&] { add_saved_composite_channels(document, {Bytes(3, 0)}, 3, rgb_header(4), {}); }),
            "PSD saved channel dimensions do not match the document");

  // A Grayscale file may save 55 channels; the RGB document holds 53: the rest are left
  // out instead of failing the read (the document reader warns of them).
  Document gray(2, 2, PixelFormat::rgb8());
  std::vector<std::vector<std::uint8_t>> planes(55, Bytes(4, 5));
  // The counts agree, 1 + 55 = 56, so only the document's own limit applies.
  EXPECT_EQ(error_of([&] { add_saved_composite_channels(gray, planes, 1, Header{false, 56, 2, 2, 8, 1}, {}); }),
            "");
  EXPECT_EQ(gray.channels().size(), 53U);
}

}  // namespace
}  // namespace kestro::psd
