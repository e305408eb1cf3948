// Tests of combining a record's effects blocks into one style, and of telling whether kept
// blocks still describe a layer's style.
#include "psd/layer_styles/layer_effects_blocks.h"

#include <gtest/gtest.h>

#include "psd/layer_styles/layer_style_writer.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using namespace test;

UnknownPsdBlock effects_block(std::string key, std::vector<std::uint8_t> payload) {
  return UnknownPsdBlock{std::move(key), std::move(payload), false, -1};
}

// An 'lfx2' payload with one enabled drop shadow of the given distance and optional strokes.
std::vector<std::uint8_t> descriptor_block(float distance, std::size_t strokes = 0,
                                           bool master = true) {
  // The payload comes from the project's own writer, so these tests also depend on the writer and
  // the reader agreeing. The distance serves as a label that shows which block a shadow came from.
  LayerStyle style;
  style.enabled = master;
  style.drop_shadows.resize(1);
  style.drop_shadows[0].enabled = true;
  style.drop_shadows[0].distance = distance;
  style.strokes.resize(strokes);
  for (LayerStroke& stroke : style.strokes) {
    stroke.enabled = true;
  }
  return photoshop_lfx2_layer_style_payload(style);
}

// An 'lrFX' payload with one enabled drop shadow at distance 9.
std::vector<std::uint8_t> legacy_block() {
  // The length of 41 covers what follows it: five 4-byte fields, 10 zero bytes, the 8-byte blend
  // signature and mode, and 3 single bytes. The fields after the 2 are 16.16 fixed point, so
  // 0x90000 is the distance of 9.
  return concat({u16be(0), u16be(1), bytes_of("8BIMdsdw"), u32be(41), u32be(2), u32be(0x50000),
                 u32be(0), u32be(0x780000), u32be(0x90000), Bytes(10, 0), bytes_of("8BIMmul "),
                 Bytes{1, 0, 255}});
}

std::vector<std::uint8_t> kestro_block() {
  // No shadows, one outer glow, then empty lists of gradients, strokes and bevels. The overlay
  // list is left out, which the reader accepts. 0x3F800000 is the float 1.0.
  return concat({bytes_of("KLFX"), u16be(1), Bytes{1}, u16be(0), u16be(1), Bytes{1},
                 bytes_of("scrn"), Bytes{1, 2, 3}, u32be(0x3F800000), u32be(0), u32be(0),
                 u16be(0), u16be(0), u16be(0)});
}

TEST(LayerEffectsBlocks, CombineInFileOrder) {
  struct Case {
    const char* name;
    std::vector<UnknownPsdBlock> blocks;
    std::vector<float> shadow_distances;
    std::size_t strokes;
    std::size_t glows;
    bool enabled;
  };
  // An lmfx block beats lfx2 and lrFX whichever comes first, and even strokes that only the lfx2
  // has are dropped. An lfxs adds just the kinds still missing, so distance 1 stays and two
  // strokes arrive, yet its cleared master flag turns the style off. A klFX throws out the earlier
  // shadow and brings only a glow, which leaves room for the later lfx2 to supply shadow 4 and a
  // stroke.
  const Case cases[] = {
      {"none", {effects_block("luni", {0, 0, 0, 0})}, {}, 0, 0, true},
      {"legacy alone", {effects_block("lrFX", legacy_block())}, {9}, 0, 0, true},
      {"legacy then descriptor", {effects_block("lrFX", legacy_block()), effects_block("lfx2", descriptor_block(1))},
       {1}, 0, 0, true},
      {"descriptor then lmfx", {effects_block("lfx2", descriptor_block(1, 2)), effects_block("lmfx", descriptor_block(2))},
       {2}, 0, 0, true},
      {"lmfx then descriptor", {effects_block("lmfx", descriptor_block(2)), effects_block("lfx2", descriptor_block(1, 2))},
       {2}, 0, 0, true},
      {"lmfx stops legacy", {effects_block("lmfx", descriptor_block(2)), effects_block("lrFX", legacy_block())},
       {2}, 0, 0, true},
      {"lfx2 then lfxs fill missing kinds",
       {effects_block("lfx2", descriptor_block(1)), effects_block("lfxs", descriptor_block(3, 2, false))},
       {1}, 2, 0, false},
      {"klFX replaces, later lfx2 fills", {effects_block("lfx2", descriptor_block(1)), effects_block("klFX", kestro_block()),
                                           effects_block("lfx2", descriptor_block(4, 1))},
       {4}, 1, 1, true},
      {"unreadable klFX changes nothing", {effects_block("lfx2", descriptor_block(1)), effects_block("klFX", {1, 2})},
       {1}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerStyle style = layer_style_from_effects_blocks(c.blocks, {});
    // The distances tell which block won: 9 is the legacy shadow, 1 to 4 are the descriptor ones.
    std::vector<float> distances;
    for (const LayerDropShadow& shadow : style.drop_shadows) {
      distances.push_back(shadow.distance);
    }
    EXPECT_EQ(distances, c.shadow_distances);
    EXPECT_EQ(style.strokes.size(), c.strokes);
    EXPECT_EQ(style.outer_glows.size(), c.glows);
    EXPECT_EQ(style.enabled, c.enabled);
  }
}

TEST(LayerEffectsBlocks, KeptBlocksDescribeTheStyleUntilItIsEdited) {
  LayerStyle style;
  style.drop_shadows.resize(1);
  style.drop_shadows[0].enabled = true;
  // The shadow is stored as following the global light, with its own angle of 30, so what it looks
  // like depends on the light passed in later.
  style.drop_shadows[0].use_global_light = true;
  style.drop_shadows[0].angle = 30.0f;
  const std::vector<UnknownPsdBlock> kept = {effects_block("lfx2", photoshop_lfx2_layer_style_payload(style)),
                                             effects_block("luni", {0, 0, 0, 0})};
  LayerStyle read = layer_style_from_effects_blocks(kept, {});
  read.drop_shadows[0].use_global_light = false;  // as the reader resolves it
  read.drop_shadows[0].angle = 90.0f;
  read.layer_mask_hides_effects = true;  // travels in its own block
  // Under a global angle of 90 the stored shadow resolves to 90, the angle in the read style, so
  // the blocks still fit. With 45 the same untouched style no longer matches them.
  EXPECT_TRUE(effects_blocks_describe_style(kept, read, 90.0f, 30.0f, {}));
  EXPECT_FALSE(effects_blocks_describe_style(kept, read, 45.0f, 30.0f, {}));
  LayerStyle edited = read;
  edited.drop_shadows[0].opacity = 0.5f;
  EXPECT_FALSE(effects_blocks_describe_style(kept, edited, 90.0f, 30.0f, {}));
  // Starting again from the read style undoes the opacity edit, so the extra stroke is the one
  // difference left.
  edited = read;
  edited.strokes.resize(1);  // a disabled record is still written
  EXPECT_FALSE(effects_blocks_describe_style(kept, edited, 90.0f, 30.0f, {}));
  EXPECT_TRUE(is_layer_effects_block_key("lfxs"));
  // klFX is not counted as an effects block key here, although the combining function does read
  // it.
  EXPECT_FALSE(is_layer_effects_block_key("klFX"));
}

// An image-resource block: signature, id, empty Pascal name, length, data padded to even.
Bytes resource(std::uint16_t id, const Bytes& data) {
  // The length field gives the size without padding: 3 bytes of data are written with a length of
  // 3 and one zero byte after them. The next resource can then start at an even offset.
  return concat({bytes_of("8BIM"), u16be(id), Bytes{0, 0}, u32be(std::uint32_t(data.size())), data,
                 Bytes(data.size() % 2, 0)});
}

TEST(LayerEffectsBlocks, GlobalLightFromImageResources) {
  struct Case {
    const char* name;
    Bytes section;
    float angle;
    float altitude;
  };
  // Resource 1037 holds the angle and 1049 the altitude, and each falls back on its own to 120 or
  // 30 when it is absent or too short. The angle is signed: 0xFFFFFFD3 is -45 in two's complement.
  const Case cases[] = {
      {"none", {}, 120.0f, 30.0f},
      {"both", concat({resource(1037, u32be(90)), resource(1049, u32be(40))}), 90.0f, 40.0f},
      {"negative angle", resource(1037, u32be(0xFFFFFFD3)), -45.0f, 30.0f},
      {"short payload", resource(1049, Bytes{0, 0, 1}), 120.0f, 30.0f},
      {"damaged section", Bytes{1, 2, 3}, 120.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GlobalLight light = global_light_from_image_resources(c.section);
    // Exact comparison is fine here, since whole numbers this small have an exact float value.
    EXPECT_EQ(light.angle, c.angle);
    EXPECT_EQ(light.altitude, c.altitude);
  }
}

}  // namespace
}  // namespace kestro::psd
