// The analysis and tables of the automatic tone filters.
#include "filters/auto_levels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestro {
namespace {

// An x outside the open interval from 0 to 1, NaN included, yields the neutral 100. For 0.25, a
// gamma of exactly 2.00 gives 0.25^(1/2) = 0.5, and the expected result is 201, one step past it.
TEST(AutoLevels, GammaSearch) {
  struct Case {
    double x;
    int expected;
  };
  for (const Case c : {Case{0.5, 101}, Case{0.25, 201}, Case{0.75, 42}, Case{0.999, 10}, Case{0.001, 999},
                       Case{0.0, 100}, Case{1.0, 100}, Case{-0.5, 100}, Case{1.5, 100}, Case{std::nan(""), 100}}) {
    EXPECT_EQ(auto_color_gamma_percent(c.x), c.expected) << c.x;
  }
}

TEST(AutoLevels, ClipScan) {
  LevelsHistogram flat{};
  // All pixels on a single level leave no range to stretch, so the scan returns no record; the
  // same holds for a single level at 255.
  flat[100] = 5000;
  EXPECT_FALSE(auto_levels_clip_scan(flat, 5000));
  LevelsHistogram top{};
  top[255] = 10;
  EXPECT_FALSE(auto_levels_clip_scan(top, 10));
  LevelsHistogram ends{};
  ends[0] = 500;
  ends[255] = 500;
  EXPECT_EQ(auto_levels_clip_scan(ends, 1000), (LevelsRecord{0, 255, 100, 0, 255}));
  // clip = total / 1000 = 2: the sum must exceed 2, equal is not enough.
  LevelsHistogram edge{};
  // From the dark end, level 3 brings the sum to 2, which is not enough, and level 4 brings it to
  // 3, so black is 4. From the bright end, level 200 alone holds 3.
  edge[3] = 2;
  edge[4] = 1;
  edge[200] = 3;
  edge[100] = 1994;
  EXPECT_EQ(auto_levels_clip_scan(edge, 2000), (LevelsRecord{4, 200, 100, 0, 255}));
  EXPECT_FALSE(auto_color_channel_record(ends, 0));
  const auto color = auto_color_channel_record(ends, 1000);
  ASSERT_TRUE(color);
  // The mean of 500 pixels at 0 and 500 at 255 is 127.5.
  EXPECT_EQ(color->gamma_percent, auto_color_gamma_percent(127.5 / 255));
}

TEST(AutoLevels, Tables) {
  const LevelsLut stretched = auto_levels_lut({10, 245, 100, 0, 255});
  EXPECT_EQ(stretched[10], 0);
  // (11 - 10) x 255 / 235 is about 1.09.
  EXPECT_EQ(stretched[11], 1);
  EXPECT_EQ(stretched[245], 255);
  const LevelsLut gamma = auto_levels_lut({0, 255, 200, 0, 255});
  // 255 x sqrt(1 / 255) is about 15.97, rounded to 16.
  EXPECT_EQ(gamma[1], 16);
  EXPECT_EQ(gamma[64], 128);
  EXPECT_EQ(gamma[128], 181);
  const LevelsLut clamped = auto_levels_lut({200, 100, 100, 0, 255});  // white below black
  EXPECT_EQ(clamped[200], 0);
  EXPECT_EQ(clamped[201], 255);
  EXPECT_EQ(auto_levels_lut({0, 255, 100, 0, 255}), auto_levels_identity_lut());
}

}  // namespace
}  // namespace kestro
