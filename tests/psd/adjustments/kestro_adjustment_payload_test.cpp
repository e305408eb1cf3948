// Tests of the engine's own adjustment payload with its colorize record and curves extension.
#include "psd/adjustments/kestro_adjustment_payload.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::u16be;
using test::u32be;

// Builds adjustment payloads byte by byte and checks what parse_kestro_adjustment makes of them. A
// payload is put together in a fixed order: the 127-byte base, a 16-byte colorize record, then a
// tagged curves extension, with the later parts left off where a test does not need them. A base
// that is one byte short or has another version yields no value, while an unusable extension is
// dropped and the curves fall back to what the base gives.
Bytes i32(std::int32_t value) { return u32be(static_cast<std::uint32_t>(value)); }

// Magic, version, kind, levels, channel, curve outputs, hue/saturation, colour balance.
Bytes base(std::uint8_t kind, std::int32_t channel = 0) {
  // The header takes 4 + 2 + 1 bytes, the four levels records 20 bytes each and the ten values
  // after them 40, which makes 127.
  Bytes out = concat({bytes_of("KLAD"), u16be(4), Bytes{kind}});
  for (int record = 0; record < 4; ++record) {
    out = concat({out, i32(10), i32(200), i32(150), i32(5), i32(250)});
  }
  // The three values after the channel are the curve outputs at inputs 0, 128 and 255, so 10, 128
  // and 240 become the points (0,10), (128,128) and (255,240).
  return concat({out, i32(channel), i32(10), i32(128), i32(240), i32(-20), i32(30), i32(400),
                 i32(1), i32(2), i32(3)});
}

Bytes colorize(std::int32_t on, std::int32_t hue, std::int32_t saturation, std::int32_t lightness) {
  return concat({i32(on), i32(hue), i32(saturation), i32(lightness)});
}

// An entry takes 4 bytes plus 4 per point. The point count comes from the list itself, so an entry
// cannot disagree with its own count.
Bytes curve_entry(std::uint8_t index, std::initializer_list<std::pair<int, int>> points) {
  Bytes out = concat({Bytes{index, 0}, u16be(std::uint16_t(points.size()))});
  for (const auto& [input, output] : points) {
    out = concat({out, u16be(std::uint16_t(input)), u16be(std::uint16_t(output))});
  }
  return out;
}

// The length covers the body alone, not the tag or the length field.
Bytes extension(const Bytes& body) {
  return concat({bytes_of("CRV2"), u32be(std::uint32_t(body.size())), body});
}

// The entries come in the order 3, 1, 0, 2, so a parser that went by position instead of by index
// would mix up the channels. Whatever is passed as extra lands inside the body and is counted in
// the extension's length.
Bytes four_curves(Bytes extra = {}) {
  return concat({u16be(1), u16be(4), curve_entry(3, {{0, 10}, {255, 245}}), curve_entry(1, {{0, 0}, {100, 120}, {255, 255}}),
                 curve_entry(0, {{0, 5}, {255, 250}}), curve_entry(2, {{0, 0}, {255, 255}}), extra});
}

TEST(KestroAdjustmentPayload, ReadsTheFixedFields) {
  ASSERT_EQ(base(2).size(), 127U);
  const auto hue = parse_kestro_adjustment(base(2));
  ASSERT_TRUE(hue.has_value());
  EXPECT_EQ(hue->kind, AdjustmentKind::hue_saturation);
  EXPECT_FALSE(hue->hue_saturation.colorize);
  // The base alone has no colorize record, so 25 is the default saturation.
  EXPECT_EQ(hue->hue_saturation.colorize_saturation, 25);
  // The value 400 comes back as stored; this field is not clamped, unlike the colorize values.
  EXPECT_EQ(hue->hue_saturation.lightness_delta, 400);
  EXPECT_EQ(hue->color_balance, (ColorBalanceAdjustment{1, 2, 3}));
  EXPECT_EQ(levels_master_record(hue->levels), (LevelsRecord{10, 200, 150, 5, 250}));
  EXPECT_EQ(hue->curves.composite, (std::vector<CurveControlPoint>{{0, 10}, {128, 128}, {255, 240}}));

  // Kinds without a meaning of their own fall back to levels and do not make the parse fail.
  for (const std::uint8_t kind : {0, 4, 255}) {
    EXPECT_EQ(parse_kestro_adjustment(base(kind))->kind, AdjustmentKind::levels);
  }
  // A channel outside the known range, above or below, selects rgb in the same way.
  EXPECT_EQ(parse_kestro_adjustment(base(0, 4))->levels.channel, LevelsChannel::rgb);
  EXPECT_EQ(parse_kestro_adjustment(base(0, -1))->levels.channel, LevelsChannel::rgb);
  EXPECT_EQ(parse_kestro_adjustment(base(0, 2))->levels.channel, LevelsChannel::green);
  Bytes short_payload = base(0);
  short_payload.pop_back();
  EXPECT_FALSE(parse_kestro_adjustment(short_payload).has_value());
  Bytes wrong_version = base(0);
  // Byte 5 is the low byte of the big-endian version that follows the 4-byte magic, so this turns
  // 4 into 3.
  wrong_version[5] = 3;
  EXPECT_FALSE(parse_kestro_adjustment(wrong_version).has_value());
}

TEST(KestroAdjustmentPayload, ColorizeRecord) {
  struct Case {
    std::int32_t hue, saturation;
    std::int32_t expected_hue, expected_saturation;
  };
  // A hue out of range becomes 0: 400 neither wraps to 40 nor stops at 359. Saturation is clamped
  // to 0..100, so 150 gives 100 and -3 gives 0. The lightness of -200 used for each case is
  // clamped to -100.
  const Case cases[] = {{400, 150, 0, 100}, {-5, 50, 0, 50}, {359, -3, 359, 0}, {1, 10, 1, 10}};
  for (const Case& c : cases) {
    const auto settings = parse_kestro_adjustment(concat({base(2), colorize(1, c.hue, c.saturation, -200)}));
    ASSERT_TRUE(settings.has_value());
    EXPECT_TRUE(settings->hue_saturation.colorize);
    EXPECT_EQ(settings->hue_saturation.colorize_hue, c.expected_hue);
    EXPECT_EQ(settings->hue_saturation.colorize_saturation, c.expected_saturation);
    EXPECT_EQ(settings->hue_saturation.colorize_lightness, -100);
  }
}

TEST(KestroAdjustmentPayload, CurvesExtension) {
  // The colorize record has to be there even when it is off, because the extension comes after it.
  const auto full = parse_kestro_adjustment(concat({base(1), colorize(0, 0, 25, 0), extension(four_curves())}));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->curves.blue, (std::vector<CurveControlPoint>{{0, 10}, {255, 245}}));
  EXPECT_EQ(full->curves.red, (std::vector<CurveControlPoint>{{0, 0}, {100, 120}, {255, 255}}));
  EXPECT_EQ(full->curves.composite, (std::vector<CurveControlPoint>{{0, 5}, {255, 250}}));

  const std::vector<CurveControlPoint> legacy = {{0, 10}, {128, 128}, {255, 240}};
  const Bytes twice_composite = concat({u16be(1), u16be(4), curve_entry(0, {{0, 0}, {255, 255}}),
                                        curve_entry(0, {{0, 0}, {255, 255}}), curve_entry(1, {{0, 0}, {255, 255}}),
                                        curve_entry(2, {{0, 0}, {255, 255}})});
  Bytes too_long_extension = extension(Bytes(325, 0));
  // In turn: one byte left over after the last curve, curve 0 given twice with curve 3 absent, a
  // curve with a single point, a curve that repeats input 0, and an oversized body.
  const Bytes ignored[] = {
      extension(four_curves(Bytes{0})),
      extension(twice_composite),
      extension(concat({u16be(1), u16be(4), curve_entry(0, {{0, 0}}), Bytes(48, 0)})),
      extension(concat({u16be(1), u16be(4), curve_entry(0, {{0, 0}, {0, 0}, {255, 255}}), Bytes(40, 0)})),
      too_long_extension,
  };
  for (const Bytes& tail : ignored) {
    const auto settings = parse_kestro_adjustment(concat({base(1), colorize(0, 0, 25, 0), tail}));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->curves.composite, legacy);
    // The base holds a curve for the composite only, so blue falls back to the straight line from
    // (0,0) to (255,255).
    EXPECT_EQ(settings->curves.blue, (std::vector<CurveControlPoint>{{0, 0}, {255, 255}}));
  }
  // Other kinds never read the extension.
  EXPECT_EQ(parse_kestro_adjustment(concat({base(2), colorize(0, 0, 25, 0), extension(four_curves())}))->curves.composite,
            legacy);
}

}  // namespace
}  // namespace kestro::psd
