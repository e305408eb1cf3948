// Tests of the engine's own 'klFX' layer-style block.
#include "psd/layer_styles/kestro_layer_style.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "psd/layer_styles/layer_style_reader.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using namespace test;

// Writes the float's bit pattern rather than a converted number, so infinity and NaN reach the
// reader intact.
Bytes f32(float v) { return u32be(std::bit_cast<std::uint32_t>(v)); }

// Colour stop i sits at 0.25 * i and takes 7 bytes; an alpha stop takes 8. The counts are written
// from the arguments, so they always match the stops that follow.
Bytes gradient(std::uint16_t colors = 1, std::uint16_t alphas = 1) {
  Bytes out = concat({Bytes{2}, f32(45), f32(1.5f), Bytes{1}, u16be(colors)});
  for (std::uint16_t i = 0; i < colors; ++i) {
    out = concat({out, f32(0.25f * i), Bytes{10, 20, 30}});
  }
  out = concat({out, u16be(alphas)});
  for (std::uint16_t i = 0; i < alphas; ++i) {
    out = concat({out, f32(1), f32(0.5f)});
  }
  return out;
}

// The lists of a block, each a count of 1 and one readable record. A test replaces the list it is
// about and leaves the others valid, so a refusal can be put down to that list.
struct Lists {
  Bytes shadows = concat({u16be(1), Bytes{1}, bytes_of("mul "), Bytes{1, 2, 3}, f32(0.5f), f32(30),
                          f32(7), f32(10), f32(4)});
  Bytes glows = concat({u16be(1), Bytes{0}, bytes_of("scrn"), Bytes{4, 5, 6}, f32(0.6f), f32(5),
                        f32(9)});
  Bytes gradients = concat({u16be(1), Bytes{1}, bytes_of("over"), f32(0.7f), gradient(2, 1)});
  // The byte pair {3, 1} is the stroke's position, here out of range, and its gradient-fill flag.
  // The record ends with a whole gradient of its own.
  Bytes strokes = concat({u16be(1), Bytes{1}, bytes_of("norm"), Bytes{7, 8, 9}, f32(1), f32(3),
                          Bytes{3, 1}, gradient()});
  Bytes bevels = concat({u16be(1), Bytes{1}, bytes_of("scrn"), Bytes{255, 255, 255}, f32(0.75f),
                         bytes_of("mul "), Bytes{0, 0, 0}, f32(0.75f), f32(120), f32(30), f32(1),
                         f32(5), Bytes{0}});
  Bytes overlays = concat({u16be(1), Bytes{1}, bytes_of("norm"), Bytes{9, 9, 9}, f32(1)});
};

// The lists carry no tags, so the reader can tell them apart only by this order. The byte after
// the version is the flag for the whole style.
Bytes klfx(const Lists& l, std::string_view magic = "KLFX", std::uint16_t version = 1) {
  return concat({bytes_of(magic), u16be(version), Bytes{1}, l.shadows, l.glows, l.gradients,
                 l.strokes, l.bevels, l.overlays});
}

TEST(KestroLayerStyle, ReadsEveryList) {
  const std::optional<LayerStyle> style = parse_kestro_layer_style(klfx({}));
  ASSERT_TRUE(style.has_value());
  EXPECT_TRUE(style->enabled);
  ASSERT_EQ(style->drop_shadows.size(), 1U);
  EXPECT_EQ(style->drop_shadows[0].color, (RgbColor{1, 2, 3}));
  EXPECT_EQ(style->drop_shadows[0].distance, 7.0f);
  EXPECT_EQ(style->drop_shadows[0].spread, 10.0f);
  EXPECT_EQ(style->drop_shadows[0].size, 4.0f);
  ASSERT_EQ(style->outer_glows.size(), 1U);
  EXPECT_FALSE(style->outer_glows[0].enabled);  // kept though off
  // The glow's floats are 0.6, 5 and 9, so the 50 does not come from the block; it is the value a
  // glow has when nothing is stored for it.
  EXPECT_EQ(style->outer_glows[0].range, 50.0f);
  ASSERT_EQ(style->gradient_fills.size(), 1U);
  const LayerStyleGradient& g = style->gradient_fills[0].gradient;
  EXPECT_EQ(g.style, 2);
  EXPECT_EQ(g.color_stops.size(), 2U);
  EXPECT_FLOAT_EQ(g.color_stops[1].location, 0.25f);
  EXPECT_EQ(g.alpha_stops[0].opacity, 0.5f);
  ASSERT_EQ(style->strokes.size(), 1U);
  EXPECT_EQ(style->strokes[0].position, 0);  // byte 3 is outside
  EXPECT_TRUE(style->strokes[0].gradient_fill);
  ASSERT_EQ(style->bevels.size(), 1U);
  EXPECT_FALSE(style->bevels[0].direction_up);
  ASSERT_EQ(style->color_overlays.size(), 1U);
}

TEST(KestroLayerStyle, BoundsSizesAndDistances) {
  Lists l;
  const float inf = std::numeric_limits<float>::infinity();
  // Infinity stands in the place of the distance and NaN in that of the size. The first ends up at
  // the upper limit and the second at 0, and neither makes the block unreadable.
  l.shadows = concat({u16be(1), Bytes{1}, bytes_of("mul "), Bytes{1, 2, 3}, f32(0.5f), f32(30),
                      f32(inf), f32(10), f32(std::numeric_limits<float>::quiet_NaN())});
  l.glows = concat({u16be(1), Bytes{1}, bytes_of("scrn"), Bytes{4, 5, 6}, f32(0.6f), f32(5),
                    f32(1e9f)});
  const std::optional<LayerStyle> style = parse_kestro_layer_style(klfx(l));
  ASSERT_TRUE(style.has_value());
  EXPECT_EQ(style->drop_shadows[0].distance, kMaxEffectDistance);
  EXPECT_EQ(style->drop_shadows[0].size, 0.0f);
  EXPECT_EQ(style->outer_glows[0].size, kMaxEffectSize);
}

TEST(KestroLayerStyle, RefusesWhatItCannotRead) {
  Lists no_overlays;
  // The bytes now stop right after the bevels. That is accepted as a block with no colour
  // overlays, whereas an end inside any list is refused.
  no_overlays.overlays.clear();
  const std::optional<LayerStyle> without = parse_kestro_layer_style(klfx(no_overlays));
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE(without->color_overlays.empty());

  Lists many;
  // A shadow record is 28 bytes: a flag, a 4-byte mode, 3 colour bytes and five floats. 512 of
  // them is the most a list may hold, and records of all zeros, mode included, are still read.
  many.shadows = concat({u16be(512), Bytes(512 * 28, 0)});
  EXPECT_EQ(parse_kestro_layer_style(klfx(many))->drop_shadows.size(), 512U);
  // All 513 records are present in full, so it is the count that is refused and not a lack of
  // data.
  many.shadows = concat({u16be(513), Bytes(513 * 28, 0)});
  EXPECT_FALSE(parse_kestro_layer_style(klfx(many)).has_value());
  Lists many_stops;
  // Too many stops in one gradient refuse the whole block, not just that gradient.
  many_stops.gradients = concat({u16be(1), Bytes{1}, bytes_of("over"), f32(1), gradient(513, 0)});
  EXPECT_FALSE(parse_kestro_layer_style(klfx(many_stops)).has_value());

  EXPECT_FALSE(parse_kestro_layer_style(klfx({}, "KLFX", 2)).has_value());
  EXPECT_FALSE(parse_kestro_layer_style(klfx({}, "lfx2")).has_value());
  const Bytes whole = klfx({});
  // Every shorter prefix is tried, which covers a cut inside each field and list. One prefix must
  // succeed: the one that lacks just the 14 bytes of the overlay list.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    // Ending right after the bevels is a complete block without colour overlays.
    const bool complete = cut == whole.size() - Lists{}.overlays.size();
    EXPECT_EQ(parse_kestro_layer_style(std::span(whole).first(cut)).has_value(), complete) << cut;
  }
}

}  // namespace
}  // namespace kestro::psd
