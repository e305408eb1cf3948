// Tests of adjustment settings stored in layer metadata.
#include "color/adjustment_layer_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "color/curve_lut.h"

namespace kestro {
namespace {

using Points = std::vector<CurveControlPoint>;

// Builds a layer of the adjustment kind. Keys are given without the "kestro.adjustment." prefix,
// which is added here; with no values the layer has no type key and so no settings.
Layer adjustment_layer(std::map<std::string, std::string> values = {}) {
  Layer layer(1, "Adjustment", LayerKind::adjustment);
  for (auto& [key, value] : values) {
    layer.metadata()["kestro.adjustment." + key] = value;
  }
  return layer;
}

// Settings of every kind away from their defaults, each already in the clamped form.
AdjustmentSettings varied_settings(AdjustmentKind kind) {
  // Many values sit exactly on a limit, so a clamp that is one step too tight would break the
  // round trip: gamma 10 and 999, a white input just one above its black input, colorize hue 359,
  // and brightness -150 with contrast -50 in the modern mode.
  AdjustmentSettings s;
  s.kind = kind;
  s.levels.master = {10, 240, 120, 5, 250};
  s.levels.channel = LevelsChannel::green;
  s.levels.red = {0, 200, 100, 0, 255};
  s.levels.green = {30, 31, 10, 255, 255};
  s.levels.blue = {254, 255, 999, 0, 0};
  s.curves.composite = {{0, 10}, {60, 90}, {255, 250}};
  s.curves.red = {{5, 0}, {250, 255}};
  s.curves.blue = {{0, 255}, {128, 0}, {255, 255}};
  s.hue_saturation = {-180, 100, -100, true, 359, 0, 100, default_hue_saturation_bands()};
  s.hue_saturation.bands[2] = {{1, 2, 3, 4}, -30, 40, -50};
  s.color_balance = {-100, 0, 100};
  s.posterize.levels = 255;
  s.threshold.level = 1;
  s.brightness_contrast = {-150, -50, false};
  return s;
}

// Every group of settings is written and read whatever the kind is, so the whole structure is
// compared, not just the active group.
TEST(AdjustmentLayerMetadata, SettingsOfEveryKindReadBack) {
  for (int k = 0; k < 8; ++k) {
    const auto kind = static_cast<AdjustmentKind>(k);
    SCOPED_TRACE(adjustment_kind_key(kind));
    const AdjustmentSettings written = varied_settings(kind);
    Layer layer = adjustment_layer();
    configure_adjustment_layer(layer, written);
    const std::optional<AdjustmentSettings> read = adjustment_settings_from_layer(layer);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(layer_is_adjustment(layer));
    // Only the curves can differ. For kinds other than curves, the separate red and blue curves
    // are lost and read back as the identity.
    AdjustmentSettings expected = written;
    if (kind != AdjustmentKind::curves) {
      // Other kinds keep only the composite curve's outputs at 0, 128 and 255.
      const ChannelLut lut = build_curve_lut(written.curves.composite);
      expected.curves = curves_adjustment_from_legacy_outputs(lut[0], lut[128], lut[255]);
    }
    EXPECT_EQ(*read, expected);
  }
}

TEST(AdjustmentLayerMetadata, WritesTheKeyFamily) {
  AdjustmentSettings s;
  s.kind = AdjustmentKind::curves;
  s.hue_saturation.colorize_hue = 400;
  s.hue_saturation.bands[5] = {{-1, 720, 3, 4}, 999, -999, 0};  // stored as given
  // The white input must exceed the black input, so 10 is written as 21, and gamma 5 is raised to
  // 10.
  s.levels.master = {20, 10, 5, 0, 255};
  s.posterize.levels = 1;
  s.brightness_contrast = {200, 300, true};
  Layer layer = adjustment_layer();
  layer.metadata()["kestro.other"] = "kept";
  configure_adjustment_layer(layer, s);
  // A reference into the layer, so the checks further down see the result of each new configure
  // call.
  const auto& m = layer.metadata();
  // 50 adjustment keys plus the unrelated "kestro.other".
  EXPECT_EQ(m.size(), 51U);
  EXPECT_EQ(layer.kind(), LayerKind::adjustment);
  const std::pair<const char*, const char*> expected[] = {
      {"type", "curves"},
      {"levels.black_input", "20"},
      {"levels.white_input", "21"},
      {"levels.gamma_percent", "10"},
      {"levels.channel", "rgb"},
      {"levels.blue.white_output", "255"},
      {"curves.shadow_output", "0"},
      {"curves.midtone_output", "128"},
      {"curves.highlight_output", "255"},
      {"curves.rgb.points", "0:0;255:255"},
      {"curves.blue.points", "0:0;255:255"},
      {"hue_saturation.colorize_hue", "0"},
      {"hue_saturation.colorize_saturation", "25"},
      {"hue_saturation.band.0", "315;345;15;45;0;0;0"},
      {"hue_saturation.band.5", "-1;720;3;4;999;-999;0"},
      {"posterize.levels", "2"},
      {"threshold.level", "128"},
      {"brightness_contrast.use_legacy", "1"},
      {"brightness_contrast.brightness", "100"},
      {"brightness_contrast.contrast", "100"},
  };
  // The table holds short keys; the prefix is put back for the lookup.
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(m.at(std::string("kestro.adjustment.") + key), value) << key;
  }
  // A colorize hue outside 0 to 359 is written as 0. It is neither wrapped, which would turn 400
  // into 40, nor clamped to 359.
  for (int hue : {360, 400, -5}) {
    s.hue_saturation.colorize_hue = hue;
    configure_adjustment_layer(layer, s);
    EXPECT_EQ(m.at("kestro.adjustment.hue_saturation.colorize_hue"), "0");
  }
  // Another kind removes the point texts and keeps everything else.
  s.kind = AdjustmentKind::invert;
  configure_adjustment_layer(layer, s);
  EXPECT_EQ(m.count("kestro.adjustment.curves.rgb.points"), 0U);
  EXPECT_EQ(m.count("kestro.adjustment.curves.green.points"), 0U);
  EXPECT_EQ(m.at("kestro.adjustment.type"), "invert");
  EXPECT_EQ(m.at("kestro.other"), "kept");
  // The four point texts are gone: 51 - 4 = 47.
  EXPECT_EQ(m.size(), 47U);
  // A kind outside the enum is stored under the fallback key.
  s.kind = static_cast<AdjustmentKind>(42);
  configure_adjustment_layer(layer, s);
  EXPECT_EQ(m.at("kestro.adjustment.type"), "levels");
}

// The two functions answer different questions. Settings can be read from any layer with a known
// type key, whereas layer_is_adjustment also requires the layer itself to be of the adjustment
// kind.
TEST(AdjustmentLayerMetadata, LayersWithoutAKindHaveNoSettings) {
  Layer missing = adjustment_layer();
  EXPECT_FALSE(adjustment_settings_from_layer(missing).has_value());
  EXPECT_FALSE(layer_is_adjustment(missing));
  // Type keys are matched with regard to case.
  Layer capital = adjustment_layer({{"type", "Levels"}});
  EXPECT_FALSE(adjustment_settings_from_layer(capital).has_value());
  EXPECT_FALSE(layer_is_adjustment(capital));
  // A pixel layer with a valid type key yields settings but still does not count as an adjustment
  // layer.
  Layer pixel(2, "Pixels", PixelBuffer(1, 1, PixelFormat::rgba8()));
  pixel.metadata()["kestro.adjustment.type"] = "invert";
  EXPECT_TRUE(adjustment_settings_from_layer(pixel).has_value());
  EXPECT_FALSE(layer_is_adjustment(pixel));
}

TEST(AdjustmentLayerMetadata, ReadsDefaultsAndClampsAsStored) {
  const std::optional<AdjustmentSettings> bare =
      adjustment_settings_from_layer(adjustment_layer({{"type", "brightness_contrast"}}));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->kind, AdjustmentKind::brightness_contrast);
  // A missing use_legacy key reads as true, while a newly constructed structure has false.
  // Metadata without the key therefore gets the legacy mode, and making the two defaults equal
  // would change how it is read.
  EXPECT_EQ(bare->brightness_contrast, (BrightnessContrastAdjustment{0, 0, true}));
  EXPECT_FALSE(AdjustmentSettings().brightness_contrast.use_legacy);
  // Built from the three single outputs, so there is a middle point, unlike the two-point default
  // curve.
  EXPECT_EQ(bare->curves.composite, (Points{{0, 0}, {128, 128}, {255, 255}}));
  EXPECT_EQ(bare->hue_saturation.colorize_saturation, 25);
  EXPECT_EQ(bare->posterize.levels, 4);

  // Numbers that parse are clamped to 2 to 255, while unreadable text gives the default 4. " 7"
  // yields 4 and not 7, so a leading space is refused, and a number too large for an int yields 4
  // and not 255.
  const struct {
    const char* value;
    int levels;
  } posterize[] = {{"1", 2}, {"300", 255}, {"4 ", 4}, {"+4", 4}, {" 7", 4}, {"", 4},
                   {"-3", 2}, {"99999999999", 4}, {"17", 17}};
  for (const auto& c : posterize) {
    const auto s = adjustment_settings_from_layer(
        adjustment_layer({{"type", "posterize"}, {"posterize.levels", c.value}}));
    EXPECT_EQ(s->posterize.levels, c.levels) << "'" << c.value << "'";
  }

  const auto levels = adjustment_settings_from_layer(adjustment_layer({
      {"type", "levels"},
      {"levels.white_input", "10"},
      {"levels.black_input", "20"},
      {"levels.red.white_input", "10"},
      {"levels.red.black_input", "20"},
      {"levels.channel", "Blue"},
  }));
  // The master record keeps its crossed inputs as stored, while the red record is clamped on
  // reading, which lifts its white input to 21.
  EXPECT_EQ(levels->levels.master.black_input, 20);
  EXPECT_EQ(levels->levels.master.white_input, 10);
  EXPECT_EQ(levels->levels.red.black_input, 20);
  EXPECT_EQ(levels->levels.red.white_input, 21);
  // Channel names are case-sensitive too, and an unknown one falls back to rgb.
  EXPECT_EQ(levels->levels.channel, LevelsChannel::rgb);

  const auto modern = adjustment_settings_from_layer(adjustment_layer({
      {"type", "brightness_contrast"},
      {"brightness_contrast.use_legacy", "0"},
      {"brightness_contrast.brightness", "-200"},
      {"brightness_contrast.contrast", "-200"},
      {"hue_saturation.hue_shift", "500"},
      {"hue_saturation.colorize", "-2"},
      {"threshold.level", "0"},
  }));
  // The stored mode selects the limits: -200 becomes -150 and -50 here, where the legacy mode
  // would stop both at -100.
  EXPECT_EQ(modern->brightness_contrast, (BrightnessContrastAdjustment{-150, -50, false}));
  EXPECT_EQ(modern->hue_saturation.hue_shift, 500);  // not clamped when read
  // Any non-zero number switches colorize on.
  EXPECT_TRUE(modern->hue_saturation.colorize);
  EXPECT_EQ(modern->threshold.level, 1);
}

TEST(AdjustmentLayerMetadata, CurveTexts) {
  const Points lifted{{0, 0}, {128, 200}, {255, 255}};
  const Points identity{{0, 0}, {255, 255}};
  struct Case {
    const char* text;
    bool valid;
  };
  // The refused texts cover a trailing or doubled separator, fewer than two points, a repeated
  // input, values out of range, a third field, a sign, a space and a missing output.
  const Case cases[] = {
      {"0:0;128:200;255:255", true}, {"0:0;255:255;", false}, {"0:0", false},
      {"0:0;0:10", false},           {"0:0;256:255", false},  {"0:0;1:2:3", false},
      {"", false},                   {"0:0;;255:255", false}, {"0:0;+128:200;255:255", false},
      {"0:0; 128:200;255:255", false}, {"-1:0;255:255", false}, {"0:0;128:;255:255", false},
  };
  // Only the rgb text varies, while the red one is always good. Red turning into the identity thus
  // shows that one bad text discards all four. The midtone 60 occurs in no text, so it reveals the
  // legacy source.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto s = adjustment_settings_from_layer(adjustment_layer({
        {"type", "curves"},
        {"curves.midtone_output", "60"},
        {"curves.rgb.points", c.text},
        {"curves.red.points", "0:0;128:200;255:255"},
        {"curves.green.points", "0:0;255:255"},
        {"curves.blue.points", "0:0;255:255"},
    }));
    ASSERT_TRUE(s.has_value());
    if (c.valid) {
      EXPECT_EQ(s->curves.composite, lifted);
      EXPECT_EQ(s->curves.red, lifted);
    } else {
      // All four curves then come from the legacy outputs.
      EXPECT_EQ(s->curves.composite, (Points{{0, 0}, {128, 60}, {255, 255}}));
      EXPECT_EQ(s->curves.red, identity);
    }
  }
  std::string text;
  for (int i = 0; i < 20; ++i) {
    // The separator goes before each point except the first, because a trailing one would make the
    // text invalid.
    text += (i ? ";" : "") + std::to_string(i) + ":" + std::to_string(i);
    // At i = 18 the text holds 19 points, the largest number accepted.
    if (i == 18) {
      const auto s = adjustment_settings_from_layer(adjustment_layer({
          {"type", "curves"}, {"curves.rgb.points", text}, {"curves.red.points", text},
          {"curves.green.points", text}, {"curves.blue.points", text}}));
      EXPECT_EQ(s->curves.blue.size(), 19U);
    }
  }
  const auto twenty = adjustment_settings_from_layer(adjustment_layer({
      {"type", "curves"}, {"curves.rgb.points", text}, {"curves.red.points", text},
      {"curves.green.points", text}, {"curves.blue.points", text}}));
  // Twenty points are refused, not thinned: thinning would leave 19 points, but the result is the
  // two-point identity from the legacy outputs.
  EXPECT_EQ(twenty->curves.blue, identity);
}

TEST(AdjustmentLayerMetadata, BandTexts) {
  const HueSaturationBands defaults = default_hue_saturation_bands();
  struct Case {
    const char* text;
    bool valid;
  };
  // Seven numbers are required. Unlike curve texts, a band text may end in one separator, though
  // not in two.
  const Case cases[] = {
      {"435;-15;135;165;10;200;-300", true}, {"435;-15;135;165;10;200;-300;", true},
      {"435;-15;135;165;10;200;-300;8", false}, {"435;-15;135;165;10;200;-300;;", false},
      {"435;-15;135;165;10;200", false},      {"435;-15;135;165;10;x;-300", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto s = adjustment_settings_from_layer(
        adjustment_layer({{"type", "hue_saturation"}, {"hue_saturation.band.2", c.text}}));
    // Angles wrap around the circle, so 435 becomes 75 and -15 becomes 345, while the saturation
    // 200 and lightness -300 are clamped to 100 and -100.
    const HueSaturationBand expected =
        c.valid ? HueSaturationBand{{75, 345, 135, 165}, 10, 100, -100} : defaults[2];
    EXPECT_EQ(s->hue_saturation.bands[2], expected);
    // Each band falls back on its own, so a bad text does not affect its neighbour.
    EXPECT_EQ(s->hue_saturation.bands[1], defaults[1]);
  }
}

}  // namespace
}  // namespace kestro
