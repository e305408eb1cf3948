// Tests of layer encoding and layer record writing, read back through the record reader.
#include <gtest/gtest.h>

#include <cmath>

#include "color/adjustment_layer_metadata.h"
#include "model/affine_transform_text.h"
#include "model/layer_flags.h"
#include "model/vector_shape_content.h"
#include "psd/adjustments/adjustment_payloads.h"
#include "psd/adjustments/layer_adjustment_blocks.h"
#include "psd/document/layer_encoding.h"
#include "psd/document/layer_record.h"
#include "psd/layer_styles/layer_effects_blocks.h"
#include "psd/layer_styles/layer_style_merge.h"
#include "psd/layer_styles/layer_style_writer.h"
#include "psd/test_bytes.h"

namespace kestro::psd::test {
namespace {

const Rect kCanvas = Rect::from_size(4, 4);

Layer pixel_layer(const std::string& name, int width, int height, PixelFormat format) {
  Layer layer(1, name, PixelBuffer(width, height, format));
  layer.pixels().clear(200);
  return layer;
}

Bytes write_record(const EncodedLayer& record, std::uint32_t layer_id = 0) {
  BigEndianWriter out;
  write_layer_record(out, record, false, false, layer_id, kCanvas);
  return out.bytes();
}

LayerRecord write_and_read(const EncodedLayer& record, std::uint32_t layer_id = 0) {
  const Bytes bytes = write_record(record, layer_id);
  BigEndianReader reader(bytes);
  LayerRecord read = read_layer_record(reader, false, CmykColorConverter{});
  EXPECT_EQ(reader.remaining(), 0u);
  return read;
}

std::vector<int> channel_ids(const EncodedLayer& record) {
  std::vector<int> ids;
  for (const EncodedChannel& channel : record.channels) ids.push_back(std::int16_t(channel.id));
  return ids;
}

std::vector<std::string> block_keys(const LayerRecord& record) {
  std::vector<std::string> keys;
  for (const UnknownPsdBlock& block : record.blocks) keys.push_back(block.key);
  return keys;
}

TEST(LayerEncoding, OnlyTheBottomFullCanvasOpaqueLayerGoesWithoutTransparency) {
  struct Case {
    const char* name;
    bool second;
    PixelFormat format;
    int x;
    std::vector<int> ids;
  };
  const Case cases[] = {{"bottom rgb", false, PixelFormat::rgb8(), 0, {0, 1, 2}},
                        {"second rgb", true, PixelFormat::rgb8(), 0, {0, 1, 2, -1}},
                        {"bottom rgba", false, PixelFormat::rgba8(), 0, {0, 1, 2, -1}},
                        {"bottom rgb moved", false, PixelFormat::rgb8(), 1, {0, 1, 2, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer = pixel_layer("L", 4, 4, c.format);
    layer.set_bounds(Rect{c.x, 0, 4, 4});
    std::vector<EncodedLayer> out;
    if (c.second) append_encoded_layers(pixel_layer("below", 1, 1, PixelFormat::rgba8()), out, false, kCanvas);
    append_encoded_layers(layer, out, false, kCanvas);
    EXPECT_EQ(channel_ids(out.back()), c.ids);
    if (c.ids.size() == 4 && c.format.channels == 3) {
      EXPECT_EQ(out.back().channels[3].data, Bytes(16, 255));
    }
  }
}

TEST(LayerEncoding, GroupsWrapTheirChildrenInDividers) {
  Layer group(5, "G", LayerKind::group);
  group.add_child(pixel_layer("A", 1, 1, PixelFormat::rgba8()));
  Layer inner(6, "H", LayerKind::group);
  group.add_child(inner);
  std::vector<EncodedLayer> out;
  append_encoded_layers(group, out, false, kCanvas);
  std::vector<EncodedLayerKind> kinds;
  for (const EncodedLayer& record : out) kinds.push_back(record.kind);
  EXPECT_EQ(kinds, (std::vector<EncodedLayerKind>{EncodedLayerKind::group_end, EncodedLayerKind::pixel,
                                                  EncodedLayerKind::group_end, EncodedLayerKind::group,
                                                  EncodedLayerKind::group}));
  EXPECT_EQ(out[0].layer, nullptr);
}

TEST(LayerEncoding, RecordRectangleDescribesThePixels) {
  Layer layer = pixel_layer("L", 10, 5, PixelFormat::rgba8());
  layer.set_bounds(Rect{});
  std::vector<EncodedLayer> out;
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_EQ(out[0].rect, (Rect{0, 0, 10, 5}));

  layer.set_bounds(Rect{3, 4, 12, 9});  // larger than the pixels
  out.clear();
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_EQ(out[0].rect, (Rect{3, 4, 10, 5}));
}

// A text without pixels (a crop cut them away) is an empty record; one whose pixels are all
// transparent keeps them, and its box, as any layer does.
TEST(LayerEncoding, TextThatShowsNothingIsAnEmptyRecordClearOfTheCanvas) {
  // On a 200 x 150 canvas: the record goes to the text's origin unless a placeholder of up
  // to 904 x 28 drawn from there would reach the canvas; then across the edge the origin lies
  // beyond, or the nearest edge (left 904 + x, right 200 - x, top 28 + y, bottom 150 - y).
  // A layer with effects keeps their reach clear too: the default drop shadow (angle 120,
  // distance 5, size 5) reaches 14 pixels, so the canvas counts as -14..214 x -14..164.
  const Rect canvas = Rect::from_size(200, 150);
  struct Case {
    const char* name;
    const char* transform;  // null: none
    bool text;
    PixelFormat format;
    int width, height;
    std::uint8_t value;  // of every byte
    Rect rect;
    bool shadow = false;
  };
  const PixelFormat rgba = PixelFormat::rgba8();
  const Case cases[] = {
      {"beyond the right and the bottom", "1 0 0 1 300 250", true, rgba, 0, 0, 0, {300, 250, 0, 0}},
      {"rounded to whole pixels", "1 0 0 1 299.6 250.4", true, rgba, 0, 0, 0, {300, 250, 0, 0}},
      {"left, within reach", "1 0 0 1 -90 40", true, rgba, 0, 0, 0, {-904, 40, 0, 0}},
      {"left, out of reach", "1 0 0 1 -1000 40", true, rgba, 0, 0, 0, {-1000, 40, 0, 0}},
      {"above, within reach", "1 0 0 1 50 -10", true, rgba, 0, 0, 0, {50, -28, 0, 0}},
      {"above, out of reach", "1 0 0 1 50 -30", true, rgba, 0, 0, 0, {50, -30, 0, 0}},
      {"at the right edge", "2 0 0 2 200 10", true, rgba, 0, 0, 0, {200, 10, 0, 0}},
      {"on the canvas, nearest the bottom", "1 0 0 1 60 100", true, rgba, 0, 0, 0, {60, 150, 0, 0}},
      {"on the canvas, nearest the top", "1 0 0 1 10 10", true, rgba, 0, 0, 0, {10, -28, 0, 0}},
      {"on the canvas, nearest the right", "1 0 0 1 190 75", true, rgba, 0, 0, 0, {200, 75, 0, 0}},
      {"no transform: the layer's corner", nullptr, true, rgba, 0, 0, 0, {0, -28, 0, 0}},
      {"transparent text keeps its box", "1 0 0 1 300 250", true, rgba, 10, 5, 0, {60, 100, 10, 5}},
      {"visible text", "1 0 0 1 300 250", true, rgba, 10, 5, 1, {60, 100, 10, 5}},
      {"opaque black text without alpha", "1 0 0 1 300 250", true, PixelFormat::rgb8(), 10, 5, 0, {60, 100, 10, 5}},
      {"transparent pixels without text", nullptr, false, rgba, 10, 5, 0, {60, 100, 10, 5}},
      {"no pixels without text", nullptr, false, rgba, 0, 0, 0, {0, 0, 0, 0}},
      {"above, within the shadow's reach", "1 0 0 1 50 -30", true, rgba, 0, 0, 0, {50, -42, 0, 0}, true},
      {"above, out of the shadow's reach", "1 0 0 1 50 -42", true, rgba, 0, 0, 0, {50, -42, 0, 0}, true},
      {"shadowed, nearest the bottom", "1 0 0 1 60 100", true, rgba, 0, 0, 0, {60, 164, 0, 0}, true},
      {"shadowed, at the right edge", "1 0 0 1 200 10", true, rgba, 0, 0, 0, {214, 10, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(1, "T", PixelBuffer(c.width, c.height, c.format));
    layer.pixels().clear(c.value);
    layer.set_bounds(c.width > 0 ? Rect{60, 100, c.width, c.height} : Rect{});
    if (c.text) layer.metadata()["kestro.text"] = "Hi";
    if (c.transform != nullptr) layer.metadata()["kestro.text.transform"] = c.transform;
    if (c.shadow) {
      layer.layer_style().enabled = true;
      layer.layer_style().drop_shadows.push_back(LayerDropShadow{.enabled = true});
    }
    std::vector<EncodedLayer> out;
    append_encoded_layers(pixel_layer("below", 1, 1, rgba), out, false, canvas);
    append_encoded_layers(layer, out, false, canvas);
    EXPECT_EQ(out[1].rect, c.rect);
    // The type-tool block describes the layer where it stands, wherever its record is parked:
    // a text without pixels where its transform puts its text (the layer's corner without one).
    Rect place;
    if (c.transform != nullptr) {
      const AffineTransform t = *parse_layer_affine_transform(c.transform);
      place = Rect{int(std::lround(t[4])), int(std::lround(t[5])), 0, 0};
    }
    EXPECT_EQ(text_record_rect(out[1]), c.rect.empty() && c.text ? place : c.rect);
    EXPECT_EQ(channel_ids(out[1]), (std::vector<int>{0, 1, 2, -1}));
    for (const EncodedChannel& channel : out[1].channels) {
      EXPECT_EQ(channel.width, c.rect.width);
      EXPECT_EQ(channel.height, c.rect.height);
      if (c.rect.empty()) {
        EXPECT_TRUE(channel.data.empty());
      }
    }
  }
}

TEST(LayerEncoding, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    Layer layer;
    std::string error;
  };
  Layer gray = pixel_layer("gray", 1, 1, PixelFormat::gray8());
  Layer mismatched = pixel_layer("mask", 2, 2, PixelFormat::rgba8());
  LayerMask mask;
  mask.bounds = Rect{0, 0, 4, 4};
  mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
  mismatched.mask() = mask;
  Layer adjustment(2, "adj", LayerKind::adjustment);
  const Case cases[] = {
      {"gray pixels", gray, "Layered PSD export currently supports RGB/RGBA 8-bit layers only"},
      {"mask bounds", mismatched, "Layer mask bounds do not match mask pixels"},
      {"adjustment without settings", adjustment,
       "Adjustment layer is missing Kestro adjustment settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EncodedLayer> out;
    EXPECT_EQ(error_of([&] { append_encoded_layers(c.layer, out, false, kCanvas); }), c.error);
  }
}

TEST(LayerEncoding, VectorShapeLayersKeepTheirRaster) {
  Layer layer = pixel_layer("shape", 2, 2, PixelFormat::rgba8());
  layer.set_vector_shape(VectorShapeContent{});
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"vmsk", Bytes(8, 0), false, -1});
  std::vector<EncodedLayer> out;
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_EQ(out[0].rect, (Rect{0, 0, 2, 2}));
  EXPECT_EQ(channel_ids(out[0]), (std::vector<int>{0, 1, 2, -1}));
  EXPECT_EQ(out[0].channels[0].width, 2);
  const Bytes bytes = write_record(out[0]);
  EXPECT_EQ(bytes[16 + 2 + 4 * 6 + 10], 0x18);  // flags: bit 3 and "pixel data irrelevant"
}

TEST(LayerRecordWriter, GroupEndRecordIsFixed) {
  Layer group(5, "G", LayerKind::group);
  group.raw_psd_group_boundary_blending_ranges() = {1, 2, 3, 4};
  std::vector<EncodedLayer> out;
  append_encoded_layers(group, out, false, kCanvas);
  const Bytes bytes = write_record(out[0], 77);
  // Four empty channels (transparency and colour), as other readers need them.
  const Bytes fixed = concat({Bytes(16, 0), u16be(4), u16be(0xFFFF), u32be(2), u16be(0), u32be(2),
                              u16be(1), u32be(2), u16be(2), u32be(2), bytes_of("8BIMnorm"),
                              Bytes{255, 0, 8, 0}});
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), fixed);
  const LayerRecord read = write_and_read(out[0], 77);
  EXPECT_EQ(read.name, "</Layer group>");
  EXPECT_EQ(read.blending_ranges, (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(read.mask);
  EXPECT_EQ(block_keys(read), (std::vector<std::string>{"luni", "lyid", "lsct"}));
  EXPECT_EQ(read.blocks[2].payload, u32be(3));
}

TEST(LayerRecordWriter, GroupRecordCarriesItsStateInTheDividerBlock) {
  Layer group(5, "G", LayerKind::group);
  group.set_blend_mode(BlendMode::passThrough);
  set_layer_group_expanded(group, false);
  std::vector<EncodedLayer> out;
  append_encoded_layers(group, out, false, kCanvas);
  const LayerRecord read = write_and_read(out[1]);
  EXPECT_EQ(read.blocks[1].key, "lsct");
  EXPECT_EQ(read.blocks[1].payload, concat({u32be(2), bytes_of("8BIMpass")}));
  EXPECT_FALSE(read.clipping);
}

TEST(LayerRecordWriter, AClippedGroupMarksItsGroupRecord) {
  // Photoshop reads a group's clipping from the record that carries its state; the
  // bounding divider stays unclipped.
  Layer group(5, "G", LayerKind::group);
  group.set_clipped(true);
  std::vector<EncodedLayer> out;
  append_encoded_layers(group, out, false, kCanvas);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FALSE(write_and_read(out[0]).clipping);
  EXPECT_TRUE(write_and_read(out[1]).clipping);
}

TEST(LayerRecordWriter, MaskDataForms) {
  struct Case {
    const char* name;
    double feather;
    std::uint8_t density;
    std::size_t length;
  };
  const Case cases[] = {{"plain", 0, 255, 20}, {"feathered", 3.5, 255, 28}, {"dense", 0, 9, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer = pixel_layer("L", 2, 2, PixelFormat::rgba8());
    LayerMask mask;
    mask.bounds = Rect{0, 0, 2, 2};
    mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
    mask.feather = c.feather;
    mask.density = c.density;
    layer.set_mask(mask);
    set_layer_mask_linked(layer, false);
    std::vector<EncodedLayer> out;
    append_encoded_layers(layer, out, false, kCanvas);
    const Bytes bytes = write_record(out[0]);
    const std::size_t extra_start = 18 + 5 * 6 + 16;
    EXPECT_EQ(Bytes(bytes.begin() + extra_start, bytes.begin() + extra_start + 4), u32be(c.length));
    const LayerRecord read = write_and_read(out[0]);
    ASSERT_TRUE(read.mask);
    EXPECT_FALSE(read.mask->linked);
    EXPECT_EQ(read.mask->user_feather, c.feather > 0 ? std::optional<double>(c.feather) : std::nullopt);
    EXPECT_EQ(read.mask->user_density,
              c.density != 255 ? std::optional<std::uint8_t>(c.density) : std::nullopt);
  }
}

// A read layer's record flags and the density and feather of a vector mask kept as its
// preserved blocks are written as read. Parameters that make the mask data 36 bytes or
// longer go behind a real user mask section (with the plane also as channel -3), where
// other readers look for them.
TEST(LayerRecordWriter, KeptFlagsAndVectorMaskParameters) {
  struct Case {
    const char* name;
    double user_feather;
    const char* vector_density;  // kept metadata values; nullptr: absent
    const char* vector_feather;
    std::optional<std::uint8_t> density;  // what the written record gives
    std::optional<double> feather;
    bool real_section;
    std::size_t length;
  };
  const Case cases[] = {
      {"density only", 0, "128", nullptr, 128, std::nullopt, false, 20},
      {"feather only", 0, nullptr, "2.5", std::nullopt, 2.5, false, 28},
      {"both feathers", 3, nullptr, "2.5", std::nullopt, 2.5, true, 56},
      {"everything", 3, "128", "0.29999999999999999", 128, 0.3, true, 56},
      {"unreadable values", 0, "300", "x", std::nullopt, std::nullopt, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer = pixel_layer("L", 2, 2, PixelFormat::rgba8());
    LayerMask mask;
    mask.bounds = Rect{0, 0, 2, 2};
    mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
    mask.pixels.clear(77);
    mask.feather = c.user_feather;
    layer.set_mask(mask);
    layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"vmsk", Bytes(8, 0), false, -1});
    if (c.vector_density) layer.metadata()["kestro.psd.vector_mask_density"] = c.vector_density;
    if (c.vector_feather) layer.metadata()["kestro.psd.vector_mask_feather"] = c.vector_feather;
    set_layer_psd_record_flags(layer, 0x38);
    layer.set_visible(false);

    std::vector<EncodedLayer> out;
    append_encoded_layers(layer, out, false, kCanvas);
    const std::vector<int> planes = c.real_section ? std::vector<int>{0, 1, 2, -1, -2, -3}
                                                   : std::vector<int>{0, 1, 2, -1, -2};
    EXPECT_EQ(channel_ids(out[0]), planes);
    const Bytes bytes = write_record(out[0]);
    const std::size_t extra_start = 18 + planes.size() * 6 + 16;
    EXPECT_EQ(Bytes(bytes.begin() + extra_start, bytes.begin() + extra_start + 4), u32be(c.length));
    const LayerRecord read = write_and_read(out[0]);
    EXPECT_EQ(read.flags, 0x3A);
    ASSERT_TRUE(read.mask);
    EXPECT_EQ(read.mask->real_mask.has_value(), c.real_section);
    EXPECT_EQ(read.mask->rect, (Rect{0, 0, 2, 2}));
    EXPECT_EQ(read.mask->user_feather,
              c.user_feather > 0 ? std::optional<double>(c.user_feather) : std::nullopt);
    EXPECT_EQ(read.mask->vector_density, c.density);
    EXPECT_EQ(read.mask->vector_feather, c.feather);
  }
  // Without its preserved vector mask block the layer has no vector mask to describe.
  Layer layer = pixel_layer("L", 2, 2, PixelFormat::rgba8());
  LayerMask mask;
  mask.bounds = Rect{0, 0, 2, 2};
  mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
  layer.set_mask(mask);
  layer.metadata()["kestro.psd.vector_mask_density"] = "128";
  std::vector<EncodedLayer> out;
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_FALSE(write_and_read(out[0]).mask->vector_density);
}

// A mask of no pixels (Photoshop's white mask of an adjustment or fill layer) keeps its
// place and colour, also on a group; it has no plane to store.
TEST(LayerRecordWriter, MasksOfNoPixels) {
  LayerMask mask;
  mask.bounds = Rect{3, 1, 0, 0};
  mask.pixels = PixelBuffer(0, 0, PixelFormat::gray8());
  mask.default_color = 255;
  Layer adjustment(2, "Levels", LayerKind::adjustment);
  configure_adjustment_layer(adjustment, AdjustmentSettings{});
  Layer group(3, "G", LayerKind::group);
  for (Layer* layer : {&adjustment, &group}) {
    SCOPED_TRACE(layer->name());
    layer->set_mask(mask);
    std::vector<EncodedLayer> out;
    append_encoded_layers(*layer, out, false, kCanvas);
    const EncodedLayer& record = out.back();
    EXPECT_EQ(channel_ids(record), (std::vector<int>{-1, 0, 1, 2}));
    const LayerRecord read = write_and_read(record);
    ASSERT_TRUE(read.mask);
    EXPECT_EQ(read.mask->rect, (Rect{3, 1, 0, 0}));
    EXPECT_EQ(read.mask->default_color, 255);
  }
}

TEST(LayerRecordWriter, FillOpacityRewritesOrDropsThePreservedBlock) {
  struct Case {
    const char* name;
    float fill;
    std::vector<std::string> keys;
    std::uint8_t first_byte;
  };
  const Case cases[] = {{"opaque", 1.0f, {"luni", "zzzz"}, 0},
                        {"half", 0.5f, {"luni", "iOpa", "zzzz"}, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer = pixel_layer("L", 1, 1, PixelFormat::rgba8());
    layer.unknown_psd_blocks() = {UnknownPsdBlock{"iOpa", Bytes{255, 7, 8, 9}, false, -1},
                                  UnknownPsdBlock{"zzzz", Bytes{1, 2}, false, -1}};
    layer.set_fill_opacity(c.fill);
    std::vector<EncodedLayer> out;
    append_encoded_layers(layer, out, false, kCanvas);
    const LayerRecord read = write_and_read(out[0]);
    EXPECT_EQ(block_keys(read), c.keys);
    if (c.keys.size() == 3) {
      EXPECT_EQ(read.blocks[1].payload, (Bytes{c.first_byte, 7, 8, 9}));
    }
  }
}

// An adjustment record holds its own settings' blocks, written anew. Blocks kept from the file
// that belong to an adjustment stay beside them only while they describe the kind written:
// once the kind changed, every one goes, 'CgEd' included (Photoshop keeps one beside several
// kinds; one that reads as brightness/contrast wins over any other block). Other blocks stay.
// Read back, the record gives the layer's kind.
TEST(LayerRecordWriter, AdjustmentLayersWriteTheirOwnKindAlone) {
  // A 'CgEd' as Photoshop stores a brightness/contrast layer, and one as it keeps beside a
  // levels layer (a descriptor that does not read as brightness/contrast).
  Layer brightness(3, "B", LayerKind::adjustment);
  BrightnessContrastAdjustment modern;
  modern.brightness = 120;
  const Bytes brightness_descriptor = *photoshop_brightness_contrast_descriptor_payload(modern, brightness);
  const Bytes other_descriptor{0, 0, 0, 16, 0, 0, 0, 1, 0};
  LevelsAdjustment levels;
  levels.master.black_input = 20;
  const Bytes levels_payload = photoshop_levels_payload(levels);
  const Bytes hue_payload = photoshop_hue2_payload(HueSaturationAdjustment{}, nullptr);
  struct Case {
    const char* name;
    AdjustmentKind kind;
    std::vector<UnknownPsdBlock> kept;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"invert over its own block and the private one", AdjustmentKind::invert,
       {{"nvrt", Bytes{1, 2}, false, -1}, {"klAD", Bytes{3}, false, -1}},
       {"luni", "nvrt"}},
      {"posterize, once brightness/contrast", AdjustmentKind::posterize,
       {{"brit", Bytes(8, 0), false, -1}, {"CgEd", brightness_descriptor, false, -1}, {"fxrp", Bytes(16, 0), false, -1}},
       {"luni", "post", "fxrp"}},
      {"levels still, with Photoshop's extra data", AdjustmentKind::levels,
       {{"levl", levels_payload, false, -1}, {"CgEd", other_descriptor, false, -1}},
       {"luni", "levl", "CgEd"}},
      {"levels, once hue/saturation beside an old block", AdjustmentKind::levels,
       {{"hue ", Bytes(40, 0), false, -1}, {"hue2", hue_payload, false, -1}, {"CgEd", other_descriptor, false, -1}},
       {"luni", "levl"}},
      {"threshold over blocks that describe nothing", AdjustmentKind::threshold,
       {{"curv", Bytes{0, 1}, false, -1}, {"expA", Bytes{1}, false, -1}, {"lyid", Bytes{0, 0, 0, 9}, false, -1}},
       {"luni", "thrs", "lyid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(3, "A", LayerKind::adjustment);
    AdjustmentSettings settings;
    settings.kind = c.kind;
    configure_adjustment_layer(layer, settings);
    layer.set_bounds(kCanvas);
    layer.unknown_psd_blocks() = c.kept;
    std::vector<EncodedLayer> out;
    append_encoded_layers(layer, out, false, kCanvas);
    EXPECT_EQ(channel_ids(out[0]), (std::vector<int>{-1, 0, 1, 2}));
    EXPECT_TRUE(out[0].rect.empty());
    const LayerRecord read = write_and_read(out[0]);
    EXPECT_EQ(block_keys(read), c.written);
    // The generated block, not the kept one.
    if (c.kind == AdjustmentKind::invert) {
      EXPECT_TRUE(read.blocks.at(1).payload.empty());
    }
    std::size_t unrendered = 0;
    const std::optional<AdjustmentSettings> again = adjustment_from_blocks(read.blocks, 3, unrendered);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, c.kind);
  }
}

// A style with one enabled drop shadow that follows the global light, as a file stores it.
LayerStyle shadow_style() {
  LayerStyle style;
  style.drop_shadows.resize(1);
  style.drop_shadows[0].enabled = true;
  style.drop_shadows[0].use_global_light = true;
  style.drop_shadows[0].distance = 7.0f;
  return style;
}

// The layer as the reader gives it: the kept blocks, and the style they give under the
// global light `angle`.
Layer read_style_layer(const std::vector<UnknownPsdBlock>& blocks, float angle) {
  Layer layer = pixel_layer("L", 1, 1, PixelFormat::rgba8());
  layer.unknown_psd_blocks() = blocks;
  layer.layer_style() = layer_style_from_effects_blocks(blocks, {});
  resolve_global_light(layer.layer_style(), angle, 30.0f);
  return layer;
}

LayerRecord write_and_read_with_light(const Layer& layer, float angle) {
  std::vector<EncodedLayer> out;
  append_encoded_layers(layer, out, false, kCanvas);
  BigEndianWriter bytes;
  write_layer_record(bytes, out[0], false, false, 0, kCanvas, GlobalLight{angle, 30.0f});
  BigEndianReader reader(bytes.bytes());
  return read_layer_record(reader, false, CmykColorConverter{});
}

TEST(LayerRecordWriter, KeptEffectsBlocksUntilTheStyleIsEdited) {
  const UnknownPsdBlock lfx2{"lfx2", photoshop_lfx2_layer_style_payload(shadow_style()), false, -1};
  const UnknownPsdBlock lrfx{"lrFX", Bytes{0, 0, 0, 0}, false, -1};
  const UnknownPsdBlock lfxs{"lfxs", lfx2.payload, false, -1};
  const UnknownPsdBlock other{"zzzz", Bytes{3, 3}, false, -1};
  const Layer unchanged = read_style_layer({lrfx, lfx2, lfxs, other}, 90.0f);
  ASSERT_EQ(unchanged.layer_style().drop_shadows.size(), 1U);

  const auto edited = [&](auto change) {
    Layer layer = unchanged;
    change(layer.layer_style());
    return layer;
  };
  struct Case {
    const char* what;
    Layer layer;
    float light;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"unchanged", unchanged, 90.0f, {"luni", "lrFX", "lfx2", "lfxs", "zzzz"}},
      // The kept block follows the global light: under another light it says another angle.
      {"other global light", unchanged, 120.0f, {"luni", "lfx2", "zzzz"}},
      {"distance edited", edited([](LayerStyle& s) { s.drop_shadows[0].distance = 9.0f; }), 90.0f,
       {"luni", "lfx2", "zzzz"}},
      {"effects switched on and off", edited([](LayerStyle& s) { s.enabled = false; }), 90.0f,
       {"luni", "lfx2", "zzzz"}},
      // Nothing left to show: the old blocks would show the shadow again, so they go (and the
      // disabled shadow, which no reader shows, with them).
      {"every effect off", edited([](LayerStyle& s) { s.drop_shadows[0].enabled = false; }),
       90.0f, {"luni", "zzzz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LayerRecord read = write_and_read_with_light(c.layer, c.light);
    EXPECT_EQ(block_keys(read), c.keys);
    // What is written reads back to the style's enabled effects, under the written light.
    LayerStyle back = read.style;
    resolve_global_light(back, c.light, 30.0f);
    LayerStyle shown = c.layer.layer_style();
    if (!shown.drop_shadows[0].enabled) shown.drop_shadows.clear();
    EXPECT_EQ(photoshop_lfx2_layer_style_payload(back), photoshop_lfx2_layer_style_payload(shown));
  }
  // The generated block is the style's own payload, right after the name.
  const Layer edited_layer = edited([](LayerStyle& s) { s.drop_shadows[0].distance = 9.0f; });
  EXPECT_EQ(write_and_read_with_light(edited_layer, 90.0f).blocks.at(1).payload,
            photoshop_lfx2_layer_style_payload(edited_layer.layer_style()));
}

TEST(LayerRecordWriter, StylesWithoutKeptBlocksAndThePrivateBlock) {
  // A style made in memory gets an 'lfx2' when it shows something: an enabled effect or a
  // satin (enabled or not).
  Layer layer = pixel_layer("L", 1, 1, PixelFormat::rgba8());
  std::vector<EncodedLayer> out;
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_EQ(block_keys(write_and_read(out[0])), (std::vector<std::string>{"luni"}));
  layer.layer_style().strokes.resize(1);
  out.clear();
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_EQ(block_keys(write_and_read(out[0])), (std::vector<std::string>{"luni"}));
  layer.layer_style().satins.resize(1);
  out.clear();
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_EQ(block_keys(write_and_read(out[0], 5)),
            (std::vector<std::string>{"luni", "lyid", "lfx2"}));

  // The engine's private block is read into the style and saved as 'lfx2' only.
  Layer own = read_style_layer({UnknownPsdBlock{"klFX", Bytes{1}, false, -1}}, 120.0f);
  own.layer_style() = shadow_style();
  out.clear();
  append_encoded_layers(own, out, false, kCanvas);
  const LayerRecord read = write_and_read(out[0]);
  EXPECT_EQ(block_keys(read), (std::vector<std::string>{"luni", "lfx2"}));
  EXPECT_EQ(read.style.drop_shadows.size(), 1U);
}

TEST(LayerRecordWriter, GivenIdReplacesThePreservedOne) {
  Layer layer = pixel_layer("L", 1, 1, PixelFormat::rgba8());
  layer.unknown_psd_blocks() = {UnknownPsdBlock{"lyid", u32be(4), false, -1}};
  std::vector<EncodedLayer> out;
  append_encoded_layers(layer, out, false, kCanvas);
  EXPECT_EQ(write_and_read(out[0]).blocks.at(1).payload, u32be(4));
  const LayerRecord read = write_and_read(out[0], 9);
  EXPECT_EQ(block_keys(read), (std::vector<std::string>{"luni", "lyid"}));
  EXPECT_EQ(read.blocks[1].payload, u32be(9));
}

TEST(LayerRecordWriter, HiddenClippedLayerFields) {
  Layer layer = pixel_layer("L", 1, 1, PixelFormat::rgba8());
  layer.set_visible(false);
  layer.set_clipped(true);
  layer.set_opacity(0.5f);
  layer.set_blend_mode(BlendMode::multiply);
  std::vector<EncodedLayer> out;
  append_encoded_layers(layer, out, false, kCanvas);
  const Bytes bytes = write_record(out[0]);
  const std::size_t fixed = 16 + 2 + 4 * 6;
  EXPECT_EQ(Bytes(bytes.begin() + fixed, bytes.begin() + fixed + 12),
            concat({bytes_of("8BIMmul "), Bytes{128, 1, 10, 0}}));
}

}  // namespace
}  // namespace kestro::psd::test
