// Tests of reading whole documents built in code: canvas limits, layer pixels and masks,
// adjustments, layer styles, layer order, document-level blocks and patterns, saved channels,
// the memory budget.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <limits>

#include "color/adjustment_layer_metadata.h"
#include "model/layer_flags.h"
#include "psd/codec/header.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/sections.h"
#include "psd/document/document_io.h"
#include "psd/layer_styles/layer_style_writer.h"
#include "psd/layer_styles/pattern_blocks.h"
#include "psd/psd_builder.h"
#include "psd/resource_bytes.h"

namespace kestro::psd::test {
namespace {

// Reads with the default options except for the warning list, so the default memory budget
// applies. Errors leave as exceptions; tests that expect one go through read_error instead.
Document read_doc(const Bytes& bytes, std::vector<std::string>* warnings = nullptr) {
  ReadOptions options;
  options.warnings = warnings;
  return DocumentIo::read(bytes, options);
}

// Gives the text of the error the read throws, or an empty string when it succeeds, so one
// comparison covers both outcomes. The document itself is discarded; a test that needs it has to
// read again.
std::string read_error(const Bytes& bytes) { return error_of([&] { read_doc(bytes); }); }

// Puts one layer on a square canvas and leaves the other fields at the builder's defaults. Callers
// change the returned description, such as its channels, blocks or a canvas that is not square,
// before they build the bytes.
TestPsd one_layer_psd(TestLayer layer, std::uint32_t size = 2) {
  TestPsd psd;
  psd.width = psd.height = size;
  psd.layers = {std::move(layer)};
  return psd;
}

// Three bytes are too few and the fourth has to match, but what follows does not count: a version
// field of 9 is still accepted here. A true result therefore does not promise that read will
// succeed.
TEST(DocumentReader, CanReadLooksAtTheSignatureOnly) {
  EXPECT_FALSE(DocumentIo::can_read(bytes_of("8BP")));
  EXPECT_TRUE(DocumentIo::can_read(bytes_of("8BPS")));
  EXPECT_TRUE(DocumentIo::can_read(concat({bytes_of("8BPS"), u16be(9)})));
  EXPECT_FALSE(DocumentIo::can_read(bytes_of("8BPX....")));
}

// The limit on a side depends on the format: 30001 is one too many for a PSD but fine for a PSB,
// whose own limit is passed at 300001. A side of 0 is refused as well, and the message names the
// format.
TEST(DocumentReader, ChecksTheCanvasByFormat) {
  struct Case {
    const char* name;
    bool psb;
    std::uint32_t width, height;
    std::string error;
  };
  const Case cases[] = {{"empty PSD", false, 0, 10, "Invalid PSD canvas size"},
                        {"wide PSD", false, 30001, 10, "Invalid PSD canvas size"},
                        {"wide PSB", true, 30001, 10, ""},
                        {"too wide PSB", true, 300001, 1, "Invalid PSB canvas size"}};
  for (const Case& c : cases) {
    // Names the row of the table in failure messages, since the assertions in the loop are the
    // same for each case.
    SCOPED_TRACE(c.name);
    TestPsd psd;
    psd.psb = c.psb;
    psd.width = c.width;
    psd.height = c.height;
    // With no layer section the outcome rests on the header and the composite, so no layer error
    // can take the place of the canvas error.
    psd.layer_section = false;
    EXPECT_EQ(read_error(build_psd(psd)), c.error);
  }
}

// The channels listed for a layer decide its pixel format: three colour planes give RGB without
// alpha, a fourth for transparency gives RGBA. A layer with no channels becomes RGBA filled with
// 0, so it shows nothing instead of opaque black.
TEST(DocumentReader, LayerPixelsFollowTheirChannels) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> values;
    std::uint16_t channels;
    std::vector<std::uint8_t> first_pixel;
  };
  const Case cases[] = {{"colour only", {10, 20, 30}, 3, {10, 20, 30}},
                        {"with transparency", {10, 20, 30, 40}, 4, {10, 20, 30, 40}},
                        {"no channels", {}, 4, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The numbers are left, top, width and height: a layer one pixel wide and two high, starting
    // at canvas column 1. The uneven values would expose swapped axes.
    const Document document = read_doc(build_psd(one_layer_psd(solid_layer(1, 0, 1, 2, c.values))));
    ASSERT_EQ(document.layers().size(), 1u);
    const Layer& layer = document.layers()[0];
    EXPECT_EQ(layer.bounds(), (Rect{1, 0, 1, 2}));
    EXPECT_EQ(layer.pixels().format().channels, c.channels);
    // Pixel coordinates count from the layer's own corner, so (0, 1) is its second row, which lies
    // at canvas position (1, 1).
    const std::uint8_t* pixel = layer.pixels().pixel(0, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + c.channels), c.first_pixel);
  }
}

// Falling back to alpha 0 would make intact colours vanish, so a transparency plane that cannot be
// decoded is replaced by 255 in each pixel.
TEST(DocumentReader, DamagedTransparencyLeavesTheLayerOpaque) {
  TestLayer layer = solid_layer(0, 0, 2, 2, {1, 2, 3});
  // Compression 2 announces a zlib stream, and the bytes 1, 2, 3, 4 do not start one, so neither
  // of the plane's two rows can be recovered.
  layer.channels.push_back(TestChannel{-1, 2, Bytes{1, 2, 3, 4}, std::nullopt});
  std::vector<std::string> warnings;
  const Document document = read_doc(build_psd(one_layer_psd(layer)), &warnings);
  EXPECT_EQ(document.layers()[0].pixels().pixel(1, 1)[3], 255);
  ASSERT_EQ(warnings.size(), 1u);
  // rfind with start position 0 can match only at the beginning, which makes this a test for a
  // prefix. The count is the 2 rows of the damaged plane; the intact colour planes add nothing.
  EXPECT_EQ(warnings[0].rfind("2 compressed image rows", 0), 0u) << warnings[0];
}

// A later entry for the same channel id replaces the earlier one only if it decodes. With 77 in
// the second red plane the pixel becomes 77, 6, 7, 8; with a damaged second plane the 5 from the
// first stays, and is not cleared to 0.
TEST(DocumentReader, AChannelListedTwiceKeepsTheLastPlaneThatDecodes) {
  struct Case {
    const char* name;
    TestChannel second;
    std::uint8_t red;
  };
  const Case cases[] = {{"the second decodes", raw_channel(0, 4, 77), 77},
                        {"the second is damaged", TestChannel{0, 2, Bytes{1, 2, 3}, std::nullopt}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLayer layer = solid_layer(0, 0, 2, 2, {5, 6, 7, 8});
    // The duplicate is appended, so it comes after the four regular channels, and only the red
    // value may differ in the result.
    layer.channels.push_back(c.second);
    const Document document = read_doc(build_psd(one_layer_psd(layer)));
    const std::uint8_t* pixel = document.layers()[0].pixels().pixel(1, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4), (std::vector<std::uint8_t>{c.red, 6, 7, 8}));
  }
}

// Unlike a damaged compressed plane, which costs a warning, a wrong length makes the whole read
// fail: the channels of a layer follow each other without markers, so a false length would shift
// all the data after it.
TEST(DocumentReader, RejectsBadChannelLengths) {
  TestLayer short_raw = solid_layer(0, 0, 2, 2, {1, 2, 3});
  // A raw 2 x 2 plane needs 4 bytes; 3 are one short.
  short_raw.channels[1].data.resize(3);
  EXPECT_EQ(read_error(build_psd(one_layer_psd(short_raw))), "PSD layer channel data is truncated");

  TestLayer one_byte = solid_layer(0, 0, 2, 2, {1, 2, 3});
  // The last member overrides the length written in the layer record. A channel's data starts with
  // a 2-byte compression code, so a length of 1 cannot hold even that.
  one_byte.channels[0] = TestChannel{0, 0, Bytes{}, 1};
  EXPECT_EQ(read_error(build_psd(one_layer_psd(one_byte))), "Invalid PSD layer channel length");

  TestLayer past_end = solid_layer(0, 0, 2, 2, {1, 2, 3});
  // Here the data is intact and only the declared length is wrong: it reaches far beyond the end
  // of the file.
  past_end.channels[2].length = 100000;
  EXPECT_EQ(read_error(build_psd(one_layer_psd(past_end))), "PSD layer channel data is truncated");
}

// A mask record over the whole 2 x 2 layer, with optional parameters.
Bytes mask_record(std::uint8_t flags, Bytes tail = {0, 0}) {
  // The rectangle is stored as top, left, bottom, right, followed by the default colour 0 and the
  // flags. The default tail is two bytes of padding, which brings the plain record to 20 bytes.
  return concat({u32be(0), u32be(0), u32be(2), u32be(2), Bytes{0, flags}, tail});
}

// When a layer has both a user mask (channel -2) and a real mask (channel -3), the pixels and the
// default colour come from the real one. Density and feather are stored once, in the parameters of
// the shared record, and apply to the mask that was chosen.
TEST(DocumentReader, RealMaskWinsAndTakesTheRecordsDensityAndFeather) {
  struct Case {
    const char* name;
    double feather;
    double expected;
  };
  // A feather beyond the blur's reach is kept as stored (the editor writes one after a
  // resize), one that is not finite or not above 0 is none.
  const Case cases[] = {{"small feather", 0.03, 0.03},
                        {"huge feather", 1500, 1500},
                        {"infinite", std::numeric_limits<double>::infinity(), 0},
                        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
                        {"negative", -2, 0},
                        {"zero", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t bits = 0;
    // Copies the bit pattern of the double, so that infinity and not-a-number reach the file
    // unchanged; a conversion to an integer would not keep them.
    std::memcpy(&bits, &c.feather, sizeof bits);
    TestLayer layer = solid_layer(0, 0, 2, 2, {1, 2, 3});
    // The real mask's part has its flags and default colour first and its rectangle after them,
    // the reverse of the order in the user mask's part.
    const Bytes real = concat({Bytes{0x01, 255}, u32be(0), u32be(0), u32be(2), u32be(2)});
    // Order matters in the tail: the real mask's part comes first, then the parameter flags 0x03,
    // the density as one byte and the feather as a big-endian double.
    layer.mask_data = mask_record(0x18, concat({real, Bytes{0x03, 99}, u64be(bits), Bytes(1, 0)}));
    layer.channels.push_back(raw_channel(-2, 4, 10));
    layer.channels.push_back(raw_channel(-3, 4, 20));
    const Document document = read_doc(build_psd(one_layer_psd(layer)));
    const Layer& read = document.layers()[0];
    ASSERT_TRUE(read.mask());
    // 20 is the fill of channel -3; a result of 10 would mean that the user mask was taken.
    EXPECT_EQ(read.mask()->pixels.data()[0], 20);
    EXPECT_EQ(read.mask()->default_color, 255);
    EXPECT_EQ(read.mask()->density, 99);
    // The comparison is exact on purpose: 0.03 has to come back without rounding, and 1500 without
    // being clamped.
    EXPECT_EQ(read.mask()->feather, c.expected);
    EXPECT_FALSE(layer_mask_linked(read));
  }
}

// The zlib stream of `plane`, or of `plane` and one byte more.
Bytes reader_zlib_of(Bytes plane, bool one_byte_more) {
  // The additional byte is added before compression, so the stream is valid zlib throughout and
  // merely holds more than the plane has room for. That error shows only after the last row has
  // been decoded.
  if (one_byte_more) plane.push_back(0);
  uLongf size = compressBound(plane.size());
  Bytes out(size);
  // On input the size is the room in the buffer, on return the length of the stream, so the buffer
  // has to be cut to it afterwards.
  EXPECT_EQ(compress2(out.data(), &size, plane.data(), plane.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

TEST(DocumentReader, PlanesThatFailAfterTheirLastRowAreDroppedWhole) {
  // Green and the user mask stored as zlib streams; a stream that goes on past its plane
  // fails only at its end, and then none of its rows is kept: green is 0 in every pixel,
  // the layer has no mask, and both planes' rows are reported damaged.
  for (const bool broken : {false, true}) {
    // Both values run through the same layer: the intact pass proves that the streams are good in
    // themselves, so the failure in the other pass comes from the one byte more.
    SCOPED_TRACE(broken);
    TestLayer layer = solid_layer(0, 0, 2, 2, {9, 5, 7, 200});
    layer.channels[1] = TestChannel{1, 2, reader_zlib_of(Bytes(4, 5), broken), std::nullopt};
    layer.mask_data = mask_record(0);
    layer.channels.push_back(TestChannel{-2, 2, reader_zlib_of(Bytes{60, 61, 62, 63}, broken), std::nullopt});
    std::vector<std::string> warnings;
    const Document document = read_doc(build_psd(one_layer_psd(layer)), &warnings);
    const Layer& read = document.layers()[0];
    const std::vector<std::uint8_t> pixel{9, std::uint8_t(broken ? 0 : 5), 7, 200};
    // Each pixel is checked, because rows kept from a plane that failed late would show up as
    // green 5 in only a part of the layer.
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(std::vector<std::uint8_t>(read.pixels().pixel(x, y), read.pixels().pixel(x, y) + 4), pixel);
      }
    }
    if (broken) {
      EXPECT_FALSE(read.mask());
      ASSERT_EQ(warnings.size(), 1u);
      // Two rows of green and two of the mask are added up in one warning, instead of one warning
      // for each plane.
      EXPECT_EQ(warnings[0].rfind("4 compressed image rows", 0), 0u) << warnings[0];
    } else {
      ASSERT_TRUE(read.mask());
      // The second row has to be 62, 63. Using four different mask values shows that the rows are
      // kept in order, which a uniform plane could not.
      EXPECT_EQ(std::vector<std::uint8_t>(read.mask()->pixels.row(1).begin(), read.mask()->pixels.row(1).end()),
                (std::vector<std::uint8_t>{62, 63}));
      EXPECT_TRUE(warnings.empty());
    }
  }
}

TEST(DocumentReader, PlanesThatCannotBeUsedCountTheirRowsAsDamaged) {
  // A 2 x 3 layer (R 9, G 5, B 7, alpha 200) with one channel spoilt: a plane in an unknown
  // compression, or under an id that names no plane of a layer in the file's mode, leaves
  // the layer without it and the read says so, with the rows of the plane it stood for.
  struct Case {
    const char* name;
    // Changes the intact file in one way before it is built. The lambdas in the table capture
    // nothing, which is what lets them convert to this plain function pointer.
    void (*spoil)(TestPsd&);
    std::vector<std::uint8_t> pixel;  // at (1, 2)
    std::string warning;              // "": no warning
  };
  const std::string rows3 = "3 compressed image rows in this file are damaged and were recovered as "
                            "far as they decoded; those parts of the image may be wrong.";
  const Case cases[] = {
      {"intact", [](TestPsd&) {}, {9, 5, 7, 200}, ""},
      {"red in compression 4",
       [](TestPsd& p) { p.layers[0].channels[0] = TestChannel{0, 4, Bytes(6, 9), std::nullopt}; },
       {0, 5, 7, 200}, rows3},
      {"transparency in compression 65535",
       [](TestPsd& p) { p.layers[0].channels[3].compression = 0xFFFF; }, {9, 5, 7, 255}, rows3},
      {"green under an id of no kind",
       [](TestPsd& p) { p.layers[0].channels[1].id = -13570; }, {9, 0, 7, 200}, rows3},
      {"an id one past the masks",
       [](TestPsd& p) { p.layers[0].channels.push_back(raw_channel(-4, 6, 1)); }, {9, 5, 7, 200}, rows3},
      {"a fourth colour channel in an RGB file",
       [](TestPsd& p) { p.layers[0].channels.push_back(raw_channel(3, 6, 1)); }, {9, 5, 7, 200}, rows3},
      {"a second colour channel in a Grayscale file",
       [](TestPsd& p) {
         // In Grayscale, id 0 is the only colour plane. Removing blue leaves ids 0, 1 and -1, so
         // id 1 has no meaning in this mode: its 3 rows count as damaged, and gray 9 fills red,
         // green and blue.
         p.color_mode = 1;
         p.channels = 1;
         p.layers[0].channels.erase(p.layers[0].channels.begin() + 2);
       },
       {9, 9, 9, 200}, rows3},
      {"a 2 x 2 user mask in compression 5",
       [](TestPsd& p) {
         // The mask covers 2 rows while the layer has 3, so the expected count of 2 shows that a
         // mask's rows are counted by its own rectangle.
         p.layers[0].mask_data = concat({u32be(0), u32be(0), u32be(2), u32be(2), Bytes{0, 0, 0, 0}});
         p.layers[0].channels.push_back(TestChannel{-2, 5, Bytes(4, 1), std::nullopt});
       },
       {9, 5, 7, 200},
       "2 compressed image rows in this file are damaged and were recovered as far as they "
       "decoded; those parts of the image may be wrong."},
      // Listed without data (the compression code after it is never read).
      {"an empty channel of no kind",
       [](TestPsd& p) { p.layers[0].channels.push_back(TestChannel{-13570, 4, Bytes{}, 0}); },
       {9, 5, 7, 200}, ""},
      {"unknown compression in a layer of no rows",
       [](TestPsd& p) {
         // A layer of width 1 and height 0: its channel has an unknown compression too, but there
         // are no rows it could have lost, so nothing is reported.
         TestLayer empty = solid_layer(3, 3, 1, 0, {});
         empty.channels.push_back(TestChannel{0, 4, Bytes(4, 1), std::nullopt});
         p.layers.push_back(empty);
       },
       {9, 5, 7, 200}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The canvas is 4 x 4, larger than the 2 x 3 layer, so the layer lies within it completely.
    TestPsd psd = one_layer_psd(solid_layer(0, 0, 2, 3, {9, 5, 7, 200}), 4);
    c.spoil(psd);
    std::vector<std::string> warnings;
    const Document document = read_doc(build_psd(psd), &warnings);
    const Layer& layer = document.layers().at(0);
    EXPECT_FALSE(layer.mask());
    const std::uint8_t* pixel = layer.pixels().pixel(1, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4), c.pixel);
    // Compares the whole list, so a second warning or a different wording fails as well as a
    // missing one.
    EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
}

// A layer becomes an adjustment layer only through a block that can be parsed. A broken block does
// not fall back to another one: a bad second levels block cancels the good first one, and broken
// curves beat readable levels. In those cases the layer stays an ordinary pixel layer.
TEST(DocumentReader, AdjustmentBlocksDecideTheLayerKind) {
  // The block is a version word of 2 followed by 29 records of five 16-bit values, 292 bytes in
  // all. The values 0, 255, 0, 255, 100 change nothing, since only the kind of the layer is of
  // interest here.
  const Bytes levels = concat({u16be(2), [] {
                                 Bytes records;
                                 for (int i = 0; i < 29; ++i) {
                                   records = concat({records, u16be(0), u16be(255), u16be(0),
                                                     u16be(255), u16be(100)});
                                 }
                                 return records;
                               }()});
  const Bytes brightness = concat({u16be(10), u16be(20), u16be(0), Bytes{0, 0}});
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> blocks;
    // Without a value the layer is expected to be a pixel layer.
    std::optional<AdjustmentKind> kind;
  };
  const Case cases[] = {
      {"levels", {{"levl", levels}}, AdjustmentKind::levels},
      {"levels then broken levels", {{"levl", levels}, {"levl", Bytes{1}}}, std::nullopt},
      {"invert", {{"nvrt", Bytes{}}}, AdjustmentKind::invert},
      {"brightness wins over levels", {{"brit", brightness}, {"levl", levels}},
       AdjustmentKind::brightness_contrast},
      {"broken curves makes a pixel layer", {{"curv", Bytes{1}}, {"levl", levels}}, std::nullopt},
      {"unknown adjustment stays a pixel layer", {{"vibA", Bytes(16, 0)}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLayer layer = solid_layer(0, 0, 2, 2, {1, 2, 3, 4});
    layer.blocks = c.blocks;
    const Document document = read_doc(build_psd(one_layer_psd(layer, 4)));
    const Layer& read = document.layers()[0];
    if (c.kind) {
      EXPECT_EQ(read.kind(), LayerKind::adjustment);
      EXPECT_EQ(adjustment_settings_from_layer(read)->kind, *c.kind);
      // The stored layer is 2 x 2 on a 4 x 4 canvas; an adjustment takes the bounds of the canvas,
      // whatever rectangle its record had.
      EXPECT_EQ(read.bounds(), Rect::from_size(4, 4));
    } else {
      EXPECT_EQ(read.kind(), LayerKind::pixel);
    }
    // All blocks stay with the layer, parsed or not, and both copies of a repeated key are
    // counted.
    EXPECT_EQ(read.unknown_psd_blocks().size(), c.blocks.size());
  }
}

// In a grayscale file the gray channel's levels record and curve (after the composite
// ones) apply to every channel of the RGB document; in an RGB file they are red's alone.
TEST(DocumentReader, GrayscaleAdjustmentsUseTheGrayRecords) {
  // Record 0 is the composite one and record 1 the first channel's. Only record 1 differs from the
  // neutral values, so finding its numbers in a channel proves which record was used.
  Bytes levels = u16be(2);
  for (int i = 0; i < 29; ++i) {
    levels = concat({levels, i == 1 ? concat({u16be(30), u16be(220), u16be(0), u16be(255), u16be(150)})
                                    : concat({u16be(0), u16be(255), u16be(0), u16be(255), u16be(100)})});
  }
  // Version 1, curve 1 only: (0, 0), (128, 180), (255, 255) as output, input pairs.
  const Bytes curves = concat({Bytes{0}, u16be(1), u32be(0b10), u16be(3), u16be(0), u16be(0),
                               u16be(180), u16be(128), u16be(255), u16be(255)});
  // The output levels are left to the defaults of the struct, which have to equal the stored 0 and
  // 255 for the comparison to hold.
  const LevelsRecord gray_record{.black_input = 30, .white_input = 220, .gamma_percent = 150};
  // Colour mode 1 is Grayscale and 3 is RGB. The same blocks are read in both, so the mode alone
  // explains a different result.
  for (const std::uint16_t mode : {std::uint16_t{1}, std::uint16_t{3}}) {
    SCOPED_TRACE(mode);
    TestLayer levels_layer;
    levels_layer.blocks = {{"levl", levels}};
    TestLayer curves_layer;
    curves_layer.blocks = {{"curv", curves}};
    TestPsd psd;
    psd.color_mode = mode;
    psd.channels = mode == 1 ? 1 : 3;
    psd.layers = {levels_layer, curves_layer};
    const Document document = read_doc(build_psd(psd));
    const LevelsAdjustment read_levels = adjustment_settings_from_layer(document.layers()[0])->levels;
    EXPECT_EQ(read_levels.red, gray_record);
    // Comparing the two truth values checks both directions: in Grayscale green has to equal the
    // gray record, in RGB it has to differ from it.
    EXPECT_EQ(read_levels.green == gray_record, mode == 1);
    EXPECT_EQ(read_levels.blue == gray_record, mode == 1);
    const CurvesAdjustment read_curves = adjustment_settings_from_layer(document.layers()[1])->curves;
    EXPECT_EQ(read_curves.red.size(), 3u);
    EXPECT_EQ(read_curves.green == read_curves.red, mode == 1);
    EXPECT_EQ(read_curves.blue == read_curves.red, mode == 1);
  }
}

// Layers are normally stored bottom first. The order is turned around, with a warning, when the
// last stored layer is evidently a background: named so in either case, without a transparency
// channel and as large as the canvas. Reversing a file wrongly would put its background over
// everything else, so the near misses have to stay as stored.
TEST(DocumentReader, ReversesOnlyLayersStoredTopFirst) {
  const TestLayer background = solid_layer(0, 0, 4, 4, {9, 9, 9}, "BACKGROUND");
  // Its alpha is 255 throughout, so it looks just like a background; it still must not cause a
  // reversal when it is stored last.
  const TestLayer top_background = solid_layer(0, 0, 4, 4, {9, 9, 9, 255}, "Background");
  const TestLayer small = solid_layer(1, 1, 2, 2, {1, 1, 1, 255}, "small");
  // Three columns wide on a canvas of four, so it fails by size alone.
  TestLayer narrow = solid_layer(0, 0, 3, 4, {9, 9, 9}, "Background");
  struct Case {
    const char* name;
    std::vector<TestLayer> layers;
    std::string bottom;
    bool warned;
  };
  const Case cases[] = {
      {"top first", {small, background}, "BACKGROUND", true},
      {"bottom first", {background, small}, "BACKGROUND", false},
      {"a transparent top layer named Background", {background, top_background}, "BACKGROUND",
       false},
      {"a narrower background", {small, narrow}, "small", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPsd psd;
    psd.width = psd.height = 4;
    psd.layers = c.layers;
    std::vector<std::string> warnings;
    const Document document = read_doc(build_psd(psd), &warnings);
    // The first layer of a document is the bottom one, whichever way the file stored them.
    EXPECT_EQ(document.layers().front().name(), c.bottom);
    EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
  }
}

// An ordinal is the position among all document blocks of the file, not within the list that holds
// the block. Blocks 1 and 3 move to the smart filter and smart object lists, and "bbbb" still has
// 2, so the original order can be put together again from the separate lists.
TEST(DocumentReader, KeepsDocumentBlocksWithTheirOrdinals) {
  TestPsd psd = one_layer_psd(solid_layer(0, 0, 2, 2, {1, 2, 3}));
  psd.doc_blocks = {{"aaaa", Bytes{1}}, {"FEid", Bytes{2, 2}}, {"bbbb", Bytes{3, 3, 3}},
                    {"lnk2", Bytes{4}}, {"Layr", Bytes{0, 0}}, {"Mt16", Bytes{5}}};
  const Document document = read_doc(build_psd(psd));
  const DocumentMetadata& metadata = document.metadata();
  ASSERT_EQ(metadata.psd_blocks.size(), 4u);
  EXPECT_EQ(metadata.psd_blocks[0].key, "aaaa");
  EXPECT_EQ(metadata.psd_blocks[0].ordinal, 0);
  EXPECT_EQ(metadata.psd_blocks[1].key, "bbbb");
  EXPECT_EQ(metadata.psd_blocks[1].ordinal, 2);
  // The payload has an odd length and has to come back as exactly three bytes, without padding.
  EXPECT_EQ(metadata.psd_blocks[1].payload, (Bytes{3, 3, 3}));
  EXPECT_EQ(metadata.psd_blocks[2].key, "Layr");  // layers exist already
  EXPECT_EQ(metadata.psd_blocks[3].key, "Mt16");  // an 8-bit file keeps it
  ASSERT_EQ(metadata.smart_filter_effects.blocks.size(), 1u);
  EXPECT_EQ(metadata.smart_filter_effects.blocks[0].ordinal, 1);
  ASSERT_EQ(metadata.smart_objects.blocks.size(), 1u);
  EXPECT_EQ(metadata.smart_objects.blocks[0].ordinal, 3);
  EXPECT_EQ(*metadata.smart_objects.blocks[0].raw_payload, Bytes{4});
}

// An effect that follows the global light gets its angle from the document on reading, and an
// effect with a light of its own keeps it. Here the shadow takes 75 and the bevel stays at 10.
TEST(DocumentReader, LayerStylesTakeTheDocumentsGlobalLight) {
  LayerStyle style;
  style.drop_shadows.resize(1);
  style.drop_shadows[0].enabled = true;
  style.drop_shadows[0].use_global_light = true;
  style.drop_shadows[0].size = 9.0f;
  style.bevels.resize(1);
  style.bevels[0].enabled = true;
  style.bevels[0].use_global_light = false;
  style.bevels[0].angle = 10.0f;
  TestLayer layer = solid_layer(0, 0, 2, 2, {1, 2, 3});
  layer.blocks = {{"lfx2", photoshop_lfx2_layer_style_payload(style)}, {"lmgm", Bytes{1, 0, 0, 0}}};
  TestPsd psd = one_layer_psd(layer);
  // Resource 1037 holds the global light's angle and 1049 its altitude.
  psd.resources = concat({resource_block(1037, u32be(75)), resource_block(1049, u32be(40))});
  const Document document = read_doc(build_psd(psd));
  const LayerStyle& read = document.layers().at(0).layer_style();
  ASSERT_EQ(read.drop_shadows.size(), 1u);
  EXPECT_EQ(read.drop_shadows[0].angle, 75.0f);
  // The flag is cleared once the angle has been copied into the effect, so the style no longer
  // depends on the document's setting.
  EXPECT_FALSE(read.drop_shadows[0].use_global_light);
  EXPECT_EQ(read.drop_shadows[0].size, 9.0f);
  ASSERT_EQ(read.bevels.size(), 1u);
  EXPECT_EQ(read.bevels[0].angle, 10.0f);  // its own light
  // Comes from the "lmgm" block, whose first byte is 1, and not from the style payload.
  EXPECT_TRUE(read.layer_mask_hides_effects);
  EXPECT_EQ(document.layers()[0].unknown_psd_blocks().at(0).key, "lfx2");  // kept for saving
}

// A text record without pixels gets the placeholder of its text where that placeholder,
// with the reach of the layer's effects, falls on the canvas: a record 3 pixels right of a
// 100 x 80 canvas keeps the 162 x 28 placeholder of "hello world" when a drop shadow of size
// 10 reaches back over the edge, and shows nothing (empty bounds at the origin) without it.
TEST(DocumentReader, TextWithoutPixelsKeepsItsPlaceholderWithinItsEffectsReach) {
  const std::string engine = "/EngineDict << /Editor << /Text (hello world) >> >>";
  // The text data does not start the block: 60 zero bytes stand before it, and the reader has to
  // find the text after them.
  Bytes type_tool(60, 0);
  type_tool.insert(type_tool.end(), engine.begin(), engine.end());
  LayerStyle shadow;
  shadow.enabled = true;
  shadow.drop_shadows.resize(1);
  shadow.drop_shadows[0].enabled = true;
  // With no distance the shadow lies straight under the text, so its reach is the size of 10 in
  // each direction and the light's angle has no influence.
  shadow.drop_shadows[0].distance = 0.0f;
  shadow.drop_shadows[0].size = 10.0f;
  for (const bool shadowed : {true, false}) {
    SCOPED_TRACE(shadowed ? "with the shadow" : "without effects");
    TestLayer text;
    // Left equals right and top equals bottom, so the record has a position but no area. The text
    // starts 3 pixels beyond the canvas edge at 100, and 3 is less than the shadow's reach of 10.
    text.left = text.right = 103;
    text.top = text.bottom = 10;
    for (const std::int16_t id : {-1, 0, 1, 2}) text.channels.push_back(TestChannel{id, 0, {}, std::nullopt});
    text.blocks = {{"TySh", type_tool}};
    if (shadowed) text.blocks.push_back({"lfx2", photoshop_lfx2_layer_style_payload(shadow)});
    TestPsd psd = one_layer_psd(text);
    psd.width = 100;
    psd.height = 80;
    const Document document = read_doc(build_psd(psd));
    const Layer& layer = document.layers().at(0);
    EXPECT_EQ(layer.metadata().at("kestro.text"), "hello world");
    EXPECT_EQ(layer.metadata().at("kestro.text.raster_status"), shadowed ? "placeholder" : "psd_raster_preview");
    EXPECT_EQ(layer.bounds(), shadowed ? (Rect{103, 10, 162, 28}) : Rect{});
    EXPECT_EQ(layer.pixels().width(), shadowed ? 162 : 0);
  }
}

// Reading patterns is an extra that must not endanger the document: a block that is damaged or too
// costly gives a warning, and the read goes on. Each block is also kept byte for byte, so saving
// does not lose what could not be read.
TEST(DocumentReader, PatternBlocksFillTheStoreAndStayKept) {
  PixelBuffer tile(2, 2, PixelFormat::rgba8());
  // One value for all four samples makes 16 bytes of tile; the check below needs only the first of
  // them.
  tile.clear(90);
  const Bytes good = serialize_patterns_block(std::vector<PatternResource>{{"p1", "One", tile, 0}});
  const Bytes damaged = concat({u32be(5), Bytes(16, 0)});  // a record length below 16
  const std::string warning =
      "A pattern block of this file could not be read; it is kept unchanged for saving, but its "
      "patterns are not available.";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> blocks;
    std::uint64_t budget;
    std::size_t patterns;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"readable", {{"Patt", good}}, kDefaultReadBudgetBytes, 1, 0},
      {"damaged beside readable", {{"Pat2", damaged}, {"Pat3", good}}, kDefaultReadBudgetBytes, 1, 1},
      // A block is parsed within the budget's work allowance: the 2 x 2 tile takes 16 bytes,
      // and its four planes 16 while it is built, with one 2-byte row being decoded. The tile
      // the store keeps is then charged beside the layer's 12 bytes of kept pixels.
      {"over the budget", {{"Patt", good}}, 16 + 16 + 1, 0, 1},
      {"within the budget", {{"Patt", good}}, 16 + 16 + 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 12 bytes of this layer matter for the tightest budget: 12 + 16 for the stored tile is
    // 28, which fits within 34, so only the work of parsing sets the limit in those two cases.
    TestPsd psd = one_layer_psd(solid_layer(0, 0, 2, 2, {1, 2, 3}));
    psd.doc_blocks = c.blocks;
    std::vector<std::string> warnings;
    ReadOptions options;
    options.warnings = &warnings;
    options.memory_budget = c.budget;
    const Document document = DocumentIo::read(build_psd(psd), options);
    const DocumentMetadata& metadata = document.metadata();
    // Stops the case on a mismatch, because the lines below index into the list.
    ASSERT_EQ(metadata.patterns.resources.size(), c.patterns);
    if (c.patterns > 0) {
      EXPECT_EQ(metadata.patterns.resources[0].id, "p1");
      EXPECT_EQ(metadata.patterns.resources[0].name, "One");
      EXPECT_TRUE(metadata.patterns.resources[0].tile.data()[0] == 90);
    }
    EXPECT_EQ(warnings.size(), c.warnings);
    if (c.warnings > 0) {
      EXPECT_EQ(warnings.at(0), warning);
    }
    // Holds for the failed blocks too: the number of kept blocks follows from the file and not
    // from how many could be parsed.
    ASSERT_EQ(metadata.psd_blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(metadata.psd_blocks[i].key, c.blocks[i].first);
      EXPECT_EQ(metadata.psd_blocks[i].payload, c.blocks[i].second);
    }
  }
}

// The ordinary layer list is empty here and the layer arrives in the "Lr16" document block. That
// block is used up by the read and is not kept among the document's blocks, as a second copy of
// the layers would be.
TEST(DocumentReader, SixteenBitLayersComeFromTheLayerBlock) {
  TestPsd psd;
  psd.depth = 16;
  TestLayer layer;
  layer.right = layer.bottom = 1;
  for (std::int16_t id = 0; id < 3; ++id) {
    // 0xFFFF is full intensity in 16 bits and has to become 255, full intensity in 8.
    layer.channels.push_back(TestChannel{id, 0, u16be(0xFFFF), std::nullopt});
  }
  psd.doc_blocks = {{"Lr16", layer_info_bytes({layer}, false, false)}, {"Mt16", Bytes{1}}};
  std::vector<std::string> warnings;
  const Document document = read_doc(build_psd(psd), &warnings);
  ASSERT_EQ(document.layers().size(), 1u);
  EXPECT_EQ(document.layers()[0].pixels().data()[0], 255);
  // "Mt16" is gone as well, whereas the 8-bit file in the test of the ordinals keeps it.
  EXPECT_TRUE(document.metadata().psd_blocks.empty());
  EXPECT_EQ(warnings.at(0), "Converted 16-bit color to 8-bit; some precision was lost.");
}

// The profile of a 32-bit document is a linear one (Photoshop's "Linear RGB Profile"); its
// colours are encoded with the sRGB curve on reading, so the document does not keep it and
// does not write it; an 8-bit document keeps and writes its profile.
TEST(DocumentReader, A32BitDocumentsLinearProfileIsNotKept) {
  // These bytes are no real profile. The test depends only on their being kept or dropped, not on
  // what they mean.
  const Bytes profile = {1, 2, 3, 4, 5, 6};
  for (const std::uint16_t depth : {std::uint16_t(8), std::uint16_t(32)}) {
    SCOPED_TRACE(depth);
    TestPsd psd;
    psd.depth = depth;
    psd.resources = resource_block(1039, profile);
    const Document document = read_doc(build_psd(psd));
    EXPECT_EQ(document.color_state().icc_profile, depth == 32 ? Bytes{} : profile);
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
    // The written file is parsed by hand, since reading it back as a document would not show
    // directly whether the resource is there. The sections have to be passed in file order:
    // header, color mode data, image resources.
    BigEndianReader written(bytes);
    read_header(written);
    skip_length_block(written, "color mode data");
    const std::optional<Bytes> kept =
        find_image_resource_payload(read_length_block(written, "image resources"), 1039);
    EXPECT_EQ(kept.has_value(), depth != 32);
  }
}

// Damage after the last good block ends the scan, but neither fails the read nor loses the blocks
// found before it. Zeros at the end are ordinary padding and stay silent.
TEST(DocumentReader, WarnsWhenTheBlockScanStopsEarly) {
  struct Case {
    const char* name;
    Bytes tail;
    bool warned;
  };
  const Case cases[] = {{"zero padding", Bytes(16, 0), false},
                        {"damaged block", concat({bytes_of("8BIMzzzz"), u32be(999), Bytes(4, 1)}), true},
                        {"bad signature", bytes_of("garbage-garbage!"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPsd psd = one_layer_psd(solid_layer(0, 0, 2, 2, {1, 2, 3}));
    psd.doc_blocks = {{"aaaa", Bytes{1}}};
    psd.trailing_section_bytes = c.tail;
    std::vector<std::string> warnings;
    const Document document = read_doc(build_psd(psd), &warnings);
    EXPECT_EQ(document.metadata().psd_blocks.size(), 1u);
    EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
  }
}

// A negative layer count says that the first extra channel is the merged transparency, yet this
// file has only its three colour channels. With layers present the composite is not needed, so a
// warning is enough; reading only the composite fails on the same contradiction, as CompositeRoads
// shows.
TEST(DocumentReader, MergedTransparencyWithoutAChannelIsOnlyWarnedAbout) {
  TestPsd psd = one_layer_psd(solid_layer(0, 0, 2, 2, {1, 2, 3}));
  psd.negative_count = true;
  std::vector<std::string> warnings;
  const Document document = read_doc(build_psd(psd), &warnings);
  EXPECT_EQ(document.layers().size(), 1u);
  EXPECT_EQ(warnings.size(), 1u);

}

// The composite supplies the pixels in two situations: when the file has no layers and when the
// caller asks for the composite only. Both give a single layer called Background, and the channels
// beyond the three colours become its mask or saved channels.
TEST(DocumentReader, CompositeRoads) {
  // Compression code 0, then five raw planes of 4 bytes with a different value each, so a value
  // found in the document tells which plane it came from.
  const Bytes planes = concat({u16be(0), Bytes(4, 10), Bytes(4, 20), Bytes(4, 30), Bytes(4, 128),
                               Bytes(4, 77)});
  struct Case {
    const char* name;
    bool composite_only;
    std::uint16_t channels;
    bool masked;
    std::size_t document_channels;
    std::string error;
  };
  // Of five channels three are colour. Without the transparency flag the other two are both saved
  // channels; with it the first, 128, becomes the layer's mask and only 77 is left.
  const Case cases[] = {
      {"file without layers", false, 5, false, 2, ""},
      {"composite only, merged transparency", true, 5, true, 1, ""},
      {"composite only, flag without a channel", true, 3, false, 0,
       "PSD merged transparency flag has no matching composite channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPsd psd;
    psd.channels = c.channels;
    // A negative layer count: the first extra plane is the merged transparency.
    psd.layer_info = c.composite_only ? u16be(0x8000) : Bytes{};
    // Cuts the data to the channels declared: 2 bytes of code and 4 for each plane, so 14 bytes
    // for three channels.
    psd.image_data = Bytes(planes.begin(), planes.begin() + 2 + 4 * c.channels);
    ReadOptions options;
    options.composite_only = c.composite_only;
    const Bytes bytes = build_psd(psd);
    EXPECT_EQ(error_of([&] { DocumentIo::read(bytes, options); }), c.error);
    // The read below is not wrapped, so the same error would be thrown again and end the test.
    if (!c.error.empty()) {
      continue;
    }
    const Document document = DocumentIo::read(bytes, options);
    ASSERT_EQ(document.layers().size(), 1u);
    const Layer& layer = document.layers()[0];
    EXPECT_EQ(layer.name(), "Background");
    // The planes are interleaved on reading: index 2 is the blue sample of the first pixel, taken
    // from the third plane.
    EXPECT_EQ(layer.pixels().data()[2], 30);
    EXPECT_EQ(layer.mask().has_value(), c.masked);
    EXPECT_EQ(layer_mask_is_document_alpha(layer), c.masked);
    EXPECT_EQ(document.channels().size(), c.document_channels);
    EXPECT_EQ(document.channels().back().pixels().data()[0], 77);
  }
}

// Saved channels live only in the composite, so a file with layers has to read it as soon as it
// declares more than three RGB channels. Five channels give two saved ones.
TEST(DocumentReader, SavedChannelsOfALayeredFile) {
  TestPsd psd = one_layer_psd(solid_layer(0, 0, 2, 2, {1, 2, 3}));
  psd.channels = 5;
  psd.image_data = concat({u16be(0), Bytes(12, 0), Bytes(4, 50), Bytes(4, 60)});
  EXPECT_EQ(read_doc(build_psd(psd)).channels().size(), 2u);

  // One byte cannot hold the 2-byte compression code, so the composite counts as missing.
  psd.image_data = Bytes{0};
  EXPECT_EQ(read_error(build_psd(psd)), "PSD composite image data is missing");

  // Without extra channels the composite is never touched.
  TestPsd plain = one_layer_psd(solid_layer(0, 0, 2, 2, {1, 2, 3}));
  Bytes bytes = build_psd(plain);
  // Removes the entire composite: the code and three planes of 4 bytes.
  bytes.resize(bytes.size() - (2 + 12));
  EXPECT_EQ(read_error(bytes), "");
}

// A few bytes of a record can claim an enormous image, so the sizes are charged to the budget
// first. Allocating before checking would let a tiny file use up the memory.
TEST(DocumentReader, HugeRectanglesFailAgainstTheBudgetBeforeAllocating) {
  TestLayer huge;
  huge.right = huge.bottom = 300000;
  // The channel has no data at all, so only the rectangle of 300000 x 300000 pixels can cause the
  // refusal.
  huge.channels.push_back(TestChannel{0, 0, Bytes{}, 0});
  EXPECT_EQ(read_error(build_psd(one_layer_psd(huge))),
            "PSD image data exceeds the memory budget of the read");

  TestLayer masked = solid_layer(0, 0, 1, 1, {1, 2, 3});
  masked.mask_data = concat({u32be(0), u32be(0), u32be(300000), u32be(300000), Bytes{0, 0, 0, 0}});
  // Compression 1 starts with a 2-byte length for each row, so the data holds a full table for the
  // 300000 rows and the mask's rectangle remains as the reason for the error.
  masked.channels.push_back(TestChannel{-2, 1, Bytes(300000 * 2, 0), std::nullopt});
  EXPECT_EQ(read_error(build_psd(one_layer_psd(masked))),
            "PSD image data exceeds the memory budget of the read");

  // A small budget refuses what the default one allows.
  ReadOptions options;
  // Less than the 12 bytes that a 2 x 2 layer in RGB needs.
  options.memory_budget = 8;
  const Bytes bytes = build_psd(one_layer_psd(solid_layer(0, 0, 2, 2, {1, 2, 3})));
  EXPECT_EQ(error_of([&] { DocumentIo::read(bytes, options); }),
            "PSD image data exceeds the memory budget of the read");

  // Records that fit one by one but not together are refused from what they declare,
  // before any channel is read: the first record's damaged channel is never reached.
  TestLayer damaged = solid_layer(0, 0, 2, 2, {1, 2, 3});
  damaged.channels[0].length = 1;
  const TestLayer large = solid_layer(0, 0, 100, 100, {1, 2, 3, 4});  // 40000 bytes of RGBA
  TestPsd psd;
  // Together the records declare 12 + 40000 + 40000 = 80012 bytes. A budget of 60000 holds each of
  // them but not the sum; 100000 holds the sum, so the read gets as far as the bad channel length.
  psd.layers = {damaged, large, large};
  for (const std::uint64_t budget : {std::uint64_t{60000}, std::uint64_t{100000}}) {
    options.memory_budget = budget;
    // Which error appears tells the order of the checks: the budget error has to win although the
    // damaged layer comes first in the file.
    EXPECT_EQ(error_of([&] { DocumentIo::read(build_psd(psd), options); }),
              budget < 80012 ? "PSD image data exceeds the memory budget of the read"
                             : "Invalid PSD layer channel length");
  }
}

// Planes of `count` bytes of zeros at deflate's best: what a writer packing them tightest
// stores.
Bytes deflated_zeros(std::size_t count) {
  const Bytes zeros(count, 0);
  uLongf length = compressBound(uLong(count));
  Bytes out(length);
  EXPECT_EQ(compress2(out.data(), &length, zeros.data(), uLong(count), 9), Z_OK);
  out.resize(length);
  return out;
}

TEST(DocumentReader, SizesTheDataCannotFillAreRefusedBeforeDecoding) {
  // No compression stores a plane of n bytes in fewer than (n - 1024) / 1032 bytes (ZIP),
  // rounded up: a canvas needs that for each of its channels, a layer for each plane it
  // decodes to.
  const auto canvas = [](std::uint32_t width, std::uint32_t height, std::uint16_t depth,
                         std::size_t data) {
    // The image data is a raw code with as many zeros as the caller asks for, which lets a case
    // claim a large canvas with few bytes.
    TestPsd psd;
    psd.width = width;
    psd.height = height;
    psd.depth = depth;
    psd.layer_section = false;
    psd.image_data = concat({u16be(0), Bytes(data, 0)});
    return build_psd(psd);
  };
  const auto canvas_error = [](const Bytes& bytes, const std::string& size, const char* least) {
    // The message gives the size of the entire file, so the expected text is put together from the
    // built bytes.
    return "PSD image data cannot fill the canvas: " + size + " pixels in 3 channels need at least " +
           least + " bytes, the file has " + std::to_string(bytes.size());
  };
  // 2133 x 30000 x 3 planes: 3 x ceil((63,990,000 - 1024) / 1032) = 186,015 bytes.
  const Bytes claimed = canvas(2133, 30000, 8, 44000);
  EXPECT_EQ(read_error(claimed), canvas_error(claimed, "2133 x 30000", "186015"));
  // 16-bit samples need twice the bytes: 3 x ceil((12,798,000 - 1024) / 1032) = 37,203.
  const Bytes deep = canvas(2133, 3000, 16, 30000);
  EXPECT_EQ(read_error(deep), canvas_error(deep, "2133 x 3000", "37203"));
  // A file just large enough for its canvas gets past the check to the composite, which
  // its zeros cannot hold.
  EXPECT_EQ(read_error(canvas(2133, 30000, 8, 186015)), "Unexpected end of PSD data");

  // A 2133 x 3000 layer without channel data on a canvas the file can fill (18,600 bytes of
  // composite are enough): its three colour planes need 3 x 6200 bytes.
  TestLayer empty;
  empty.right = 2133;
  empty.bottom = 3000;
  TestPsd layered = one_layer_psd(empty);
  layered.width = 2133;
  layered.height = 3000;
  // 20000 is above the 18,600 bytes the canvas needs, so the check of the canvas passes and the
  // one for the layers is reached.
  layered.image_data = concat({u16be(0), Bytes(20000, 0)});
  const std::string layer_error = read_error(build_psd(layered));
  // Compares up to and including " bytes, ", which is 8 characters long. The number after it
  // depends on the layout of the file and is left out.
  EXPECT_EQ(layer_error.substr(0, layer_error.find(" bytes, ") + 8),
            "PSD layer channel data cannot fill the layers: their sizes need at least 18600 bytes, ");
  EXPECT_TRUE(layer_error.ends_with(" are left")) << layer_error;
  // With a transparency channel, four planes: 24,800 bytes.
  empty.channels.push_back(TestChannel{-1, 2, deflated_zeros(10), std::nullopt});
  // The layer was copied when the file was described, so the changed one has to be set again.
  layered.layers = {empty};
  const std::string alpha_error = read_error(build_psd(layered));
  EXPECT_NE(alpha_error.find("need at least 24800 bytes"), std::string::npos) << alpha_error;

  // A 2000 x 2000 RGBA layer whose four planes are zeros at deflate's best is what its sizes
  // need at the least (4 x 3875 bytes): it opens, and so does its canvas without a composite.
  TestLayer tight;
  tight.right = tight.bottom = 2000;
  for (const std::int16_t id : {0, 1, 2, -1}) {
    tight.channels.push_back(TestChannel{id, 2, deflated_zeros(2000 * 2000), std::nullopt});
  }
  TestPsd packed = one_layer_psd(tight);
  packed.width = packed.height = 2000;
  // Only the compression code. The canvas check counts the bytes of the whole file, and the
  // layer's planes, about 15,500 bytes, cover the 3 x 3875 = 11,625 it asks for.
  packed.image_data = u16be(0);
  const Bytes packed_bytes = build_psd(packed);
  // Guards the test itself: if the planes were packed less tightly, the file would no longer lie
  // near the limit and opening it would prove little.
  EXPECT_LT(packed_bytes.size(), 4 * 4000u);
  EXPECT_EQ(read_error(packed_bytes), "");
}

// Cuts the file at each possible length. A shortened file may still be readable, so success is
// accepted, and so is a std::runtime_error; an exception of another type escapes the handler and
// fails the test.
TEST(DocumentReader, EveryTruncationFailsCleanly) {
  TestLayer layer = solid_layer(0, 0, 2, 2, {1, 2, 3, 4});
  layer.mask_data = mask_record(0);
  layer.channels.push_back(raw_channel(-2, 4, 9));
  layer.blocks = {{"lyid", u32be(3)}};
  TestPsd psd = one_layer_psd(layer);
  // The fourth channel makes the read go through the composite too, so cuts in the last section
  // are tested as well as those in the layers and blocks.
  psd.channels = 4;
  psd.doc_blocks = {{"aaaa", Bytes{1, 2, 3}}};
  const Bytes bytes = build_psd(psd);
  // The whole file has to be readable first, otherwise the cuts could all stop at the same
  // unrelated error.
  ASSERT_EQ(read_error(bytes), "");
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    // Copies the part into a buffer of its own, so that the bytes after the cut are really absent
    // and not merely beyond a smaller size.
    const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    try {
      read_doc(part);
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace
}  // namespace kestro::psd::test
