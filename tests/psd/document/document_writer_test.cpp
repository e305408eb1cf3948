// Tests of writing whole documents: limits, the composite's channels, PSB lengths, layer
// ids, layer styles and their effects blocks, document-level block order, the patterns
// layers use, and the flat file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "compositor/compositor.h"
#include "model/layer_flags.h"
#include "model/photoshop_layer_id.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/document/document_io.h"
#include "psd/layer_styles/layer_style_writer.h"
#include "psd/layer_styles/pattern_blocks.h"
#include "psd/psd_builder.h"
#include "psd/test_bytes.h"
#include "support/pixel_bytes.h"

namespace kestro::psd::test {
namespace {

// Builds a canvas with one "Back" layer of the same size in a format without alpha. The layer
// covers each pixel, so files written from it alone need no merged transparency and get a positive
// record count. Tests below also reach the layer as layers()[0].
Document opaque_document(int width = 4, int height = 4) {
  Document document(width, height, PixelFormat::rgb8());
  PixelBuffer pixels(width, height, PixelFormat::rgb8());
  pixels.clear(90);
  document.add_pixel_layer("Back", pixels);
  return document;
}

// The numbers a test needs from the raw file, taken without the reader under test. The record
// count is signed: a negative value means the composite carries merged transparency, and its
// magnitude is the number of records. The last two fields stay zero for a file without a layer
// section.
struct Sections {
  std::uint16_t version = 0;
  std::uint16_t channels = 0;
  std::int16_t record_count = 0;
  std::uint64_t layer_info_length = 0;
};

// Walks the file from its start and steps over sections by their stored lengths, so the order of
// the reads is the layout of the format. It stops after the layer count and checks nothing itself;
// a test compares what comes back.
Sections sections_of(const Bytes& file) {
  BigEndianReader reader(file);
  Sections out;
  // The signature takes four bytes, then come the version and six reserved bytes.
  reader.skip(4);
  out.version = reader.read_u16();
  reader.skip(6);
  out.channels = reader.read_u16();
  // Height and width of four bytes each, then depth and colour mode of two bytes each: 4 + 4 + 2 +
  // 2 = 12.
  reader.skip(12);
  reader.skip(reader.read_u32());  // colour mode data
  reader.skip(reader.read_u32());  // resources
  const bool psb = out.version == 2;
  // Version 2 (PSB) widens this length and the layer info length below to eight bytes, while the
  // two lengths skipped above are four bytes in both formats. Reading the wrong width here would
  // shift everything after it.
  const std::uint64_t section = psb ? reader.read_u64() : reader.read_u32();
  // With an empty section the next bytes already belong to the image data, so reading on would
  // take them for a layer info length and a count.
  if (section == 0) return out;
  out.layer_info_length = psb ? reader.read_u64() : reader.read_u32();
  // The count is stored as two's complement in 16 bits: the bytes FF FF read as 65535 and become
  // -1 here.
  out.record_count = static_cast<std::int16_t>(reader.read_u16());
  return out;
}

// A document without layers still yields a file with one record: a 1 x 1 layer named "Layer" whose
// only pixel has alpha 0. That layer exists in the file alone; the document that was written keeps
// its empty layer list.
TEST(DocumentWriter, EmptyDocumentGetsOneTransparentLayer) {
  const Document document(3, 3, PixelFormat::rgb8());
  const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
  EXPECT_TRUE(document.layers().empty());
  const Document read = DocumentIo::read(bytes, {});
  ASSERT_EQ(read.layers().size(), 1u);
  EXPECT_EQ(read.layers()[0].name(), "Layer");
  EXPECT_EQ(read.layers()[0].bounds(), (Rect{0, 0, 1, 1}));
  EXPECT_EQ(read.layers()[0].pixels().data()[3], 0);
}

// The limit applies to records, not to layers. A group takes two, its own and the boundary that
// closes it, so 7999 layers and an empty group make 8001 records and are refused, while 8000 plain
// layers just fit.
TEST(DocumentWriter, CountsRecordsWithGroupBoundaries) {
  Document document(1, 1, PixelFormat::rgb8());
  for (int i = 0; i < 7999; ++i) {
    document.add_layer(Layer(document.allocate_layer_id(), "L", PixelBuffer(1, 1, PixelFormat::rgba8())));
  }
  // Copied while the document holds 7999 layers, so that the group and the 8000th layer below are
  // each tried from the same starting point.
  Document with_group = document;
  with_group.add_layer(Layer(with_group.allocate_layer_id(), "G", LayerKind::group));
  EXPECT_EQ(error_of([&] { DocumentIo::write_layered_rgb8(with_group, {}); }),
            "Photoshop supports at most 8000 layer records, including group boundaries");
  document.add_layer(Layer(document.allocate_layer_id(), "L", PixelBuffer(1, 1, PixelFormat::rgba8())));
  // The sign is negative because these layers leave the composite transparent; the magnitude is
  // the full 8000.
  EXPECT_EQ(sections_of(DocumentIo::write_layered_rgb8(document, {})).record_count, -8000);
}

// The channel total in the header is three colour planes, plus one for merged transparency if
// there is any, plus the saved channels. The cases work out as 3 + 1 = 4, 3 + 1 + 1 = 5, 3 + 53 =
// 56 at the limit, and 3 + 1 + 53 = 57 beyond it.
TEST(DocumentWriter, TransparencyAndSavedChannelsFollowTheColourPlanes) {
  // An empty error means the write has to succeed, and only then are the channel total and the
  // signed record count compared. The zeros in the refused case are therefore not looked at.
  struct Case {
    const char* name;
    int alpha_channels;
    bool transparent_pixel;
    std::string error;
    std::uint16_t channels;
    std::int16_t count;
  };
  const Case cases[] = {{"opaque", 1, false, "", 4, 1},
                        {"one transparent pixel", 1, true, "", 5, -1},
                        {"53 channels", 53, false, "", 56, 1},
                        {"53 channels and transparency", 53, true,
                         "PSD files support at most 56 total channels, including merged transparency",
                         0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document(2, 2, PixelFormat::rgb8());
    PixelBuffer pixels(2, 2, PixelFormat::rgba8());
    pixels.clear(255);
    // One pixel that is not opaque is enough to add the transparency plane and turn the record
    // count negative; the other three pixels stay at 255.
    if (c.transparent_pixel) pixels.pixel(1, 1)[3] = 0;
    document.add_pixel_layer("L", pixels);
    for (int i = 0; i < c.alpha_channels; ++i) {
      document.add_channel(DocumentChannel(document.allocate_channel_id(), "A" + std::to_string(i),
                                           DocumentChannelKind::alpha,
                                           PixelBuffer(2, 2, PixelFormat::gray8())));
    }
    // The first write only finds out whether the document is refused and with which message; the
    // bytes to inspect come from a second write below.
    const std::string error = error_of([&] { DocumentIo::write_layered_rgb8(document, {}); });
    EXPECT_EQ(error, c.error);
    if (!error.empty()) continue;
    const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
    const Sections sections = sections_of(bytes);
    EXPECT_EQ(sections.channels, c.channels);
    EXPECT_EQ(sections.record_count, c.count);
    const Document read = DocumentIo::read(bytes, {});
    // The reader must tell the transparency plane from the saved channels. In the second case the
    // file has five channels, and still only one comes back as a saved channel.
    EXPECT_EQ(read.channels().size(), std::size_t(c.alpha_channels));
  }
}

// The flat and the layered writer have to refuse a saved channel of the wrong size with the same
// message.
TEST(DocumentWriter, RefusesChannelsThatAreNotCanvasGray) {
  Document document = opaque_document();
  document.add_channel(DocumentChannel(1, "A", DocumentChannelKind::alpha,
                                       PixelBuffer(4, 4, PixelFormat::gray8())));
  // The channel was added at canvas size and is now replaced in place by one that is 3 wide on a
  // canvas 4 wide, so the mismatch is there when the writer meets the document.
  document.channels()[0] = DocumentChannel(1, "A", DocumentChannelKind::alpha,
                                           PixelBuffer(3, 4, PixelFormat::gray8()));
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat);
    EXPECT_EQ(error_of([&] {
                flat ? DocumentIo::write_flat_rgb8(document, {})
                     : DocumentIo::write_layered_rgb8(document, {});
              }),
              "PSD saved channels must be full-canvas 8-bit grayscale images");
  }
}

// A PSD may be at most 30000 pixels on a side, so 30001 is the smallest width it refuses and PSB
// has to accept. Because sections_of picks its length widths by version, a sensible record count
// also shows that the long lengths were written.
TEST(DocumentWriter, PsbUsesLongSectionLengthsAndWiderCanvases) {
  const Document wide = opaque_document(30001, 2);
  EXPECT_NE(error_of([&] { DocumentIo::write_layered_rgb8(wide, {}); }), "");
  const Bytes bytes = DocumentIo::write_layered_rgb8(wide, WriteOptions{true});
  const Sections sections = sections_of(bytes);
  EXPECT_EQ(sections.version, 2);
  EXPECT_EQ(sections.record_count, 1);
  const Document read = DocumentIo::read(bytes, {});
  EXPECT_EQ(read.width(), 30001);
  EXPECT_EQ(read.metadata().values.at("psd.version"), "PSB");
}

// The stored length must itself be even, so a padding byte counts as part of the layer info. Two
// names of different length vary what the record holds.
TEST(DocumentWriter, LayerInfoIsPaddedToAnEvenLength) {
  for (const std::string name : {"a", "ab"}) {
    SCOPED_TRACE(name);
    Document document = opaque_document();
    document.layers()[0].set_name(name);
    const Sections sections = sections_of(DocumentIo::write_layered_rgb8(document, {}));
    EXPECT_EQ(sections.layer_info_length % 2, 0u);
  }
}

// Layer ids must be unique within a file. Both layers claim 7: the first in layer order keeps it,
// and the later one gets the next free id, 8.
TEST(DocumentWriter, CopiesOfALayerGetIdsOfTheirOwn) {
  Document document = opaque_document();
  Layer copy(document.allocate_layer_id(), "copy", PixelBuffer(1, 1, PixelFormat::rgba8()));
  set_photoshop_layer_id(document.layers()[0], 7);
  set_photoshop_layer_id(copy, 7);
  document.add_layer(copy);
  const Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
  ASSERT_EQ(read.layers().size(), 2u);
  EXPECT_EQ(photoshop_layer_id(read.layers()[0]), 7u);
  EXPECT_EQ(photoshop_layer_id(read.layers()[1]), 8u);
}

// An empty layer name (Photoshop keeps one as it was given) is written and read back empty,
// in the Pascal name and in the Unicode block alike.
TEST(DocumentWriter, AnEmptyLayerNameStaysEmpty) {
  Document document = opaque_document();
  // The nameless layer sits above "Back", so a name that slipped to the neighbouring record would
  // show up in the two checks at the end.
  document.add_layer(Layer(document.allocate_layer_id(), "", PixelBuffer(1, 1, PixelFormat::rgba8())));
  const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
  const Document read = DocumentIo::read(bytes, {});
  ASSERT_EQ(read.layers().size(), 2u);
  EXPECT_EQ(read.layers()[1].name(), "");
  EXPECT_EQ(read.layers()[0].name(), "Back");
}

// Document-level blocks live in three separate lists in memory and are merged by ordinal when
// written. Ordinals 1, 2, 3 and 4 give cinf, the link block, FEid and Patt, and the block with -1,
// which has no place of its own, goes last. Reading numbers them anew from 0, so each expected
// ordinal is the position in the file.
TEST(DocumentWriter, DocumentBlocksReturnInFileOrder) {
  Document document = opaque_document();
  DocumentMetadata& metadata = document.metadata();
  metadata.psd_blocks = {UnknownPsdBlock{"Patt", Bytes{4}, false, 4},
                         UnknownPsdBlock{"cinf", Bytes{1, 1, 1, 1, 1}, false, 1}};
  SmartObjectLinkBlock link;
  link.ordinal = 2;
  // An unparsed block carries its bytes as they were read, here a single byte, and has no sources
  // to be rebuilt from.
  link.raw_payload = std::make_shared<const Bytes>(Bytes{2});
  link.unparsed = true;
  metadata.smart_objects.blocks.push_back(link);
  SmartFilterEffectsBlock effects;
  effects.key = "FEid";
  effects.ordinal = 3;
  effects.raw = std::make_shared<const Bytes>(Bytes{3});
  effects.opaque = true;
  metadata.smart_filter_effects.add_block(effects);
  // The list received a copy of the link above, so the same variable can be altered into a second
  // block without touching the first.
  link.ordinal = -1;
  link.key = "lnkD";
  metadata.smart_objects.blocks.push_back(link);

  const Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
  const DocumentMetadata& out = read.metadata();
  ASSERT_EQ(out.psd_blocks.size(), 2u);
  EXPECT_EQ(out.psd_blocks[0].key, "cinf");
  EXPECT_EQ(out.psd_blocks[0].ordinal, 0);
  // Five bytes is an odd length. The payload comes back with exactly five, so any padding in the
  // file is kept out of it.
  EXPECT_EQ(out.psd_blocks[0].payload, (Bytes{1, 1, 1, 1, 1}));
  EXPECT_EQ(out.psd_blocks[1].key, "Patt");
  EXPECT_EQ(out.psd_blocks[1].ordinal, 3);
  ASSERT_EQ(out.smart_objects.blocks.size(), 2u);
  EXPECT_EQ(out.smart_objects.blocks[0].ordinal, 1);
  EXPECT_EQ(out.smart_objects.blocks[1].key, "lnkD");
  EXPECT_EQ(out.smart_objects.blocks[1].ordinal, 4);
  EXPECT_EQ(out.smart_filter_effects.blocks.at(0).ordinal, 2);

  // A linked-layer block changed in memory is written from its sources (an external-files
  // block, whose sources are written whether layers show them or not).
  SmartObjectLinkBlock& changed = metadata.smart_objects.blocks[0];
  changed.key = "lnkE";
  // Dropping the raw bytes and clearing the unparsed mark leaves the sources as the only content
  // to write. The new uuid can then reach the file only if the block is really rebuilt.
  changed.raw_payload.reset();
  changed.unparsed = false;
  changed.sources.push_back(SmartObjectSource{});
  changed.sources.back().uuid = "new-source";
  changed.sources.back().data = std::make_shared<const Bytes>(Bytes{9, 9});
  const Document again = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
  ASSERT_EQ(again.metadata().smart_objects.blocks.at(0).sources.size(), 1u);
  EXPECT_EQ(again.metadata().smart_objects.blocks[0].sources[0].uuid, "new-source");
}

// The layer's kept blocks other than the name every record is written with.
std::vector<UnknownPsdBlock> kept_blocks(const Layer& layer) {
  // Keeps the blocks in the order the layer holds them, which lets the tests compare positions as
  // well as keys.
  std::vector<UnknownPsdBlock> out;
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (block.key != "luni") out.push_back(block);
  }
  return out;
}

std::vector<std::string> layer_block_keys(const Layer& layer) {
  std::vector<std::string> keys;
  for (const UnknownPsdBlock& block : kept_blocks(layer)) keys.push_back(block.key);
  return keys;
}

// A file whose layer holds its effects in three blocks, as read from disk.
Document document_with_effects_blocks() {
  // The shadow is put into lfx2 and the glow into lfxs, so a reader has to combine two blocks to
  // get the full style. The lrFX block holds four zero bytes and adds no effect, and fxrp carries
  // no effect either, which matters once the style is edited.
  LayerStyle shadow;
  shadow.drop_shadows.resize(1);
  shadow.drop_shadows[0].enabled = true;
  shadow.drop_shadows[0].distance = 4.0f;
  LayerStyle glow;
  glow.outer_glows.resize(1);
  glow.outer_glows[0].enabled = true;
  TestPsd psd;
  TestLayer layer = solid_layer(0, 0, 2, 2, {1, 2, 3, 255});
  layer.blocks = {{"lrFX", Bytes{0, 0, 0, 0}},
                  {"lfx2", photoshop_lfx2_layer_style_payload(shadow)},
                  {"lfxs", photoshop_lfx2_layer_style_payload(glow)},
                  {"fxrp", Bytes(16, 0)}};
  psd.layers = {layer};
  return DocumentIo::read(build_psd(psd), {});
}

// Follows one style through two cases. Left alone, its blocks are written back as they were read;
// once changed, the blocks that described the old effects give way to a single lfx2 built from the
// style in memory.
TEST(DocumentWriter, EditedStyleIsSavedAsANewLfx2) {
  const Document read = document_with_effects_blocks();
  const Layer& layer = read.layers().at(0);
  // One effect from each of the two blocks shows that they were combined into one style.
  ASSERT_EQ(layer.layer_style().drop_shadows.size(), 1u);
  ASSERT_EQ(layer.layer_style().outer_glows.size(), 1u);
  const std::vector<std::string> kept = {"lrFX", "lfx2", "lfxs", "fxrp"};
  EXPECT_EQ(layer_block_keys(layer), kept);

  // Unedited: the same blocks (padded to even, as layer blocks are written), and a file
  // that is written again byte for byte.
  const Bytes again = DocumentIo::write_layered_rgb8(read, {});
  const Document reread = DocumentIo::read(again, {});
  EXPECT_EQ(layer_block_keys(reread.layers()[0]), kept);
  const std::vector<UnknownPsdBlock> first = kept_blocks(layer);
  const std::vector<UnknownPsdBlock> second = kept_blocks(reread.layers()[0]);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Bytes& before = first[i].payload;
    const Bytes& after = second[i].payload;
    // Padding may make the rewritten payload longer, so only the original length is compared. This
    // check has to come first, because std::equal reads as many bytes from the second range as the
    // first one has.
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << kept[i];
  }
  // Once the padding is in place, another round of reading and writing must change nothing.
  EXPECT_TRUE(again == DocumentIo::write_layered_rgb8(reread, {}));

  Document edited = read;
  // This reference points into the edited document and is used again below as the expected style,
  // so that document has to stay alive and unchanged until then.
  LayerStyle& style = edited.layers()[0].layer_style();
  style.drop_shadows[0].distance = 12.0f;
  style.strokes.resize(1);
  style.strokes[0].enabled = true;
  style.strokes[0].size = 3.0f;
  const Document saved = DocumentIo::read(DocumentIo::write_layered_rgb8(edited, {}), {});
  const Layer& back = saved.layers().at(0);
  // The lrFX and lfxs blocks are gone because they would repeat or contradict the new lfx2. The
  // fxrp block is no description of effects and survives the edit.
  EXPECT_EQ(layer_block_keys(back), (std::vector<std::string>{"lfx2", "fxrp"}));
  // Comparing the serialized forms covers each setting the lfx2 writer stores, without listing
  // fields one by one.
  EXPECT_EQ(photoshop_lfx2_layer_style_payload(back.layer_style()),
            photoshop_lfx2_layer_style_payload(style));
  EXPECT_EQ(back.layer_style().drop_shadows.at(0).distance, 12.0f);
  EXPECT_EQ(back.layer_style().outer_glows.size(), 1u);  // the 'lfxs' effect lives on
}

// What a record says beyond its pixels is read and written back: its flags (a fill layer's
// "pixel data irrelevant"), a mask of no pixels, and a vector mask's density and feather
// next to a raster mask.
TEST(DocumentWriter, RecordFlagsAndMasksComeBackAsRead) {
  TestLayer fill = solid_layer(0, 0, 2, 2, {10, 20, 30, 255}, "Fill");
  // Bit 0x10 marks the pixel data as irrelevant and bit 0x08 says that this mark is meaningful, so
  // both have to survive together.
  fill.flags = 0x18;
  fill.blocks = {{"SoCo", Bytes(4, 0)}};
  // The rectangle is stored as top, left, bottom, right. With all four at 1 the mask has a
  // position but no area, and its default colour of 255 is all it says.
  fill.mask_data = concat({u32be(1), u32be(1), u32be(1), u32be(1), Bytes{255, 0, 0, 0}});
  TestLayer masked = solid_layer(0, 0, 2, 2, {10, 20, 30, 255}, "Masked");
  masked.flags = 0x0B;  // hidden, and an old-style transparency lock
  masked.blocks = {{"vmsk", Bytes(8, 0)}};
  std::uint64_t feather = 0;
  const double two = 2.0;
  std::memcpy(&feather, &two, sizeof feather);
  // After a 2 x 2 rectangle and default colour 0, flag 0x10 announces mask parameters. The
  // parameter byte 0x0C sets the bits for vector mask density and vector mask feather, so one byte
  // of density (64) and an eight-byte double (2.0) follow in that order.
  masked.mask_data = concat({u32be(0), u32be(0), u32be(2), u32be(2), Bytes{0, 0x10, 0x0C, 64},
                             u64be(feather), Bytes(2, 0)});
  // Channel -2 holds the raster mask's pixels, and its four values match the 2 x 2 rectangle
  // above.
  masked.channels.push_back(raw_channel(-2, 4, 77));
  TestPsd psd;
  psd.layers = {fill, masked};
  const Document read = DocumentIo::read(build_psd(psd), {});
  // The same expectations run on the document as first read and on its rewritten copy, which
  // separates a loss in reading from a loss in writing.
  for (const Document& document : {read, DocumentIo::read(DocumentIo::write_layered_rgb8(read, {}), {})}) {
    const Layer& a = document.layers().at(0);
    EXPECT_EQ(layer_psd_record_flags(a), 0x18);
    ASSERT_TRUE(a.mask());
    EXPECT_EQ(a.mask()->bounds, (Rect{1, 1, 0, 0}));
    EXPECT_EQ(a.mask()->default_color, 255);
    const Layer& b = document.layers().at(1);
    EXPECT_FALSE(b.visible());
    // The hidden bit 0x02 is kept as the layer's visibility and not among the record flags: 0x0B
    // without 0x02 is 0x09.
    EXPECT_EQ(layer_psd_record_flags(b), 0x09);
    ASSERT_TRUE(b.mask());
    EXPECT_EQ(b.mask()->pixels.data()[0], 77);
    EXPECT_EQ(b.metadata().at("kestro.psd.vector_mask_density"), "64");
    EXPECT_EQ(b.metadata().at("kestro.psd.vector_mask_feather"), "2");
  }
}

// The writer collects the pattern ids the styles refer to, leaves out those a kept block already
// holds, and appends the rest in one new block. An id that cannot be supplied with a usable tile
// still gets a placeholder, so the reference in the style does not dangle.
TEST(DocumentWriter, PatternsLayersUseAreWrittenOnce) {
  PixelBuffer tile(3, 2, PixelFormat::rgba8());
  tile.clear(200);
  Document document = opaque_document();
  DocumentMetadata& metadata = document.metadata();
  // This block already contains "kept", so that pattern must not be written again, and the block's
  // own payload must come back unchanged.
  metadata.psd_blocks = {UnknownPsdBlock{
      "Patt", serialize_patterns_block(std::vector<PatternResource>{{"kept", "K", tile, 0}}), false,
      0}};
  metadata.patterns.adopt({"kept", "K", tile, 0});
  metadata.patterns.adopt({"stored", "S", tile, 0});
  metadata.patterns.adopt({"blank", "", PixelBuffer(1, 1, PixelFormat::rgba8()), 1});
  LayerStyle& style = document.layers()[0].layer_style();
  // The four ids cover a usable tile in the store, one already in a block, one the store does not
  // know, and one stored without a name or a usable tile. They are listed out of order, so the
  // sorted result cannot come from the order of the overlays.
  for (const char* id : {"stored", "kept", "absent", "blank"}) {
    LayerPatternOverlay overlay;
    overlay.enabled = true;
    overlay.pattern_id = id;
    style.pattern_overlays.push_back(overlay);
  }

  const Bytes file = DocumentIo::write_layered_rgb8(document, {});
  const Document read = DocumentIo::read(file, {});
  const DocumentMetadata& out = read.metadata();
  ASSERT_EQ(out.psd_blocks.size(), 2u);
  EXPECT_EQ(out.psd_blocks[0].payload, metadata.psd_blocks[0].payload);
  EXPECT_EQ(out.psd_blocks[1].key, "Patt");
  // The kept block already holds "kept"; the rest in id order, placeholders named after
  // the id when the store gives no name.
  EXPECT_EQ(pattern_ids_in_block(out.psd_blocks[1].payload),
            (std::vector<std::string>{"absent", "blank", "stored"}));
  const PatternResource* stored = out.patterns.find("stored");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->name, "S");
  EXPECT_TRUE(kestro::test::stored_bytes(stored->tile) == kestro::test::stored_bytes(tile));
  for (const char* id : {"absent", "blank"}) {
    const PatternResource* placeholder = out.patterns.find(id);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->name, id);
    EXPECT_TRUE(pattern_tile_is_unrenderable(placeholder->tile));
  }
  // Read back, every pattern is in a kept block: nothing is added a second time.
  EXPECT_TRUE(DocumentIo::write_layered_rgb8(read, {}) == file);
}

// A mask marked as the document's alpha is stored as a fourth channel after the three colour
// planes. The flat file has no layer section, so on reading the values return as a saved channel
// named "Alpha 1" and not as a layer mask.
TEST(DocumentWriter, FlatFileStoresTheDocumentAlphaAsAChannel) {
  Document document(2, 2, PixelFormat::rgb8());
  Layer& layer = document.add_pixel_layer("Background", PixelBuffer(2, 2, PixelFormat::rgb8()));
  LayerMask mask;
  mask.bounds = Rect::from_size(2, 2);
  mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
  mask.pixels.clear(100);
  mask.default_color = 255;
  layer.set_mask(mask);
  set_layer_mask_is_document_alpha(layer, true);
  const Bytes bytes = DocumentIo::write_flat_rgb8(document, {});
  const Sections sections = sections_of(bytes);
  EXPECT_EQ(sections.channels, 4);
  EXPECT_EQ(sections.layer_info_length, 0u);
  const Document read = DocumentIo::read(bytes, {});
  ASSERT_EQ(read.channels().size(), 1u);
  EXPECT_EQ(read.channels()[0].name(), "Alpha 1");
  EXPECT_EQ(read.channels()[0].pixels().data()[0], 100);
}


// A document that blends in linear light (read from a 32-bit file) is written as 8-bit
// data. A flat file holds the image as the document shows it; a layered file says that its
// layers blend in linear light, so that read back they blend as they did, and stores the
// composite they give so.
TEST(DocumentWriter, CompositeOfADocumentBlendedInLinearLight) {
  // Pure blue lies under partly opaque red. Their channels are 0 or 255, which are 0 and 1 in
  // linear light as well, so the mixed values are simply a for red and 1 - a for blue.
  Document document(1, 1, PixelFormat::rgb8());
  PixelBuffer blue(1, 1, PixelFormat::rgb8());
  blue.pixel(0, 0)[2] = 255;
  document.add_pixel_layer("Blue", blue);
  PixelBuffer red(1, 1, PixelFormat::rgb8());
  red.pixel(0, 0)[0] = 255;
  // The opacity a file stores as the byte 128.
  const double a = 128.0 / 255.0;
  document.add_pixel_layer("Red", red).set_opacity(static_cast<float>(a));
  document.color_state().blend_space = BlendSpace::linear_light;
  // Red a and blue 1 - a in linear light, encoded with the sRGB curve: 187.84 and 187.19.
  const auto encoded = [](double linear) {
    // This is the power segment of the sRGB curve alone. It holds for linear values above about
    // 0.0031, and both inputs here are close to 0.5.
    return static_cast<int>(std::lround(255.0 * (1.055 * std::pow(linear, 1.0 / 2.4) - 0.055)));
  };
  // Pins the two expected bytes first, so that a slip in the formula cannot quietly move the
  // targets of the checks below.
  ASSERT_EQ(encoded(a), 188);
  ASSERT_EQ(encoded(1.0 - a), 187);

  // The flat file's pixels are already encoded for display. Flattening the document read from it
  // has to show them unchanged, with no second round of linear blending.
  const Document flat = DocumentIo::read(DocumentIo::write_flat_rgb8(document, {}), {});
  const PixelBuffer shown = Compositor{}.flatten_rgb8(flat, nullptr);
  EXPECT_EQ(shown.pixel(0, 0)[0], encoded(a));
  EXPECT_EQ(shown.pixel(0, 0)[2], encoded(1.0 - a));

  ReadOptions options;
  // Asks the reader to keep the image stored in the file next to the layers, so that it can be
  // compared with a fresh composite of those layers.
  options.keep_merged_composite = true;
  const Document layered =
      DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), options);
  EXPECT_EQ(layered.color_state().blend_space, BlendSpace::linear_light);
  ASSERT_TRUE(layered.metadata().saved_composite.has_value());
  const std::uint8_t* stored = layered.metadata().saved_composite->pixel(0, 0);
  // Blended anew from the layers that were read, this agrees with the stored image only if both
  // the blend space and the opacity byte 128 survived the file.
  const PixelBuffer read_back = Compositor{}.flatten_rgb8(layered, nullptr);
  EXPECT_EQ(stored[0], encoded(a));  // not 128 and 127, the bytes 255 and 0 mixed by a
  EXPECT_EQ(stored[2], encoded(1.0 - a));
  EXPECT_EQ(read_back.pixel(0, 0)[0], encoded(a));
  EXPECT_EQ(read_back.pixel(0, 0)[2], encoded(1.0 - a));
}

}  // namespace
}  // namespace kestro::psd::test
