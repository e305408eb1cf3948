// Tests of the adjustment-layer payloads: hand-made payloads, writing rules, preserved
// bytes, and the values of the corpus's adjustment layers.
#include "psd/adjustments/adjustment_payloads.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/layer.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/corpus_files.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::u16be;
using test::u32be;

UnknownPsdBlock block(std::string key, Bytes payload) { return {std::move(key), std::move(payload)}; }

TEST(AdjustmentPayloads, LevelsLayoutAndLengthRule) {
  const Bytes defaults = photoshop_levels_payload(LevelsAdjustment{});
  // Two version bytes plus 29 records of ten bytes. Each default record holds the 16-bit values 0,
  // 255, 0, 255 and 100.
  ASSERT_EQ(defaults.size(), 292U);
  Bytes expected = u16be(2);
  for (int i = 0; i < 29; ++i) {
    expected = concat({expected, Bytes{0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0x64}});
  }
  EXPECT_EQ(defaults, expected);
  // One byte short of the full 292 is refused rather than read in part.
  EXPECT_FALSE(parse_photoshop_levels_adjustment(Bytes(defaults.begin(), defaults.end() - 1)).has_value());
  EXPECT_TRUE(parse_photoshop_levels_adjustment(Bytes(defaults.begin(), defaults.end() - 2 + 2)).has_value());
  Bytes version1 = defaults;
  // Byte 1 is the low byte of the big-endian version, so this turns version 2 into version 1.
  version1[1] = 1;
  EXPECT_FALSE(parse_photoshop_levels_adjustment(version1).has_value());
}

TEST(AdjustmentPayloads, CurvesLayoutAndPreservedBytes) {
  const Bytes identity = photoshop_curves_payload(CurvesAdjustment{}, nullptr);
  // Curves at their defaults are not written at all: the channel bitmap and the count in the "Crv
  // " section are both 0. The 17 bytes of content are then padded with three zeros to a multiple
  // of four.
  EXPECT_EQ(identity, concat({Bytes{0}, u16be(1), u32be(0), bytes_of("Crv "), u16be(4), u32be(0), Bytes(3, 0)}));
  CurvesAdjustment curves;
  set_curve_points_for_channel(curves, CurvesChannel::composite, {{0, 0}, {128, 160}, {255, 255}});
  // The point count comes first, then each point with its output before its input, so the point
  // {128, 160} is stored as 160, 128.
  const Bytes points = concat({u16be(3), u16be(0), u16be(0), u16be(160), u16be(128), u16be(255), u16be(255)});
  const Bytes written = photoshop_curves_payload(curves, nullptr);
  // The changed curve is stored twice: in the first section, where bit 0 of the bitmap marks the
  // composite channel, and in the "Crv " section, where it follows its channel index 0.
  Bytes expected = concat({Bytes{0}, u16be(1), u32be(1), points, bytes_of("Crv "), u16be(4), u32be(1), u16be(0), points});
  // Rounds up to a multiple of four: 47 bytes become 48.
  expected.resize((expected.size() + 3) / 4 * 4, 0);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(parse_photoshop_curves_adjustment(written)->curves, curves);
  // A preserved block that reads back to the same curves is kept whatever it holds.
  const UnknownPsdBlock preserved = block("curv", concat({Bytes{0}, u16be(1), u32be(1), points}));
  // The preserved block has no "Crv " section and is only 21 bytes long, yet it comes back as it
  // is instead of as the 48 bytes of a fresh write.
  EXPECT_EQ(photoshop_curves_payload(curves, &preserved), preserved.payload);
  // Input that ends too early, or is empty, gives an empty result.
  EXPECT_FALSE(parse_photoshop_curves_adjustment(Bytes{1, 0, 1}).has_value());
  EXPECT_FALSE(parse_photoshop_curves_adjustment(Bytes{}).has_value());
}

TEST(AdjustmentPayloads, HueSaturationRules) {
  HueSaturationAdjustment settings;
  // The file stores the hue as a signed 16-bit value, so 270 is written as 270 - 360 = -90, which
  // is 0xFFA6. Reading turns it back into 270.
  settings.colorize_hue = 270;
  const Bytes written = photoshop_hue2_payload(settings, nullptr);
  ASSERT_EQ(written.size(), 136U);
  EXPECT_EQ(written[4], 0xFF);
  EXPECT_EQ(written[5], 0xA6);
  EXPECT_EQ(Bytes(written.end() - 6, written.end()), concat({u16be(300), u16be(100), u16be(50)}));
  EXPECT_EQ(parse_photoshop_hue2_adjustment(written)->hue_saturation.colorize_hue, 270);
  settings.colorize_hue = -30;
  // A negative hue needs no wrapping: -30 is 0xFFE2, whose low byte is checked here.
  EXPECT_EQ(photoshop_hue2_payload(settings, nullptr)[5], 0xE2);

  // Filled with 9 so that bytes carried over from the old block can be told from written ones; the
  // first two bytes make it version 2.
  Bytes preserved_bytes(150, 9);
  preserved_bytes[0] = 0;
  preserved_bytes[1] = 2;
  const UnknownPsdBlock preserved = block("hue2", preserved_bytes);
  const Bytes over = photoshop_hue2_payload(settings, &preserved);
  ASSERT_EQ(over.size(), 150U);
  // The settings take up the first 100 bytes. What follows belongs to the old block and must
  // survive, so the result keeps its length of 150.
  EXPECT_EQ(Bytes(over.begin() + 100, over.end()), Bytes(50, 9));
  // A block of another version cannot serve as a base, so the writer falls back to a fresh payload
  // of 136 bytes.
  preserved_bytes[1] = 1;
  const UnknownPsdBlock old_version = block("hue2", preserved_bytes);
  EXPECT_EQ(photoshop_hue2_payload(settings, &old_version).size(), 136U);

  // Sixteen bytes hold the version, the colorize flag and the colorize and master values, and end
  // before the first band. The missing bands take their defaults.
  const auto short_payload = parse_photoshop_hue2_adjustment(Bytes(written.begin(), written.begin() + 16));
  ASSERT_TRUE(short_payload.has_value());
  EXPECT_EQ(short_payload->hue_saturation.bands, default_hue_saturation_bands());
}

TEST(AdjustmentPayloads, ColorBalancePosterizeThreshold) {
  // Twelve bytes reach the end of the midtone values and are enough to read; eleven are not.
  EXPECT_FALSE(parse_photoshop_color_balance_adjustment(Bytes(11, 0)).has_value());
  EXPECT_TRUE(parse_photoshop_color_balance_adjustment(Bytes(12, 0)).has_value());
  // Byte 19 is padding after the luminosity flag, so a value there does not count as data.
  Bytes only19(20, 0);
  only19[19] = 1;
  EXPECT_FALSE(photoshop_color_balance_payload_has_unrendered_data(only19));
  Bytes midtones(20, 0);
  // Bytes 6 to 11 are the midtones, which the settings represent, so a value there is not reported
  // as unrendered.
  midtones[8] = 5;
  EXPECT_FALSE(photoshop_color_balance_payload_has_unrendered_data(midtones));
  Bytes luminosity(20, 0);
  // Byte 18 is the luminosity flag. The settings have no place for it, so it has to be reported.
  luminosity[18] = 1;
  EXPECT_TRUE(photoshop_color_balance_payload_has_unrendered_data(luminosity));
  EXPECT_FALSE(photoshop_color_balance_payload_has_unrendered_data(Bytes{}));
  const UnknownPsdBlock kept = block("blnc", luminosity);
  const Bytes balance = photoshop_color_balance_payload({150, -5, 0}, &kept);
  // Only the midtones are replaced: 150 is clamped to 100 and -5 becomes 0xFFFB. The shadows, the
  // highlights and the luminosity flag come from the kept block.
  EXPECT_EQ(balance, concat({Bytes(6, 0), u16be(100), u16be(0xFFFB), u16be(0), Bytes(6, 0), Bytes{1, 0}}));

  // Levels are held within 2 to 255 on writing, and the lower limit also applies on reading.
  EXPECT_EQ(photoshop_posterize_payload({1}, nullptr), concat({u16be(2), u16be(0)}));
  EXPECT_EQ(photoshop_posterize_payload({300}, nullptr), concat({u16be(255), u16be(0)}));
  EXPECT_EQ(parse_photoshop_posterize_adjustment(u16be(0))->posterize.levels, 2);
  // The threshold is held within 1 to 255, here for both writing and reading.
  EXPECT_EQ(photoshop_threshold_payload({0}, nullptr), concat({u16be(1), u16be(0)}));
  EXPECT_EQ(parse_photoshop_threshold_adjustment(u16be(0))->threshold.level, 1);
  EXPECT_EQ(parse_photoshop_threshold_adjustment(u16be(1000))->threshold.level, 255);
  // The value 99 sits in the padding; it survives because the stored level already equals the
  // requested 7.
  const UnknownPsdBlock same = block("post", concat({u16be(7), u16be(99)}));
  EXPECT_EQ(photoshop_posterize_payload({7}, &same), same.payload);
}

// The brightness/contrast writers take the whole layer, because the setting may be spread over two
// blocks; an empty list stands for a newly made layer.
Layer adjustment_layer(std::vector<UnknownPsdBlock> blocks) {
  Layer layer(1, "Adjustment", LayerKind::adjustment);
  layer.unknown_psd_blocks() = std::move(blocks);
  return layer;
}

TEST(AdjustmentPayloads, BrightnessContrastForms) {
  const Layer plain = adjustment_layer({});
  // Legacy settings go straight into the "brit" block: 10, then -5 as 0xFFFB, then 127 as the mean
  // value. They need no descriptor, so the next call returns none.
  EXPECT_EQ(photoshop_brightness_contrast_payload({10, -5, true}, plain),
            (Bytes{0x00, 0x0A, 0xFF, 0xFB, 0x00, 0x7F, 0x00, 0x00}));
  EXPECT_FALSE(photoshop_brightness_contrast_descriptor_payload({10, -5, true}, plain).has_value());
  // For non-legacy settings the "brit" block is all zeros, and the real values are found only in
  // the descriptor.
  EXPECT_EQ(photoshop_brightness_contrast_payload({120, 0, false}, plain), Bytes(8, 0));
  const auto modern = photoshop_brightness_contrast_descriptor_payload({120, 0, false}, plain);
  ASSERT_TRUE(modern.has_value());
  const auto parsed = parse_photoshop_brightness_contrast_descriptor(*modern);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(parsed->use_legacy);
  EXPECT_EQ(parsed->settings.brightness_contrast, (BrightnessContrastAdjustment{120, 0, false}));

  // A layer read with its blocks and unchanged settings gets both back byte for byte.
  const Bytes brit{0, 1, 0, 2, 0, 3, 0, 0};
  const Layer read = adjustment_layer({block("brit", brit), block("CgEd", *modern)});
  EXPECT_EQ(photoshop_brightness_contrast_payload({120, 0, false}, read), brit);
  EXPECT_EQ(photoshop_brightness_contrast_descriptor_payload({120, 0, false}, read), modern);
  // A changed brightness makes the old block stale, so it must not be returned.
  EXPECT_NE(photoshop_brightness_contrast_payload({100, 0, false}, read), brit);

  // "Brgh" as a double does not read.
  BigEndianReader reader(*modern);
  // Skips the 32-bit descriptor version in front of the object.
  reader.skip(4);
  DescriptorObject object = read_descriptor(reader);
  object.values["Brgh"].kind = kDescriptorDouble;
  BigEndianWriter writer;
  // Puts the version 16 back, so the changed kind of "Brgh" is the only reason left for the reader
  // to refuse the payload.
  writer.write_u32(16);
  write_descriptor(writer, object);
  EXPECT_FALSE(parse_photoshop_brightness_contrast_descriptor(writer.bytes()).has_value());
}

// The file, layer name and block key together pick the block to read; check then compares its
// parsed settings with the expected values.
struct CorpusCase {
  const char* file;
  const char* layer;
  const char* key;
  std::function<void(const AdjustmentSettings&)> check;
};

// Chooses the reader by block key. Any key not listed is tried as a brightness/contrast
// descriptor, which is how "CgEd" gets here; its reader returns a larger result, of which only the
// settings are passed on.
std::optional<AdjustmentSettings> parse_any(const std::string& key, const Bytes& payload) {
  if (key == "levl") return parse_photoshop_levels_adjustment(payload);
  if (key == "curv") return parse_photoshop_curves_adjustment(payload);
  if (key == "hue2") return parse_photoshop_hue2_adjustment(payload);
  if (key == "blnc") return parse_photoshop_color_balance_adjustment(payload);
  if (key == "post") return parse_photoshop_posterize_adjustment(payload);
  if (key == "thrs") return parse_photoshop_threshold_adjustment(payload);
  if (key == "brit") return parse_photoshop_brightness_contrast_adjustment(payload);
  if (const auto descriptor = parse_photoshop_brightness_contrast_descriptor(payload)) {
    return descriptor->settings;
  }
  return std::nullopt;
}

// The counterpart of parse_any. It passes no preserved block and an empty layer, so the writers
// have to encode the settings instead of handing old bytes back. For a key not listed, value()
// throws if the settings yield no descriptor.
Bytes write_any(const std::string& key, const AdjustmentSettings& s) {
  if (key == "levl") return photoshop_levels_payload(s.levels);
  if (key == "curv") return photoshop_curves_payload(s.curves, nullptr);
  if (key == "hue2") return photoshop_hue2_payload(s.hue_saturation, nullptr);
  if (key == "blnc") return photoshop_color_balance_payload(s.color_balance, nullptr);
  if (key == "post") return photoshop_posterize_payload(s.posterize, nullptr);
  if (key == "thrs") return photoshop_threshold_payload(s.threshold, nullptr);
  if (key == "brit") return photoshop_brightness_contrast_payload(s.brightness_contrast, adjustment_layer({}));
  return photoshop_brightness_contrast_descriptor_payload(s.brightness_contrast, adjustment_layer({})).value();
}

TEST(AdjustmentPayloads, CorpusLayersReadToTheirValuesAndWriteBack) {
  const CorpusCase cases[] = {
      {"psd-tools/adjustments/levels_rgb.psd", "Levels 4", "levl",
       [](const AdjustmentSettings& s) {
         EXPECT_EQ(levels_master_record(s.levels), (LevelsRecord{48, 135, 100, 74, 141}));
         EXPECT_EQ(s.levels.red, (LevelsRecord{81, 255, 100, 99, 192}));
         EXPECT_EQ(s.levels.blue, (LevelsRecord{0, 255, 212, 78, 171}));
       }},
      {"psd-tools/adjustments/curves_rgb.psd", "Curves 1", "curv",
       [](const AdjustmentSettings& s) {
         EXPECT_EQ(s.curves.composite, (std::vector<CurveControlPoint>{{0, 0}, {49, 37}, {95, 118}, {197, 232}, {255, 255}}));
         EXPECT_EQ(s.curves.red, (std::vector<CurveControlPoint>{{11, 0}, {33, 34}, {238, 255}}));
         EXPECT_EQ(s.curves.blue, (std::vector<CurveControlPoint>{{0, 15}, {73, 95}, {122, 128}, {255, 255}}));
       }},
      {"psd-tools/adjustments/curves_rgb.psd", "Curves 4", "curv",
       [](const AdjustmentSettings& s) {
         EXPECT_EQ(s.curves.composite, (std::vector<CurveControlPoint>{{0, 0}, {200, 255}}));
         // Only the inputs have to rise; the outputs of this curve go up and down, and it starts
         // at 49 rather than 0.
         EXPECT_EQ(s.curves.red, (std::vector<CurveControlPoint>{{49, 60}, {94, 218}, {102, 0}, {185, 229}, {195, 36}}));
       }},
      {"psd-tools/adjustments/huesaturation_colorize_rgb.psd", "Hue/Saturation 2", "hue2",
       [](const AdjustmentSettings& s) {
         EXPECT_TRUE(s.hue_saturation.colorize);
         EXPECT_EQ(s.hue_saturation.colorize_hue, 242);
         EXPECT_EQ(s.hue_saturation.colorize_saturation, 45);
         EXPECT_EQ(s.hue_saturation.colorize_lightness, 14);
       }},
      {"psd-tools/adjustments/huesaturation_rgb.psd", "Hue/Saturation 4", "hue2",
       [](const AdjustmentSettings& s) {
         EXPECT_FALSE(s.hue_saturation.colorize);
         EXPECT_EQ(s.hue_saturation.hue_shift, 122);
         EXPECT_EQ(s.hue_saturation.saturation_delta, 100);
         EXPECT_EQ(s.hue_saturation.lightness_delta, -37);
         // Band limits are angles and may pass through 0: this band runs from 279 on to 8.
         EXPECT_EQ(s.hue_saturation.bands[0].limits, (std::array<std::int32_t, 4>{111, 191, 279, 8}));
       }},
      {"psd-tools/adjustments/huesaturation_rgb.psd", "Hue/Saturation 2", "hue2",
       [](const AdjustmentSettings& s) {
         EXPECT_EQ(s.hue_saturation.bands[1], (HueSaturationBand{{330, 359, 29, 59}, -38, 93, 27}));
       }},
      {"psd-tools/clipping-mask2.psd", "Color Balance 1", "blnc",
       [](const AdjustmentSettings& s) { EXPECT_EQ(s.color_balance, (ColorBalanceAdjustment{28, 100, 53})); }},
      {"psd-tools/adjustments/posterize_rgb.psd", "Posterize 1", "post",
       [](const AdjustmentSettings& s) { EXPECT_EQ(s.posterize.levels, 21); }},
      {"psd-tools/adjustments/threshold_rgb.psd", "Threshold 1", "thrs",
       [](const AdjustmentSettings& s) { EXPECT_EQ(s.threshold.level, 232); }},
      {"psd-tools/adjustments/brightnesscontrast_legacy_rgb.psd", "Brightness/Contrast 1", "brit",
       [](const AdjustmentSettings& s) {
         EXPECT_EQ(s.brightness_contrast, (BrightnessContrastAdjustment{20, 57, true}));
       }},
      {"psd-tools/adjustments/brightnesscontrast_rgb.psd", "Brightness/Contrast 4", "CgEd",
       [](const AdjustmentSettings& s) {
         EXPECT_EQ(s.brightness_contrast, (BrightnessContrastAdjustment{150, -21, false}));
       }},
  };
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.layer);
    // Without this flag a misspelt layer name or key would match nothing and the case would pass
    // unchecked.
    bool found = false;
    for (const test::CorpusBlock& corpus : test::tagged_blocks(test::load_file(test::corpus_dir() / c.file))) {
      if (corpus.layer_name != c.layer || corpus.key != c.key) {
        continue;
      }
      found = true;
      const auto settings = parse_any(corpus.key, corpus.payload);
      ASSERT_TRUE(settings.has_value());
      c.check(*settings);
      // Compares settings rather than bytes, since a fresh write need not reproduce padding or
      // data that the settings do not hold.
      const auto again = parse_any(corpus.key, write_any(corpus.key, *settings));
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(*again, *settings);
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace kestro::psd
