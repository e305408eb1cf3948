// Tests of the tone-curve lookup tables.
#include "color/curve_lut.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestro {
namespace {

// At 64, halfway to the middle point, the chord gives 100. The second derivative at 128 is about
// -0.01329, which adds 128²/16·0.01329 = 13.6, so the entry is 114. The end points have no
// curvature of their own.
TEST(CurveLut, FollowsNaturalSplineThroughPoints) {
  // Reference values solved by hand from the natural spline's 3 × 3 system.
  const ChannelLut lut = build_curve_lut({{0, 0}, {128, 200}, {255, 255}});
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[32], 59);
  EXPECT_EQ(lut[64], 114);
  EXPECT_EQ(lut[96], 162);
  EXPECT_EQ(lut[128], 200);
  EXPECT_EQ(lut[192], 241);
  EXPECT_EQ(lut[255], 255);
}

TEST(CurveLut, IsFlatOutsideItsEndsAndStraightBetweenTwoPoints) {
  const ChannelLut lut = build_curve_lut({{50, 10}, {200, 240}});
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    const double line = 10.0 + (i - 50) * 230.0 / 150.0;
    const int expected = i <= 50 ? 10 : i >= 200 ? 240 : static_cast<int>(std::round(line));
    EXPECT_EQ(lut[static_cast<std::size_t>(i)], expected);
  }
  // An empty point list means no change, not a flat or zero table.
  const ChannelLut identity = build_curve_lut({});
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(identity[static_cast<std::size_t>(i)], i);
  }
}

TEST(CurveLut, OvershootIsClamped) {
  // Between two equal points the spline bulges about 0.6 past them.
  const ChannelLut high = build_curve_lut({{0, 0}, {100, 255}, {110, 255}, {255, 0}});
  const ChannelLut low = build_curve_lut({{0, 255}, {100, 0}, {110, 0}, {255, 255}});
  // Without the clamp, 255.6 would round to 256 and -0.6 to -1, neither of which fits in a byte.
  for (std::size_t i = 100; i <= 110; ++i) {
    EXPECT_EQ(high[i], 255);
    EXPECT_EQ(low[i], 0);
  }
}

// Red 0 goes to 255 through its own curve, then to 128 through the composite. In the opposite
// order it would end at 255. Green and blue have no points of their own, so only the composite
// acts on them.
TEST(CurveLut, AppliesChannelCurveBeforeComposite) {
  CurvesAdjustment curves;
  curves.red = {{0, 255}, {255, 0}};
  curves.composite = {{0, 0}, {255, 128}};
  const RgbLut lut = build_curves_lut(curves);
  EXPECT_EQ(lut[0][0], 128);
  EXPECT_EQ(lut[0][255], 0);
  EXPECT_EQ(lut[1][255], 128);
  EXPECT_EQ(lut[2][0], 0);
}

}  // namespace
}  // namespace kestro
