// Tests of the engine's own palette (4210), long-shadow (4212) and blend-space (4213)
// resources and the copy that gives their layers ids of their own.
#include "psd/image_resources/private_resources.h"

#include <gtest/gtest.h>

#include <optional>

#include "model/document.h"
#include "model/photoshop_layer_id.h"
#include "psd/image_resources/detail/private_resource_payloads.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::error_of;
using test::u16be;
using test::u32be;

// Builds a palette payload whose header count always equals the number of colours written. Colour
// i is {i, 2, 3}, with i cut to one byte, so the 257th colour starts with 0 again. The 200 is the
// settings byte that the test later expects to read back, and tail is where a names section can
// follow the colours.
Bytes palette(std::uint16_t count, std::uint8_t flag, Bytes tail = {}) {
  Bytes colours;
  for (std::uint16_t i = 0; i < count; ++i) {
    colours = concat({colours, Bytes{std::uint8_t(i), 2, 3}});
  }
  return concat({bytes_of("KstP"), u16be(1), u16be(flag), Bytes{200, 0}, u16be(count), colours, tail});
}

TEST(PrivateResources, PaletteReadsColoursNamesAndEditingState) {
  struct Case {
    std::uint16_t count;
    std::uint16_t bits;  // 0: ignored
  };
  // The width is the narrowest of 2, 4 and 8 bits that holds the count: 4 colours fit in 2 bits, 5
  // need the 4-bit size and 17 need the 8-bit one. 256 is the largest count accepted; 257 and 0
  // leave the document without a palette.
  const Case cases[] = {{4, 2}, {5, 4}, {17, 8}, {256, 8}, {257, 0}, {0, 0}};
  for (const Case& c : cases) {
    Document document(1, 1, PixelFormat::rgb8());
    apply_kestro_palette_resource(document, palette(c.count, 0));
    EXPECT_EQ(document.indexed_palette().has_value(), c.bits != 0) << c.count;
    if (c.bits != 0) {
      EXPECT_EQ(document.indexed_palette()->bits_per_index, c.bits);
      EXPECT_EQ(document.indexed_palette()->colors.size(), c.count);
    }
  }
  Document named(1, 1, PixelFormat::rgb8());
  // An editing state is set beforehand so that the flag of 0 in the next payload can be seen to
  // leave it alone.
  named.palette_editing() = DocumentPaletteEditing{{{1, 1, 1}}, {}, 5};
  // The second name claims 10 bytes but only 9 follow. The whole list of names is dropped, even
  // the readable "a", while the two colours are still applied.
  apply_kestro_palette_resource(named, palette(2, 0, concat({bytes_of("Nm01"), u16be(1), bytes_of("a"), u16be(10), Bytes(9, 'b')})));
  EXPECT_EQ(named.indexed_palette()->colors.size(), 2U);
  EXPECT_TRUE(named.indexed_palette()->color_names.empty());
  EXPECT_EQ(named.palette_editing()->settings_byte, 5);

  // With the flag at 1 the same kind of payload also replaces the editing state, so the settings
  // byte goes from 5 to 200. A name of length 0 is valid and keeps its place in the list.
  apply_kestro_palette_resource(named, palette(2, 1, concat({bytes_of("Nm01"), u16be(1), bytes_of("a"), u16be(0)})));
  EXPECT_EQ(named.indexed_palette()->color_names, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(named.palette_editing()->settings_byte, 200);
  EXPECT_EQ(named.palette_editing()->colors[1], (RgbColor{1, 2, 3}));

  const std::vector<RgbColor> colours = {{1, 2, 3}, {4, 5, 6}};
  const std::vector<std::string> names = {"", "x"};
  Document round(1, 1, PixelFormat::rgb8());
  // The writer's own bytes go through the reader, which shows that the two agree on the layout,
  // including an empty first name.
  apply_kestro_palette_resource(round, kestro_palette_resource(colours, true, 9, names));
  EXPECT_EQ(round.palette_editing()->color_names, names);
  // 4 bytes of magic, four 2-byte fields (version, flag, settings, count) and two colours of 3
  // bytes make 18, so nothing is written for an empty list of names.
  EXPECT_EQ(kestro_palette_resource(colours, false, 128, {}).size(), 18U);
  const std::vector<std::string> long_name = {std::string(4097, 'n')};
  EXPECT_EQ(error_of([&] { kestro_palette_resource(colours, false, 128, long_name); }),
            "Palette color name is too long");
}

// The shadows are default ones and do not sweep. Without a psd_id no Photoshop id is set on the
// layer.
Layer shadow_layer(std::uint64_t id, int shadows, std::optional<std::uint32_t> psd_id) {
  Layer layer(id, "L", PixelBuffer(1, 1, PixelFormat::rgba8()));
  layer.layer_style().drop_shadows.resize(std::size_t(shadows));
  if (psd_id) {
    set_photoshop_layer_id(layer, *psd_id);
  }
  return layer;
}

// The record count comes from the list itself, so a payload with surplus bytes has to be made by
// appending to the result.
Bytes shadows(std::initializer_list<Bytes> records) {
  Bytes out = concat({bytes_of("KstS"), u16be(1), u16be(0), u32be(std::uint32_t(records.size()))});
  for (const Bytes& record : records) {
    out = concat({out, record});
  }
  return out;
}

// One 12-byte record: the layer's Photoshop id, the index of the shadow within that layer, a flag,
// and the fade in 16.16 fixed point.
Bytes shadow(std::uint32_t id, std::uint16_t index, std::uint16_t flag, std::uint32_t fade) {
  return concat({u32be(id), u16be(index), u16be(flag), u32be(fade)});
}

// The blend space: the builder's bytes, and every payload that breaks a rule leaves the
// document's blend space as it was, whichever that is.
TEST(PrivateResources, BlendSpaceIsSetOnlyByAWellFormedPayload) {
  EXPECT_EQ(blend_space_resource(BlendSpace::linear_light), concat({bytes_of("KstB"), u16be(1), u16be(1)}));
  EXPECT_EQ(blend_space_resource(BlendSpace::encoded), concat({bytes_of("KstB"), u16be(1), u16be(0)}));
  struct Case {
    const char* name;
    Bytes payload;
    std::optional<BlendSpace> set;  // empty: unchanged
  };
  const Case cases[] = {
      {"linear light", concat({bytes_of("KstB"), u16be(1), u16be(1)}), BlendSpace::linear_light},
      {"encoded", concat({bytes_of("KstB"), u16be(1), u16be(0)}), BlendSpace::encoded},
      {"an unknown space", concat({bytes_of("KstB"), u16be(1), u16be(2)}), std::nullopt},
      {"another version", concat({bytes_of("KstB"), u16be(2), u16be(1)}), std::nullopt},
      {"another magic", concat({bytes_of("KstP"), u16be(1), u16be(1)}), std::nullopt},
      {"cut short", concat({bytes_of("KstB"), u16be(1), Bytes{0}}), std::nullopt},
      {"with more after it", concat({bytes_of("KstB"), u16be(1), u16be(1), Bytes{0, 0}}), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both starting values are tried, because a refused payload that reset the space to one fixed
    // value would go unnoticed with a single start.
    for (const BlendSpace before : {BlendSpace::encoded, BlendSpace::linear_light}) {
      Document document(1, 1, PixelFormat::rgb8());
      document.color_state().blend_space = before;
      apply_blend_space_resource(document, c.payload);
      EXPECT_EQ(document.color_state().blend_space, c.set.value_or(before));
    }
  }
}

TEST(PrivateResources, LongShadowsApplyToLayersWithUniqueIds) {
  // Id 5 belongs to one layer with two shadows, while id 7 is shared by two layers. Each payload
  // gets a fresh document, so no sweep carries over from an earlier one.
  const auto document_with = [] {
    Document document(1, 1, PixelFormat::rgb8());
    document.add_layer(shadow_layer(1, 2, 5));
    document.add_layer(shadow_layer(2, 1, 7));
    document.add_layer(shadow_layer(3, 1, 7));
    return document;
  };
  Document document = document_with();
  // Only the first record takes effect: 0x00320000 / 65536 is a fade of 50. Index 3 is past the
  // layer's two shadows and is skipped without spoiling the first record, and id 7 does not single
  // out one layer.
  apply_long_shadow_resource(document, shadows({shadow(5, 1, 1, 0x00320000), shadow(5, 3, 1, 0),
                                                shadow(7, 0, 1, 0)}));
  const auto& applied = document.layers()[0].layer_style().drop_shadows;
  EXPECT_TRUE(applied[1].sweep);
  EXPECT_FLOAT_EQ(applied[1].sweep_fade, 50.0f);
  EXPECT_FALSE(applied[0].sweep);
  EXPECT_FALSE(document.layers()[1].layer_style().drop_shadows[0].sweep);

  // In turn: a fade of 100 + 1/65536, a flag of 2, a layer id of 0, the same id and index twice,
  // and one byte after the last record. The last two contain a good record for layer 5, which
  // shows that a payload is refused as a whole.
  const Bytes rejected[] = {shadows({shadow(5, 1, 1, 0x00640001)}), shadows({shadow(5, 1, 2, 0)}),
                            shadows({shadow(0, 1, 1, 0)}), shadows({shadow(5, 1, 1, 0), shadow(5, 1, 1, 0)}),
                            concat({shadows({shadow(5, 1, 1, 0)}), Bytes{0}})};
  for (const Bytes& payload : rejected) {
    Document untouched = document_with();
    apply_long_shadow_resource(untouched, payload);
    EXPECT_FALSE(untouched.layers()[0].layer_style().drop_shadows[1].sweep);
  }
}

TEST(PrivateResources, SweepingLayersGetIdsOfTheirOwn) {
  // Without a sweeping shadow there is nothing to renumber, so no copy is made.
  Document plain(1, 1, PixelFormat::rgb8());
  plain.add_layer(shadow_layer(1, 1, 9));
  EXPECT_FALSE(prepare_compound_vector_psd(plain).has_value());

  Document document(1, 1, PixelFormat::rgb8());
  // Layers 1 and 2 both sweep and share id 9; layer 3 has id 2 and does not sweep.
  for (std::uint64_t id = 1; id <= 3; ++id) {
    Layer layer = shadow_layer(id, 1, id == 3 ? std::optional<std::uint32_t>(2) : std::optional<std::uint32_t>(9));
    layer.layer_style().drop_shadows[0].sweep = id != 3;
    document.add_layer(layer);
  }
  document.add_layer(shadow_layer(4, 0, 1));
  const auto copy = prepare_compound_vector_psd(document);
  ASSERT_TRUE(copy.has_value());
  // With 1 and 2 held by the other layers, the two sweeping layers get 3 and 4. Layer 3 keeps its
  // 2, and the source document keeps its 9 because only the copy is changed.
  EXPECT_EQ(photoshop_layer_id(copy->layers()[0]), 3U);
  EXPECT_EQ(photoshop_layer_id(copy->layers()[1]), 4U);
  EXPECT_EQ(photoshop_layer_id(copy->layers()[2]), 2U);
  EXPECT_EQ(photoshop_layer_id(document.layers()[0]), 9U);
}

}  // namespace
}  // namespace kestro::psd
