// Tests of the Blend If ramps and factors.
#include "color/blend_if_factors.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Both ramps count their end levels in. The rising side gives (value - 10 + 1) / (20 - 10 + 1), so
// 10 already shows 1/11 and 15 shows 6/11. The falling side gives (250 - value + 1) / (250 - 200 +
// 1), so 225 shows 26/51 and 250 still 1/51.
TEST(BlendIfFactors, ThresholdRamp) {
  const BlendIfThresholds t{10, 20, 200, 250};
  struct Case {
    int value;
    float expected;
  };
  const Case cases[] = {
      {9, 0.0f},          {10, 1.0f / 11.0f}, {15, 6.0f / 11.0f}, {20, 1.0f},  {200, 1.0f},
      {225, 26.0f / 51.0f}, {250, 1.0f / 51.0f}, {251, 0.0f},     {255, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(blend_if_threshold_factor(t, static_cast<std::uint8_t>(c.value)), c.expected)
        << c.value;
  }
  // Sliders that meet: a single level shows fully.
  EXPECT_FLOAT_EQ(blend_if_threshold_factor({50, 50, 50, 50}, 50), 1.0f);
  EXPECT_FLOAT_EQ(blend_if_threshold_factor({50, 50, 50, 50}, 51), 0.0f);
}

// The primaries give 76, 150 and 28, which add up to 254, yet white must give 255. The weighted
// sum therefore has to be rounded once at the end, not channel by channel.
TEST(BlendIfFactors, GrayValue) {
  EXPECT_EQ(blend_if_gray_value({255, 0, 0}), 76);
  EXPECT_EQ(blend_if_gray_value({0, 255, 0}), 150);
  EXPECT_EQ(blend_if_gray_value({0, 0, 255}), 28);
  EXPECT_EQ(blend_if_gray_value({255, 255, 255}), 255);
  EXPECT_EQ(blend_if_gray_value({1, 1, 1}), 1);
}

TEST(BlendIfFactors, IdentitySlidersShowEveryColour) {
  // Default sliders must be exactly neutral, hence the exact float comparison. The step of 15
  // divides 255, so the loops reach both 0 and 255 in each channel.
  const LayerBlendIf identity;
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 15) {
      for (int b = 0; b < 256; b += 15) {
        const RgbColor c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                         static_cast<std::uint8_t>(b)};
        ASSERT_EQ(blend_if_source_factor(identity, c), 1.0f);
        ASSERT_EQ(blend_if_underlying_factor(identity, c), 1.0f);
        ASSERT_EQ(blend_if_source_alpha_byte(identity, c), 255);
        ASSERT_EQ(blend_if_underlying_alpha_byte(identity, c), 255);
      }
    }
  }
}

TEST(BlendIfFactors, EachSideUsesItsOwnSliders) {
  LayerBlendIf sliders;
  sliders.gray_source = {10, 20, 255, 255};
  sliders.red_source = {0, 101, 255, 255};
  sliders.blue_underlying = {100, 100, 150, 150};
  const RgbColor colour{50, 0, 0};  // gray 15, red 50, blue 0
  // Float: (6/11)·(51/102); byte: 139 from gray, then 139·127 = 17653 → 69.
  EXPECT_FLOAT_EQ(blend_if_source_factor(sliders, colour), (6.0f / 11.0f) * (51.0f / 102.0f));
  // The byte form truncates after each slider: 255·6/11 = 139.09 → 139, 255·51/102 = 127.5 → 127
  // and 17653/255 = 69.2 → 69.
  EXPECT_EQ(blend_if_source_alpha_byte(sliders, colour), 69);
  EXPECT_EQ(blend_if_underlying_factor(sliders, colour), 0.0f);
  EXPECT_EQ(blend_if_underlying_alpha_byte(sliders, colour), 0);
  // Blue 120 lies between 100 and 150. Red 50 would halve the result if the source's red slider
  // were applied to the underlying side as well.
  EXPECT_EQ(blend_if_underlying_alpha_byte(sliders, {50, 0, 120}), 255);
}

// The float product (1/11)·(1/101) stays above zero, while 46/255 truncates to 0 in the byte form.
// The two forms may therefore disagree on whether a pixel shows at all.
TEST(BlendIfFactors, ByteFormDropsProductsBelowOneLevel) {
  LayerBlendIf sliders;
  sliders.gray_source = {0, 10, 255, 255};  // gray 0: 255·1/11 = 23
  sliders.red_source = {0, 100, 255, 255};  // red 0: 255·1/101 = 2; 23·2 = 46 < 255
  const RgbColor black{0, 0, 0};
  EXPECT_GT(blend_if_source_factor(sliders, black), 0.0f);
  EXPECT_EQ(blend_if_source_alpha_byte(sliders, black), 0);
}

}  // namespace
}  // namespace kestro
