// Tests of the legacy 'lrFX' effects block and its colour records.
#include "psd/layer_styles/legacy_layer_style.h"

#include <gtest/gtest.h>

#include "psd/layer_styles/layer_style_reader.h"
#include "psd/test_bytes.h"

// Cases name only the fields they change with designated initializers; GCC 12 would warn
// about every field left to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestro::psd {
namespace {

using namespace test;

// Builds one 10-byte colour record: the space, then four components. The last defaults to 0, which
// in the CMYK space (2) means full black ink, so CMYK cases that want none pass 65535.
Bytes color(std::uint16_t space, std::uint16_t a, std::uint16_t b, std::uint16_t c,
            std::uint16_t d = 0) {
  return concat({u16be(space), u16be(a), u16be(b), u16be(c), u16be(d)});
}

// Lengths and the angle are 16.16 fixed point: 0x00050000 is 5.0, 0x00780000 is 120.0. Opacity is
// a byte out of 255, so 191 reads as about 0.749.
struct Shadow {
  std::uint32_t blur = 0x00050000;
  std::uint32_t angle = 0x00780000;
  std::uint32_t distance = 0x00030000;
  std::uint8_t enabled = 1;
  std::uint8_t opacity = 191;
  Bytes extra;
};

// Without `extra` this is 41 bytes, so the 20-byte payload in the damage test stops inside the
// fixed fields.
Bytes dsdw(const Shadow& s) {
  return concat({u32be(2), u32be(s.blur), u32be(0), u32be(s.angle), u32be(s.distance),
                 color(0, 65535, 32768, 0), bytes_of("8BIMscrn"), Bytes{s.enabled, 1, s.opacity},
                 s.extra});
}

Bytes style_entry(std::string_view signature, std::string_view key, const Bytes& data) {
  return concat({bytes_of(signature), bytes_of(key), u32be(std::uint32_t(data.size())), data});
}

// `count` is written as given and never checked against `entries`, which lets a case declare more
// entries than it supplies.
Bytes lrfx(std::uint16_t count, std::initializer_list<Bytes> entries) {
  Bytes out = concat({u16be(1), u16be(count)});
  for (const Bytes& e : entries) {
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

TEST(LegacyLayerStyle, ReadsEnabledDropShadows) {
  const Bytes other = style_entry("8BIM", "oglw", Bytes(32, 7));
  // The 32-byte "oglw" entry has to be stepped over by its length, and the trailing black colour
  // in `extra` must not replace the shadow's own colour.
  const LayerStyle style = parse_lrfx_layer_style(
      lrfx(2, {other, style_entry("8BIM", "dsdw", dsdw({.extra = color(0, 0, 0, 0)}))}), {});
  ASSERT_EQ(style.drop_shadows.size(), 1U);
  const LayerDropShadow& shadow = style.drop_shadows[0];
  EXPECT_TRUE(shadow.enabled);
  EXPECT_EQ(shadow.size, 5.0f);
  EXPECT_EQ(shadow.angle, 120.0f);
  EXPECT_EQ(shadow.distance, 3.0f);
  // The scaling truncates: 32768 * 255 / 65535 is about 127.5 and gives 127.
  EXPECT_EQ(shadow.color, (RgbColor{255, 127, 0}));
  EXPECT_EQ(shadow.blend_mode, BlendMode::screen);
  EXPECT_TRUE(shadow.use_global_light);
  EXPECT_NEAR(shadow.opacity, 0.749f, 0.001f);
  EXPECT_TRUE(shadow.layer_conceals);

  EXPECT_TRUE(
      parse_lrfx_layer_style(lrfx(2, {other, style_entry("8BIM", "dsdw", dsdw({.enabled = 0}))}), {})
          .drop_shadows.empty());
}

TEST(LegacyLayerStyle, BoundsFixedPointValues) {
  // The values are signed: 0xFFFF0000 is -1.0 and 0x80000000 is -32768.0, and both clamp to 0. An
  // angle of 255 clamps to 180 instead of wrapping round. The "8B64" signature is accepted like
  // "8BIM".
  const LayerStyle style = parse_lrfx_layer_style(
      lrfx(2, {style_entry("8B64", "dsdw", dsdw({.blur = 0x7FFF0000, .angle = 0x00FF0000,
                                           .distance = 0xFFFF0000})),
               style_entry("8BIM", "dsdw", dsdw({.blur = 0x80000000, .distance = 0x7FFFFFFF}))}),
      {});
  ASSERT_EQ(style.drop_shadows.size(), 2U);
  EXPECT_EQ(style.drop_shadows[0].size, kMaxEffectSize);
  EXPECT_EQ(style.drop_shadows[0].angle, 180.0f);
  EXPECT_EQ(style.drop_shadows[0].distance, 0.0f);
  EXPECT_EQ(style.drop_shadows[1].size, 0.0f);
  EXPECT_EQ(style.drop_shadows[1].distance, kMaxEffectDistance);
}

TEST(LegacyLayerStyle, DamageEndsTheListOrEmptiesTheStyle) {
  const Bytes good = style_entry("8BIM", "dsdw", dsdw({}));
  struct Case {
    const char* name;
    Bytes payload;
    std::size_t shadows;
  };
  // A broken entry header keeps the shadows already read, but a "dsdw" payload that is too short
  // discards even the good one before it.
  const Case cases[] = {
      {"bad signature ends the list", lrfx(3, {good, style_entry("XXXX", "dsdw", dsdw({})), good}), 1},
      {"length past the end", lrfx(2, {good, concat({bytes_of("8BIMdsdw"), u32be(999)})}), 1},
      {"fewer than 12 bytes", lrfx(2, {good, Bytes(11, 0)}), 1},
      {"count above the entries", lrfx(9, {good}), 1},
      {"short drop shadow", lrfx(2, {good, style_entry("8BIM", "dsdw", Bytes(20, 0))}), 0},
      {"no count", Bytes{0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerStyle style = parse_lrfx_layer_style(c.payload, {});
    EXPECT_EQ(style.drop_shadows.size(), c.shadows);
    EXPECT_TRUE(style.enabled);
  }
}

TEST(LegacyLayerStyle, ColourRecordsOfEverySpace) {
  struct Case {
    const char* name;
    Bytes record;
    RgbColor expected;
  };
  // Gray runs to 10000 and rounds, so 5000 gives 128. Hue spans the full 16 bits: 43690 / 65535 *
  // 360 is 240 degrees, blue. CMYK is stored inverted, 65535 being no ink.
  const Case cases[] = {
      {"rgb", color(0, 65535, 32768, 0), {255, 127, 0}},
      {"gray", color(8, 5000, 0, 0), {128, 128, 128}},
      {"gray above range", color(8, 60000, 0, 0), {255, 255, 255}},
      {"hsb red", color(1, 0, 65535, 65535), {255, 0, 0}},
      {"hsb blue", color(1, 43690, 65535, 65535), {0, 0, 255}},
      {"cmyk no ink", color(2, 65535, 65535, 65535, 65535), {255, 255, 255}},
      {"cmyk full black", color(2, 65535, 65535, 65535, 0), {0, 0, 0}},
      {"unknown as rgb", color(7, 257, 514, 771, 9), {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BigEndianReader reader(c.record);
    EXPECT_EQ(read_legacy_effect_color(reader, {}), c.expected);
    // All 10 bytes are consumed whatever the space, even where the fourth component is unused;
    // otherwise the fields after a colour would be read from the wrong offset.
    EXPECT_EQ(reader.remaining(), 0U);
  }
  const Bytes short_record(9, 0);
  BigEndianReader reader(short_record);
  EXPECT_EQ(error_of([&] { read_legacy_effect_color(reader, {}); }), "Unexpected end of PSD data");
}

}  // namespace
}  // namespace kestro::psd
