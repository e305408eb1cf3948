// Tests of posterize, threshold luminance and brightness/contrast per channel.
#include "color/channel_adjustments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace kestro {
namespace {

TEST(ChannelAdjustments, Posterize) {
  // Counts below 2, negative ones included, act as 2, which splits the range between 127 and 128.
  for (int levels : {-3, 0, 1, 2}) {
    SCOPED_TRACE(levels);
    EXPECT_EQ(posterize_channel_value(127, levels), 0);
    EXPECT_EQ(posterize_channel_value(128, levels), 255);
  }
  // Equal bins of the 256 inputs: with 4 levels 0..63, 64..127, 128..191 and 192..255
  // give 0, 85, 170 and 255; with 3 levels 0..85, 86..170 and 171..255 give 0, 127, 255.
  struct Case {
    int value, levels, expected;
  };
  // The bin is value·levels/256 and the output bin·255/(levels - 1), both truncated. For 37 with 7
  // levels, 259/256 gives bin 1 and 255/6 = 42.5 gives 42, while 36 gives 252/256 and stays in bin
  // 0.
  const Case cases[] = {{63, 4, 0},    {64, 4, 85},   {100, 4, 85},   {191, 4, 170},
                        {192, 4, 255}, {200, 4, 255}, {85, 3, 0},     {86, 3, 127},
                        {170, 3, 127}, {171, 3, 255}, {36, 7, 0},     {37, 7, 42},
                        {219, 7, 212}, {220, 7, 255}, {255, 255, 255}, {254, 255, 253}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.levels);
    EXPECT_EQ(posterize_channel_value(static_cast<std::uint8_t>(c.value), c.levels), c.expected);
  }
  // Black and white must survive for each level count, so the first bin has to map to 0 and the
  // last to exactly 255.
  for (int levels = 2; levels <= 255; ++levels) {
    EXPECT_EQ(posterize_channel_value(0, levels), 0);
    EXPECT_EQ(posterize_channel_value(255, levels), 255);
  }
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(posterize_channel_value(static_cast<std::uint8_t>(v), 256), v);
  }
}

// Red's 76.5 goes down to 76 here, whereas the luma used by the darker and lighter colour modes
// gives 77. The two roundings cannot be exchanged.
TEST(ChannelAdjustments, ThresholdLuminance) {
  EXPECT_EQ(threshold_luminance(255, 0, 0), 76);
  EXPECT_EQ(threshold_luminance(0, 255, 0), 150);
  EXPECT_EQ(threshold_luminance(0, 0, 255), 28);
  EXPECT_EQ(threshold_luminance(255, 255, 255), 255);
  // Rounded to the nearest integer, halves down: 127.7 → 128, 127.11 → 127, 5.5 → 5, 1.5 → 1.
  EXPECT_EQ(threshold_luminance(127, 128, 128), 128);
  EXPECT_EQ(threshold_luminance(127, 127, 128), 127);
  EXPECT_EQ(threshold_luminance(0, 0, 50), 5);
  EXPECT_EQ(threshold_luminance(5, 0, 0), 1);
}

// The order of steps depends on the sign of the contrast. Positive contrast works on the
// brightened value: 100 + 10 = 110, then (110 - 127)·2 + 127 = 93. Negative contrast comes first
// and brightness is added after it: 255 at contrast -100 becomes 128, then 158. Inputs beyond 100
// are clamped, so brightness 500 adds 100.
TEST(ChannelAdjustments, LegacyBrightnessContrast) {
  struct Case {
    int value, brightness, contrast, expected;
  };
  const Case cases[] = {
      {126, 0, 100, 0},   {127, 0, 100, 255}, {100, 27, 100, 255}, {250, 50, 0, 255},
      {10, -50, 0, 0},    {10, 50, 0, 60},    {100, 0, 50, 73},    {200, 0, 50, 255},
      {100, 10, 50, 93},  {0, 0, -100, 128},  {255, 30, -100, 158}, {200, 0, -50, 164},
      {100, 0, 300, 0},   {100, 500, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.brightness << " " << c.contrast);
    EXPECT_EQ(brightness_contrast_channel_value(static_cast<std::uint8_t>(c.value), c.brightness,
                                                c.contrast, true),
              c.expected);
  }
}

TEST(ChannelAdjustments, ModernBrightnessContrast) {
  for (int v = 0; v < 256; ++v) {
    const auto value = static_cast<std::uint8_t>(v);
    EXPECT_EQ(brightness_contrast_channel_value(value, 0, 0, false), v);
    // Full brightness is a straight line of slope 1.8778618213234166 up to 0.26626.
    if (v <= 67) {
      // The straight part ends at 0.26626·255 = 67.9, which makes 67 the last byte on it.
      EXPECT_EQ(brightness_contrast_channel_value(value, 100, 0, false),
                std::lround(1.8778618213234166 * v));
    }
    // Darkening inverts brightening, up to the rounding to bytes.
    for (int amount : {20, 100, 150}) {
      const std::uint8_t darker = brightness_contrast_channel_value(value, -amount, 0, false);
      const int back = brightness_contrast_channel_value(darker, amount, 0, false);
      EXPECT_LE(std::abs(back - v), 1) << v << " " << amount;
      // The round trip does not say which way the first step went, so this check pins negative
      // amounts to darkening.
      EXPECT_LE(darker, v);
    }
  }
  // Contrast 100 (k = 0.24): f = ((2 - 2k)·g + k)·g below the middle, mirrored above.
  EXPECT_EQ(brightness_contrast_channel_value(64, 0, 100, false), 40);
  // 191 mirrors 64 about the middle: 255 - 64 = 191, and 255 - 40 = 215.
  EXPECT_EQ(brightness_contrast_channel_value(191, 0, 100, false), 215);
  EXPECT_EQ(brightness_contrast_channel_value(64, 0, 300, false), 40);  // clamped to 100
  // Black and white stay fixed even with strong settings that push the other way.
  EXPECT_EQ(brightness_contrast_channel_value(0, 150, 100, false), 0);
  EXPECT_EQ(brightness_contrast_channel_value(255, -150, -50, false), 255);
}

}  // namespace
}  // namespace kestro
