// Tests of reading one layer record: masks, names, interpreted blocks, limits, truncation.
#include <gtest/gtest.h>

#include "psd/document/layer_record.h"
#include "psd/psd_builder.h"

namespace kestro::psd::test {
namespace {

// Serialises a test layer, reads it back with the record reader and compares the fields or the
// error message. The bytes come from a whole layer information section without its two-byte layer
// count, so they start at the record and run on into the channel data, which the reader leaves
// unread. Both directions take the same `psb` flag and must agree on it, since it changes the
// width of some length fields. Tests that need malformed input replace the mask data, the blocks
// or the whole extra data.
Bytes record_bytes(const TestLayer& layer, bool psb = false) {
  const Bytes info = layer_info_bytes({layer}, false, psb);
  return Bytes(info.begin() + 2, info.end());
}

LayerRecord read_record(const Bytes& bytes, bool psb = false) {
  BigEndianReader reader(bytes);
  return read_layer_record(reader, psb, CmykColorConverter{});
}

// Takes the sides in file order, while Rect holds x, y, width and height: (1, 2, 11, 22) reads
// back as Rect{2, 1, 20, 10}.
Bytes mask_rect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
  return concat({u32be(std::uint32_t(top)), u32be(std::uint32_t(left)), u32be(std::uint32_t(bottom)),
                 u32be(std::uint32_t(right))});
}

TEST(LayerRecordReader, ReadsMaskDataForms) {
  const Bytes rect = mask_rect(1, 2, 11, 22);
  // Flags come first, then the background 7, then the rectangle. In 0x03, bit 0 means not linked
  // and bit 1 disabled.
  const Bytes real = concat({Bytes{0x03, 7}, mask_rect(0, 0, 4, 5)});
  struct Case {
    const char* name;
    Bytes data;
    bool linked;
    bool has_real;
    std::optional<std::uint8_t> user_density;
    std::optional<double> user_feather;
    std::optional<std::uint8_t> vector_density;
  };
  // After the rectangle come the default colour 9 and the flags: 0x08 announces a real mask, 0x10
  // parameters, and the real mask stands first when both are set. The parameter byte then names
  // the values that follow: user density, user feather, vector density, vector feather. In the
  // last case 0x0F promises all four but two bytes remain: 1 is the user density, the eight-byte
  // feather does not fit and is passed over without using up data, and 2 becomes the vector
  // density.
  const Case cases[] = {
      {"short form, linked", concat({rect, Bytes{9, 0x00, 0, 0}}), true, false, {}, {}, {}},
      {"short form, not linked", concat({rect, Bytes{9, 0x01, 0, 0}}), false, false, {}, {}, {}},
      {"parameters without real mask",
       concat({rect, Bytes{9, 0x10, 0x07, 200}, u64be(0x4008000000000000ull), Bytes{128}, Bytes(3, 0)}),
       true, false, 200, 3.0, 128},
      {"real mask then parameters",
       concat({rect, Bytes{9, 0x18}, real, Bytes{0x01, 77}, Bytes(2, 0)}), true, true, 77, {}, {}},
      {"real mask, no parameters", concat({rect, Bytes{9, 0x08}, real, Bytes(2, 0)}), true, true,
       {}, {}, {}},
      {"parameter byte larger than the data left",
       concat({rect, Bytes{9, 0x10, 0x0F, 1, 2}}), true, false, 1, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLayer layer;
    layer.mask_data = c.data;
    const LayerRecord record = read_record(record_bytes(layer));
    ASSERT_TRUE(record.mask);
    EXPECT_EQ(record.mask->rect, (Rect{2, 1, 20, 10}));
    EXPECT_EQ(record.mask->default_color, 9);
    EXPECT_EQ(record.mask->linked, c.linked);
    EXPECT_EQ(record.mask->real_mask.has_value(), c.has_real);
    if (c.has_real) {
      EXPECT_EQ(record.mask->real_mask->rect, (Rect{0, 0, 5, 4}));
      EXPECT_TRUE(record.mask->real_mask->disabled);
      EXPECT_FALSE(record.mask->real_mask->linked);
      EXPECT_EQ(record.mask->real_mask->background, 7);
    }
    EXPECT_EQ(record.mask->user_density, c.user_density);
    EXPECT_EQ(record.mask->user_feather, c.user_feather);
    EXPECT_EQ(record.mask->vector_density, c.vector_density);
    EXPECT_FALSE(record.mask->vector_feather);
  }
}

TEST(LayerRecordReader, ShortExtraDataHoldsNothing) {
  TestLayer layer;
  // Only the mask length fits; the extra data ends before the blending-range length and the name,
  // so the name falls back to a default.
  layer.extra = Bytes{0, 0, 0, 0};
  const LayerRecord record = read_record(record_bytes(layer));
  EXPECT_FALSE(record.mask);
  EXPECT_TRUE(record.blending_ranges.empty());
  EXPECT_TRUE(record.blocks.empty());
  EXPECT_EQ(record.name, "Layer");
  // Mask and blending-range lengths but no name at all: the same default.
  layer.extra = Bytes(8, 0);
  EXPECT_EQ(read_record(record_bytes(layer)).name, "Layer");
}

TEST(LayerRecordReader, NamesComeFromUnicodeBlockThenPascal) {
  // The count is in UTF-16 units. U+732B becomes the three UTF-8 bytes E7 8C AB, and U+0041 is
  // "A".
  const Bytes luni = concat({u32be(2), u16be(0x732B), u16be(0x0041)});
  struct Case {
    const char* name;
    std::string pascal;
    std::vector<std::pair<std::string, Bytes>> blocks;
    std::string expected;
  };
  const Case cases[] = {
      {"unicode wins", "", {{"luni", luni}}, "\xE7\x8C\xAB" "A"},
      {"empty unicode keeps pascal", "pascal", {{"luni", u32be(0)}}, "pascal"},
      {"truncated unicode keeps pascal", "pascal", {{"luni", u32be(9)}}, "pascal"},
      // A name the file holds empty stays empty, so that it is written back as it was.
      {"an empty name", "", {}, ""},
      {"an empty name, in the unicode block too", "", {{"luni", u32be(0)}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLayer layer;
    layer.name = c.pascal;
    layer.blocks = c.blocks;
    EXPECT_EQ(read_record(record_bytes(layer)).name, c.expected);
  }
}

TEST(LayerRecordReader, InterpretsModelBlocksAndKeepsEveryBlock) {
  TestLayer layer;
  // The record says multiply, but the 'lsct' block below carries its own blend key, and that one
  // wins.
  layer.blend = "mul ";
  layer.blocks = {{"iOpa", Bytes{128, 0, 0, 0}},
                  {"lspf", u32be(0x80000005)},
                  {"clbl", Bytes{0, 0, 0, 0}},
                  {"infx", Bytes{1, 0, 0, 0}},
                  {"lmgm", Bytes{1, 0, 0, 0}},
                  {"brst", concat({u32be(0), u32be(2)})},
                  {"lsct", concat({u32be(1), bytes_of("8BIMpass")})},
                  {"zzzz", Bytes{1, 2}}};
  const LayerRecord record = read_record(record_bytes(layer));
  EXPECT_EQ(record.fill_opacity, 128);
  EXPECT_EQ(record.protection_flags, 0x80000005u);
  EXPECT_FALSE(record.blend_clipped);
  EXPECT_TRUE(record.blend_interior);
  EXPECT_TRUE(record.mask_as_global_mask);
  EXPECT_EQ(record.channel_restrictions, (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(record.section_divider, 1u);
  EXPECT_EQ(record.blend_mode, BlendMode::passThrough);
  // Blocks whose values went into fields stay in the list as well, beside the unknown one.
  ASSERT_EQ(record.blocks.size(), 8u);
  EXPECT_EQ(record.blocks.back().key, "zzzz");
  EXPECT_EQ(record.blocks.back().payload, (Bytes{1, 2}));
  EXPECT_EQ(record.blocks.back().ordinal, -1);
}

TEST(LayerRecordReader, OddSizedModelBlocksAreLeftAlone) {
  TestLayer layer;
  // 'iOpa' needs four bytes, and 'brst' is a list of four-byte numbers, so six bytes are no whole
  // list. That is flagged as invalid to tell it from a missing block.
  layer.blocks = {{"iOpa", Bytes{128}}, {"brst", Bytes(6, 0)}};
  LayerRecord record = read_record(record_bytes(layer));
  EXPECT_FALSE(record.fill_opacity);
  EXPECT_TRUE(record.channel_restrictions_invalid);
  EXPECT_FALSE(record.channel_restrictions);

  layer.blocks = {{"brst", Bytes{}}};
  record = read_record(record_bytes(layer));
  // Zero bytes are a valid list of no channels, which differs from having no list.
  EXPECT_EQ(record.channel_restrictions, std::vector<std::uint32_t>{});
}

TEST(LayerRecordReader, MalformedBlockEndsTheListQuietly) {
  // A second block whose length passes the end of the extra data.
  const Bytes bad = concat({bytes_of("8BIMabcd"), u32be(1000)});
  TestLayer with_bad;
  with_bad.extra = concat({u32be(0), u32be(0), pascal_name("x"), block_bytes("lyid", u32be(5), false, 1), bad});
  const LayerRecord read = read_record(record_bytes(with_bad));
  ASSERT_EQ(read.blocks.size(), 1u);
  EXPECT_EQ(read.blocks[0].key, "lyid");
}

TEST(LayerRecordReader, PsbLongKeysHaveEightByteLengths) {
  TestLayer layer;
  // In a PSB 'lnk2' has an eight-byte length and 'lyid' a four-byte one. Reading either with the
  // wrong width would lose the place and the second block.
  layer.blocks = {{"lnk2", Bytes{1, 2, 3, 4}}, {"lyid", u32be(9)}};
  const LayerRecord record = read_record(record_bytes(layer, true), true);
  ASSERT_EQ(record.blocks.size(), 2u);
  EXPECT_TRUE(record.blocks[0].long_length);
  EXPECT_FALSE(record.blocks[1].long_length);
}

TEST(LayerRecordReader, RectanglesAreLimitedAndNeverNegative) {
  struct Case {
    const char* name;
    std::int32_t left, right;
    std::string error;
    std::int32_t width;
  };
  // From -1 to 300000 is 300,001 wide, one past the limit. The extremes are 4,294,967,295 apart: a
  // 32-bit subtraction would wrap to -1 and pass for an inverted rectangle, which is accepted with
  // width 0, so the difference must be taken in a wider type.
  const Case cases[] = {{"largest side", 0, 300000, "", 300000},
                        {"too wide", -1, 300000, "Invalid PSD layer rectangle", 0},
                        {"inverted", 50, 10, "", 0},
                        {"extremes", INT32_MIN, INT32_MAX, "Invalid PSD layer rectangle", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLayer layer;
    layer.left = c.left;
    layer.right = c.right;
    const Bytes bytes = record_bytes(layer);
    EXPECT_EQ(error_of([&] { read_record(bytes); }), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(read_record(bytes).bounds.width, c.width);
    }
  }
  TestLayer layer;
  layer.mask_data = concat({mask_rect(0, 0, 300001, 1), Bytes{0, 0, 0, 0}});
  EXPECT_EQ(error_of([&] { read_record(record_bytes(layer)); }),
            "Invalid PSD layer mask rectangle");
}

TEST(LayerRecordReader, RejectsBadSignatureAndEveryTruncation) {
  TestLayer layer;
  layer.signature = "8BPS";
  EXPECT_EQ(error_of([&] { read_record(record_bytes(layer)); }),
            "Invalid PSD layer blend mode signature");

  TestLayer full = solid_layer(0, 0, 2, 2, {1, 2, 3});
  full.mask_data = concat({mask_rect(0, 0, 2, 2), Bytes{0, 0, 0, 0}});
  full.blocks = {{"luni", concat({u32be(1), u16be('a')})}};
  Bytes bytes = record_bytes(full);
  ASSERT_GT(bytes.size(), 3u * (2 + 4));
  // Three channels of two compression bytes and four pixels each, 18 bytes in all, are cut off so
  // that the loop below only shortens the record itself.
  const std::size_t record_size = bytes.size() - 3 * (2 + 4);  // channel data follows
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(record_size), bytes.end());
  EXPECT_NO_THROW(read_record(bytes));
  // Every shorter prefix must throw, also where the cut falls inside the last block: a block too
  // long for its extra data ends the list quietly, but extra data shorter than its own stated
  // length is an error.
  for (std::size_t cut = 0; cut < record_size; ++cut) {
    const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_NE(error_of([&] { read_record(part); }), "") << "cut at " << cut;
  }
}

}  // namespace
}  // namespace kestro::psd::test
