// Tests of the adjustment settings clamps, canonical curves and kind names.
#include "color/adjustment_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestro {
namespace {

using Points = std::vector<CurveControlPoint>;

TEST(AdjustmentSettings, ClampsLevelsRecords) {
  struct Case {
    LevelsRecord in;
    LevelsRecord out;
  };
  // A white value that is too low is raised to fit the black one. Inputs must differ by at least
  // 1, so 20 and 10 become 20 and 21, but outputs may be equal, so 200 and 100 become 200 and 200.
  // Black input stops at 254 to leave room for white at 255.
  const Case cases[] = {
      {{0, 255, 100, 0, 255}, {0, 255, 100, 0, 255}},
      {{-5, 300, 5, -1, 256}, {0, 255, 10, 0, 255}},
      {{20, 10, 1000, 200, 100}, {20, 21, 999, 200, 200}},
      {{255, 255, 100, 255, 0}, {254, 255, 100, 255, 255}},
      {{100, 100, 100, 0, 255}, {100, 101, 100, 0, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_levels_record(c.in), c.out);
  }
}

TEST(AdjustmentSettings, LevelsRecordsByChannel) {
  LevelsAdjustment levels;
  // The setter clamps before storing, unlike the direct assignment to master below.
  set_levels_record_for_channel(levels, LevelsChannel::green, {20, 10, 100, 0, 255});
  // A channel outside the enum is ignored on writing and reads as a default record.
  set_levels_record_for_channel(levels, static_cast<LevelsChannel>(7), {1, 2, 3, 4, 5});
  levels.master = {20, 10, 100, 0, 255};  // stored raw, read clamped
  EXPECT_EQ(levels.green, (LevelsRecord{20, 21, 100, 0, 255}));
  EXPECT_EQ(levels_record_for_channel(levels, LevelsChannel::rgb),
            (LevelsRecord{20, 21, 100, 0, 255}));
  EXPECT_EQ(levels_master_record(levels), (LevelsRecord{20, 21, 100, 0, 255}));
  EXPECT_EQ(levels_record_for_channel(levels, LevelsChannel::red), LevelsRecord{});
  EXPECT_EQ(levels_record_for_channel(levels, static_cast<LevelsChannel>(7)), LevelsRecord{});
  EXPECT_EQ(levels.red, LevelsRecord{});
  EXPECT_EQ(levels.blue, LevelsRecord{});
  // The master setter clamps as well: -1 becomes 0, which then lifts the white input from 0 to 1.
  set_levels_master_record(levels, {-1, 0, 100, 0, 255});
  EXPECT_EQ(levels.master, (LevelsRecord{0, 1, 100, 0, 255}));
}

TEST(AdjustmentSettings, NormalizesCurvesToCanonicalForm) {
  struct Case {
    const char* name;
    Points in;
    Points out;
  };
  Points thirty;
  for (int i = 0; i < 30; ++i) {
    thirty.push_back({i * 8, i});
  }
  Points thinned;
  // These are the rounded positions k · 29 / 18 for k from 0 to 18, so the first and last points
  // survive. For example, k = 1 gives 1.61 and picks index 2, and k = 9 gives 14.5 and picks 15.
  for (int index : {0, 2, 3, 5, 6, 8, 10, 11, 13, 15, 16, 18, 19, 21, 23, 24, 26, 27, 29}) {
    thinned.push_back(thirty[static_cast<std::size_t>(index)]);
  }
  Points nineteen(thinned);
  // Clamping comes before merging, so -1 and 0 collide at 0 and the later point wins. An end point
  // is added only when fewer than two points remain: (255, 255), or (0, 0) if the lone point is
  // already at 255.
  const Case cases[] = {
      {"empty", {}, {{0, 0}, {255, 255}}},
      {"lone point", {{10, 20}}, {{10, 20}, {255, 255}}},
      {"lone point at 255", {{255, 40}}, {{0, 0}, {255, 40}}},
      {"equal inputs keep the last", {{5, 1}, {5, 9}}, {{5, 9}, {255, 255}}},
      {"clamped and sorted", {{300, -4}, {-2, 999}, {128, 64}}, {{0, 255}, {128, 64}, {255, 0}}},
      {"clamping merges inputs", {{-1, 1}, {0, 2}, {255, 3}}, {{0, 2}, {255, 3}}},
      {"19 points unchanged", nineteen, nineteen},
      {"30 points thinned", thirty, thinned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalized_curve_control_points(c.in), c.out);
  }
}

TEST(AdjustmentSettings, CurvesByChannelAndFromLegacyOutputs) {
  CurvesAdjustment curves;
  set_curve_points_for_channel(curves, CurvesChannel::blue, {{200, 10}, {20, 30}});
  set_curve_points_for_channel(curves, static_cast<CurvesChannel>(9), {{1, 1}, {2, 2}});
  // The setter sorts the points. With two of them present, no end points are added.
  EXPECT_EQ(curves.blue, (Points{{20, 30}, {200, 10}}));
  EXPECT_EQ(curve_points_for_channel(curves, CurvesChannel::blue), curves.blue);
  // Compares addresses: an unknown channel returns a reference to the composite curve itself, not
  // a copy.
  EXPECT_EQ(&curve_points_for_channel(curves, static_cast<CurvesChannel>(9)), &curves.composite);
  // Comparing the whole structure shows that the write to channel 9 reached none of the curves.
  CurvesAdjustment expected;
  expected.blue = curves.blue;
  EXPECT_EQ(curves, expected);

  const CurvesAdjustment legacy = curves_adjustment_from_legacy_outputs(-10, 100, 300);
  EXPECT_EQ(legacy.composite, (Points{{0, 0}, {128, 100}, {255, 255}}));
  EXPECT_EQ(legacy.red, (Points{{0, 0}, {255, 255}}));
}

// Legacy mode allows -100 to 100 for both values. Modern mode allows -150 to 150 for brightness
// and -50 to 100 for contrast, so brightness -120 survives only there.
TEST(AdjustmentSettings, ClampsBrightnessContrastByMode) {
  EXPECT_EQ(clamp_brightness_contrast({200, -200, true}),
            (BrightnessContrastAdjustment{100, -100, true}));
  EXPECT_EQ(clamp_brightness_contrast({200, -200, false}),
            (BrightnessContrastAdjustment{150, -50, false}));
  EXPECT_EQ(clamp_brightness_contrast({-120, 101, false}),
            (BrightnessContrastAdjustment{-120, 100, false}));
}

TEST(AdjustmentSettings, KindKeysAndNames) {
  // The order follows the enum's numbers. These keys are stored in layer metadata, so a renamed
  // one would no longer match layers already written.
  const char* const keys[] = {"levels",  "curves",    "hue_saturation", "color_balance",
                              "invert",  "posterize", "threshold",      "brightness_contrast"};
  for (int kind = 0; kind < 8; ++kind) {
    const auto value = static_cast<AdjustmentKind>(kind);
    EXPECT_EQ(adjustment_kind_key(value), keys[kind]);
    EXPECT_EQ(adjustment_kind_from_key(keys[kind]), value);
  }
  EXPECT_EQ(adjustment_display_name(AdjustmentKind::hue_saturation), "Hue/Saturation");
  EXPECT_EQ(adjustment_display_name(AdjustmentKind::brightness_contrast), "Brightness/Contrast");
  EXPECT_EQ(adjustment_display_name(AdjustmentKind::color_balance), "Color Balance");
  // For unknown kinds the key falls back to a real kind, while the display name becomes a generic
  // word.
  EXPECT_EQ(adjustment_kind_key(static_cast<AdjustmentKind>(8)), "levels");
  EXPECT_EQ(adjustment_display_name(static_cast<AdjustmentKind>(-1)), "Adjustment");
  // Lookup by key is exact, without case folding or trimming, and failure is reported as an empty
  // optional instead of a fallback kind.
  EXPECT_EQ(adjustment_kind_from_key("Levels"), std::nullopt);
  EXPECT_EQ(adjustment_kind_from_key("curves "), std::nullopt);
  EXPECT_EQ(adjustment_kind_from_key(""), std::nullopt);
}

}  // namespace
}  // namespace kestro
