// Tests of the type-tool block writer: when a block is generated or reused, the generated
// EngineData, the geometry of generated blocks and the patching of imported blocks.
#include "psd/text/type_tool_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/document/document_text_engine.h"
#include "psd/text/golden_engine_data.h"
#include "psd/text/type_tool_bytes.h"
#include "psd/text/type_tool_geometry.h"

namespace kestro::psd {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// The keys are what sets one text layer apart from another here. Tests that depend on visible or
// missing pixels pass their own buffer in place of the one-pixel default.
Layer writer_text_layer(std::map<std::string, std::string> keys, PixelBuffer pixels = PixelBuffer(1, 1, PixelFormat::rgba8())) {
  Layer layer(1, "text", std::move(pixels));
  for (auto& [key, value] : keys) layer.metadata()[key] = value;
  return layer;
}

// The parts of a payload in file order, with EngineData also copied into a string so that tests
// can compare and search it.
struct Decoded {
  std::array<double, 6> transform{};
  DescriptorObject text;
  DescriptorObject warp;
  Bytes tail;
  std::string engine_data;
};

// Reads the fields in the order type_tool_payload writes them, but expects a warp descriptor and a
// 16-byte tail. It therefore suits generated blocks and not those of imported_block, which have no
// warp.
Decoded decode(const Bytes& payload) {
  BigEndianReader reader(payload);
  Decoded d;
  EXPECT_EQ(reader.read_u16(), 1);
  for (double& v : d.transform) v = read_f64(reader);
  EXPECT_EQ(reader.read_u16(), 50);
  EXPECT_EQ(reader.read_u32(), 16u);
  d.text = read_descriptor(reader);
  EXPECT_EQ(reader.read_u16(), 1);
  EXPECT_EQ(reader.read_u32(), 16u);
  d.warp = read_descriptor(reader);
  d.tail = reader.read_bytes(16);
  // Nothing may follow the tail, so a byte added to make the size even has to lie inside the
  // block.
  EXPECT_EQ(reader.remaining(), 0u);
  // Dereferenced without a check: a payload with no EngineData item would crash the test here
  // instead of failing it.
  const Bytes& raw = descriptor_value(d.text, "EngineData")->raw;
  d.engine_data.assign(raw.begin(), raw.end());
  return d;
}

// The record keeps only the layer's address, so the layer must outlive it. Pass a named layer, not
// a temporary.
EncodedLayer record_of(const Layer& layer, EncodedLayerKind kind = EncodedLayerKind::pixel, Rect rect = {}) {
  EncodedLayer record;
  record.layer = &layer;
  record.kind = kind;
  record.rect = rect;
  return record;
}

TEST(TypeToolWriter, GeneratedPointTextHasTheGoldenEngineData) {
  const Layer layer = writer_text_layer({{"kestro.text", "Hi"}});
  // Rect is x, y, width, height, so this one ends at (50, 50). The last argument is the text index
  // to write.
  const auto payload = photoshop_type_tool_payload_for_layer(layer, Rect{10, 20, 40, 30}, 7);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->size() % 2, 0u);
  const Decoded d = decode(*payload);
  std::string expected = test::golden_hi_engine_data();
  // The writer may end EngineData with one newline to make the payload even, so exactly that one
  // extra character is accepted.
  if (d.engine_data.size() == expected.size() + 1) expected.push_back('\n');
  EXPECT_EQ(d.engine_data, expected);
  EXPECT_EQ(descriptor_value(d.text, "Txt ")->text, "Hi");
  EXPECT_EQ(descriptor_value(d.text, "TextIndex")->integer, 7);
  EXPECT_EQ(descriptor_value(d.text, "Ornt")->value_id, "Hrzn");
  EXPECT_EQ(descriptor_value(d.warp, "warpStyle")->value_id, "warpNone");
  // The origin sits on the first baseline: the bottom of the 40 x 30 box.
  EXPECT_EQ(d.transform, (std::array<double, 6>{1, 0, 0, 1, 10, 50}));
  const auto geometry = extract_type_tool_geometry(*payload);
  ASSERT_TRUE(geometry);
  // Bounds are relative to the origin at y = 50: the rectangle's top gives 20 - 50 = -30 and its
  // bottom 50 - 50 = 0.
  EXPECT_EQ(geometry->bounds.top, -30);
  EXPECT_EQ(geometry->bounds.bottom, 0);
  // The tail, unlike the bounds, is in document coordinates and holds edges, not a size: 10 + 40 =
  // 50 and 20 + 30 = 50.
  EXPECT_EQ(geometry->tail_bounds, (std::array<std::int32_t, 4>{10, 20, 50, 50}));
}

// Generated point text spans its own width ("kestro.text.box_width", which the reader takes
// from the bounds): the record's rectangle is only its raster, which a crop may cut to a pixel
// or a turn lay on its side. Without a usable width the rectangle's stands in; vertical point
// text is placed by its raster and spans its own width from there.
TEST(TypeToolWriter, PointTextSpansItsOwnWidth) {
  const struct {
    const char* name;
    std::map<std::string, std::string> keys;
    Rect rect;
    // Expected horizontal bounds relative to the text origin. In the vertical case the origin lies
    // 73 into the 100-wide raster, as in GeometryOfGeneratedBlocks (83 - 10), so the left is 9 -
    // 73 = -64 and the right is 200 further, at 136.
    double left, right;
  } cases[] = {
      {"cut to a pixel", {{"kestro.text.box_width", "200"}}, Rect{0, 0, 1, 1}, 0, 200},
      {"laid on its side", {{"kestro.text.box_width", "361"}, {"kestro.text.transform", "0 1 -1 0 165 275"}},
       Rect{134, 275, 31, 361}, 0, 361},
      {"no width", {}, Rect{0, 0, 40, 30}, 0, 40},
      {"a width below a pixel", {{"kestro.text.box_width", "0.5"}}, Rect{0, 0, 40, 30}, 0, 40},
      {"a width that does not read", {{"kestro.text.box_width", "wide"}}, Rect{0, 0, 40, 30}, 0, 40},
      {"vertical", {{"kestro.text.box_width", "200"}, {"kestro.text.orientation", "vertical"}, {"kestro.text.size", "36"}},
       Rect{0, 0, 100, 300}, 9 - 73, 9 - 73 + 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the keys they share are added to a copy.
    auto keys = c.keys;
    keys["kestro.text"] = "Hi";
    keys["kestro.text.raster_status"] = "kestro_raster";
    const auto payload = photoshop_type_tool_payload_for_layer(writer_text_layer(keys), c.rect, {});
    ASSERT_TRUE(payload);
    const auto geometry = extract_type_tool_geometry(*payload);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->bounds.left, c.left);
    EXPECT_EQ(geometry->bounds.right, c.right);
  }
}

TEST(TypeToolWriter, PayloadsAreAlwaysEven) {
  // Records whether padding was ever needed. Without it the evenness check could pass on sizes
  // that all happened to be even.
  bool padded = false;
  // Runs through texts of one to five characters so that the payload length varies.
  for (std::string text = "a"; text.size() < 6; text += "b") {
    const auto payload = photoshop_type_tool_payload_for_layer(writer_text_layer({{"kestro.text", text}}), Rect{0, 0, 9, 9}, {});
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->size() % 2, 0u) << text;
    const Decoded d = decode(*payload);
    // A newline at the very end of EngineData is the padding byte.
    padded = padded || d.engine_data.back() == '\n';
  }
  EXPECT_TRUE(padded);
  // Empty text gives no payload at all, not an empty block.
  EXPECT_FALSE(photoshop_type_tool_payload_for_layer(writer_text_layer({{"kestro.text", ""}}), Rect{0, 0, 9, 9}, {}));
}

TEST(TypeToolWriter, WhenBlocksAreGenerated) {
  // Has no "kestro.text" key, which is what makes it something other than a text layer.
  const Layer plain(2, "pixels", PixelBuffer(1, 1, PixelFormat::rgba8()));
  // An imported text showing a pixel.
  const auto imported = [](std::string status, std::string transform) {
    // The pixel is filled with 255 so that it shows. Left transparent, it would cause the block to
    // be generated and hide what the status and transform do.
    PixelBuffer ink(1, 1, PixelFormat::rgba8());
    ink.clear(255);
    // "kestro.text.transform" is where the text is now and "kestro.psd.text.transform" is where
    // the file had it. The second is fixed, so the argument alone decides whether the text has
    // moved.
    return writer_text_layer({{"kestro.text", "Hi"},
                              {"kestro.text.raster_status", status},
                              {"kestro.text.transform", transform},
                              {"kestro.psd.text.transform", "1 0 0 1 10 20"}},
                             ink);
  };
  // Imported text 361 wide whose file block gives its bounds, or none (older files): read
  // back, a block without bounds makes point text as wide as its record (whatever that is,
  // narrower or wider than the text), while box text is as wide as its box, which the block
  // keeps. So the block is made again when the record would give point text another width.
  const auto imported_text = [](const char* flow, const char* bounds) {
    PixelBuffer ink(1, 1, PixelFormat::rgba8());
    ink.clear(255);
    // Both transforms agree and the status is that of a file preview, so only the flow, the bounds
    // and the record's rectangle can call for a new block.
    return writer_text_layer({{"kestro.text", "Hi"},
                              {"kestro.text.raster_status", "psd_raster_preview"},
                              {"kestro.text.source_block", "TySh"},
                              {"kestro.text.flow", flow},
                              {"kestro.text.box_width", "361"},
                              {"kestro.text.transform", "1 0 0 1 10 20"},
                              {"kestro.psd.text.transform", "1 0 0 1 10 20"},
                              {"kestro.psd.text.bounds", bounds}},
                             ink);
  };
  const auto point = [&](const char* bounds) { return imported_text("point", bounds); };
  // Imported text whose pixels show nothing: a reader would stand a placeholder in for them
  // unless the block says this engine wrote them.
  Layer transparent = imported("psd_raster_preview", "1 0 0 1 10 20");
  // Sets every channel to 0, alpha included, but keeps the one-pixel size. That differs from the
  // next layer, which has no pixels at all and keeps its block.
  transparent.pixels().clear(0);
  Layer without_pixels = imported("psd_raster_preview", "1 0 0 1 10 20");
  without_pixels.set_pixels(PixelBuffer(0, 0, PixelFormat::rgba8()));

  const struct {
    const char* name;
    // Held by value because record_of stores a pointer to it, which has to stay valid while the
    // loop runs.
    Layer layer;
    EncodedLayerKind kind;
    bool generated;
    Rect rect = {};
  } cases[] = {
      {"not a text layer", plain, EncodedLayerKind::pixel, false},
      {"file preview, unmoved", imported("psd_raster_preview", "1 0 0 1 10.0000001 20"), EncodedLayerKind::pixel, false},
      {"placeholder, unmoved", imported("placeholder", "1 0 0 1 10 20"), EncodedLayerKind::pixel, false},
      {"file preview, moved", imported("psd_raster_preview", "1 0 0 1 10.5 20"), EncodedLayerKind::pixel, true},
      {"drawn by the engine", imported("kestro_raster", "1 0 0 1 10 20"), EncodedLayerKind::pixel, true},
      {"group record", imported("kestro_raster", "1 0 0 1 10 20"), EncodedLayerKind::group, false},
      {"block without bounds, raster as wide as the text", point("0 0 0 0"), EncodedLayerKind::pixel, false,
       Rect{275, 435, 361, 31}},
      {"block without bounds, raster cut by a crop", point("0 0 0 0"), EncodedLayerKind::pixel, true,
       Rect{0, 0, 4, 4}},
      {"block without bounds, raster cut away", point("0 0 0 0"), EncodedLayerKind::pixel, true, Rect{}},
      {"block with bounds, raster cut away", point("0 -20 360.5 8"), EncodedLayerKind::pixel, false, Rect{}},
      {"block without bounds, raster wider than the text", point("0 0 0 0"), EncodedLayerKind::pixel, true,
       Rect{275, 435, 400, 31}},
      {"box text without bounds, raster cut by a crop", imported_text("box", "0 0 0 0"), EncodedLayerKind::pixel,
       false, Rect{0, 0, 4, 4}},
      {"box text without bounds, raster wider than its box", imported_text("box", "0 0 0 0"),
       EncodedLayerKind::pixel, false, Rect{275, 435, 400, 31}},
      {"file preview, unmoved, every pixel transparent", transparent, EncodedLayerKind::pixel, true},
      {"file preview, unmoved, no pixels", without_pixels, EncodedLayerKind::pixel, false},
  };
  // A shift of 0.0000001 counts as unmoved and one of 0.5 as moved. Point text without bounds
  // keeps its block at a record width of 361, its own, but not at 4, 0 or 400; box text keeps it
  // at 4 and at 400.
  for (const auto& c : cases) {
    EXPECT_EQ(should_write_generated_text_block(record_of(c.layer, c.kind, c.rect)), c.generated) << c.name;
  }
  // A record that was given no layer must be answered too, with no block generated.
  EXPECT_FALSE(should_write_generated_text_block(EncodedLayer{}));
}

// An imported block whose text "Hello" sits in the descriptor's text item and in the
// EngineData string, with a text index to patch.
Bytes imported_block(const std::string& utf16_text, const std::string& descriptor_text) {
  // The strings contain zero bytes, so they need the s suffix; as plain literals they would end at
  // the first zero. The font is named "Hello" as well, so a replacement that looked for those
  // letters alone would also change the font.
  const std::string engine = "<< /EngineDict << /Editor << /Text (\xFE\xFF"s + utf16_text +
                             ") >> >> /ResourceDict << /FontSet [ << /Name (\xFE\xFF\0H\0e\0l\0l\0o) >> ] >> >>"s;
  // The index is written as 0 so that there is a value to patch. Leaving out the warp makes the
  // block different in layout from a generated one.
  return test::type_tool_payload({1, 0, 0, 1, 3, 4},
                                 test::object("TxLr", {{"Txt ", test::txt(descriptor_text)},
                                                       {"EngineData", test::raw_data(engine)},
                                                       {"TextIndex", test::lng(0)}}),
                                 std::nullopt, test::tail_ints(0, 0, 0, 0));
}

Layer layer_with_block(const std::string& text, const Bytes& block) {
  // The text is the layer's current one, which may differ from the text inside the block. The
  // block itself is stored with the layer, and that is where the writer finds it for reuse.
  Layer layer = writer_text_layer({{"kestro.text", text}, {"kestro.text.source_block", "TySh"}});
  layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"TySh", block});
  return layer;
}

TEST(TypeToolWriter, ImportedBlockIsReusedWithOnlyTheTextReplaced) {
  // The EngineData text ends with a carriage return that the descriptor's "Hello" lacks. "World"
  // has the same five letters' length, so it fits in place.
  const Bytes block = imported_block("\0H\0e\0l\0l\0o\0\r"s, "Hello");
  const Layer layer = layer_with_block("World", block);
  EXPECT_TRUE(text_layer_keeps_photoshop_type_block(layer, Rect{0, 0, 9, 9}));
  const auto payload = photoshop_type_tool_payload_for_layer(layer, Rect{0, 0, 9, 9}, 5);
  ASSERT_TRUE(payload);
  // The replacement is made in place, so the block must not change size. Any other length would
  // put the length fields inside it out of step.
  ASSERT_EQ(payload->size(), block.size());
  std::string expected(block.begin(), block.end());
  // The two copies differ in what follows the letters: a carriage return in EngineData and a zero
  // terminator in the descriptor string. Searching with those two bytes included avoids the font
  // name, which is followed by a parenthesis.
  for (const std::string& hello : {"\0H\0e\0l\0l\0o\0\r"s, "\0H\0e\0l\0l\0o\0\0"s}) {
    const std::size_t at = expected.find(hello);
    ASSERT_NE(at, std::string::npos);
    // Replaces 10 bytes, five UTF-16 units, and leaves the two bytes that follow them.
    expected.replace(at, 10, "\0W\0o\0r\0l\0d"s);
  }
  // The font name "Hello" is not the text and stays.
  EXPECT_NE(expected.find("\0H\0e\0l\0l\0o)"s), std::string::npos);
  const std::size_t index = expected.find("TextIndexlong");
  // The key and its type tag take 9 + 4 = 13 bytes, so the big-endian integer lies at offsets 13
  // to 16 and its lowest byte is the last. The other three are already 0.
  expected[index + 16] = 5;
  // Comparing the whole payload shows that nothing besides the two texts and the index was
  // touched.
  EXPECT_EQ(std::string(payload->begin(), payload->end()), expected);
}

TEST(TypeToolWriter, TextsThatCannotBePatchedAreGenerated) {
  const Bytes hello = imported_block("\0H\0e\0l\0l\0o\0\r"s, "Hello");
  // In an EngineData string a parenthesis is escaped with a backslash byte, so these five
  // characters take 12 bytes instead of 10 and do not match their plain UTF-16 form.
  const Bytes parens = imported_block("\0a\0\\(\0b\0\\)\0c\0\r"s, "a(b)c");
  // Except for "Worlds", each new text has five characters like the old one, so length is not what
  // rules it out. The accented letter is U+0128, stored as the bytes 01 28, and 28 is the code of
  // an opening parenthesis.
  const struct {
    const char* name;
    Layer layer;
  } cases[] = {
      {"longer text", layer_with_block("Worlds", hello)},
      {"new text with a parenthesis", layer_with_block("Wo(ld", hello)},
      {"new text with a backslash", layer_with_block("Wo\\ld", hello)},
      {"new text whose UTF-16 holds 0x28", layer_with_block("Wo\xC4\xA8ld", hello)},
      {"old text with parentheses", layer_with_block("abcde", parens)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Here the imported block is given up but the layer still gets a payload, so callers must not
    // take false to mean that nothing is written.
    EXPECT_FALSE(text_layer_keeps_photoshop_type_block(c.layer, Rect{0, 0, 9, 9}));
    const auto payload = photoshop_type_tool_payload_for_layer(c.layer, Rect{0, 0, 9, 9}, {});
    ASSERT_TRUE(payload);
    const Decoded d = decode(*payload);
    // The imported blocks do not contain these empty sets, so finding them shows that the
    // EngineData was generated. Being readable by decode points the same way, as the imported
    // blocks have no warp.
    EXPECT_NE(d.engine_data.find("/KinsokuSet [ ] /MojiKumiSet [ ]"), std::string::npos);
  }
}

TEST(TypeToolWriter, WarpedTextEndsWithFloatBounds) {
  // The warp string holds the style, the direction, the value, two further numbers and then the
  // bounds -1, -2, 30, 40.5.
  const Layer warped = writer_text_layer({{"kestro.text", "Hi"},
                                   {"kestro.text.raster_status", "kestro_raster"},
                                   {"kestro.text.warp", "warpArc Vrtc 50 0 0 -1 -2 30 40.5 0"}});
  const auto payload = photoshop_type_tool_payload_for_layer(warped, Rect{5, 6, 40, 30}, {});
  ASSERT_TRUE(payload);
  const Decoded d = decode(*payload);
  EXPECT_EQ(descriptor_value(d.warp, "warpStyle")->value_id, "warpArc");
  EXPECT_EQ(descriptor_value(d.warp, "warpValue")->number, 50);
  EXPECT_EQ(descriptor_value(d.warp, "warpRotate")->value_id, "Vrtc");
  // The tail repeats the bounds from the warp string as floats and takes nothing from the record's
  // rectangle (5, 6, 40, 30).
  EXPECT_EQ(d.tail, test::tail_floats(-1, -2, 30, 40.5f));
  const auto geometry = extract_type_tool_geometry(*payload);
  ASSERT_TRUE(geometry);
  ASSERT_TRUE(geometry->warp);
  // The reader rounds the float tail, so 40.5 comes back as 41.
  EXPECT_EQ(geometry->tail_bounds, (std::array<std::int32_t, 4>{-1, -2, 30, 41}));
}

TEST(TypeToolWriter, GeometryOfGeneratedBlocks) {
  const struct {
    const char* name;
    std::map<std::string, std::string> keys;
    Rect rect;
    // The centred vertical text starts halfway down its raster, at 20 + 300 / 2 = 170. An inset of
    // 1.01 is 64.64 sixty-fourths, which rounds to 65, so y is 6 + 10 + 1.015625 = 17.015625; an
    // inset of 0.0003 rounds to 0 and leaves 16.
    std::array<double, 6> transform;
  } cases[] = {
      {"vertical point text, centred",
       {{"kestro.text.orientation", "vertical"}, {"kestro.text.size", "36"},
        {"kestro.text.paragraph_runs", "v1\n0\t2\tcenter"}, {"kestro.text.transform", "2 0 0 2 0 0"}},
       Rect{10, 20, 100, 300}, {1, 0, 0, 1, 83, 170}},
      // Box text has its origin on its first baseline, 10 below the box here.
      {"box text, inset below the snap", {{"kestro.text.flow", "box"}, {"kestro.text.box_baseline_inset", "0.0003"},
                                          {"kestro.text.raster_status", "kestro_raster"},
                                          {"kestro.text.first_baseline", "10"},
                                          {"kestro.text.transform", "1 0 0 1 5 6"}},
       Rect{5, 6, 50, 20}, {1, 0, 0, 1, 5, 16}},
      {"box text, inset snapped to 1/64", {{"kestro.text.flow", "box"}, {"kestro.text.box_baseline_inset", "1.01"},
                                           {"kestro.text.raster_status", "kestro_raster"},
                                           {"kestro.text.first_baseline", "10"},
                                           {"kestro.text.transform", "1 0 0 1 5 6"}},
       Rect{5, 6, 50, 20}, {1, 0, 0, 1, 5, 17.015625}},
      {"box text without a first baseline: its font size", {{"kestro.text.flow", "box"},
                                                            {"kestro.text.raster_status", "kestro_raster"},
                                                            {"kestro.text.size", "24"},
                                                            {"kestro.text.transform", "0 1 -1 0 5 6"}},
       Rect{5, 6, 50, 20}, {0, 1, -1, 0, 5 - 24, 6}},
      {"box text on its top line", {{"kestro.text.flow", "box"},
                                    {"kestro.text.raster_status", "kestro_raster"},
                                    {"kestro.text.first_baseline", "0"},
                                    {"kestro.text.transform", "1 0 0 1 5 6"}},
       Rect{5, 6, 50, 20}, {1, 0, 0, 1, 5, 6}},
      {"host-rendered point text", {{"kestro.text.raster_status", "kestro_raster"}, {"kestro.text.raster_top", "0"},
                                    {"kestro.text.first_baseline", "40"}, {"kestro.text.transform", "1 0 0 1 5 6"}},
       Rect{5, 6, 80, 50}, {1, 0, 0, 1, 5, 46}},
      {"host-rendered point text moved off its raster",
       {{"kestro.text.raster_status", "kestro_raster"}, {"kestro.text.raster_top", "0"},
        {"kestro.text.first_baseline", "40"}, {"kestro.text.transform", "1 0 0 1 5 9"}},
       Rect{5, 6, 80, 50}, {1, 0, 0, 1, 5, 9}},
  };
  // The offset to the baseline passes through the matrix: with 0 1 -1 0, a font size of 24 moves
  // the origin along x to 5 - 24 = -19 and leaves y at 6. Host-rendered point text moves to 6 + 40
  // = 46 only while its transform still matches the raster's top; at 9 against 6 it stays where it
  // is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto keys = c.keys;
    keys["kestro.text"] = "Hi";
    Layer layer = writer_text_layer(keys);
    // Puts the layer where the record's rectangle is, so that the two agree on the raster's
    // position.
    layer.set_bounds(c.rect);
    const auto payload = photoshop_type_tool_payload_for_layer(layer, c.rect, {});
    ASSERT_TRUE(payload);
    // Exact comparison works because the expected numbers, 1/64 steps included, have exact binary
    // values.
    EXPECT_EQ(decode(*payload).transform, c.transform);
  }
}

}  // namespace
}  // namespace kestro::psd
