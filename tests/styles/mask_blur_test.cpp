// Tests of the box and tent blurs of mask planes and the radii derived from sizes.
#include "styles/mask_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kestro::render_detail {
namespace {

// Ordered comparisons with NaN are false, so a check such as size <= 0 does not catch it; the
// blurs and radii must still treat it as no size.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A constant plane survives because the sum is divided by the number of samples inside the plane.
// Radius 50 reaches past both sides of the 11 x 7 plane; dividing by the full window width of 101
// would darken it heavily.
TEST(MaskBlur, ConstantPlanesStayConstantUnderBoxBlurs) {
  const int w = 11;
  const int h = 7;
  const std::vector<float> constant(w * h, 0.625f);
  for (const int radius : {0, 1, 3, 6, 50}) {
    SCOPED_TRACE(radius);
    std::vector<float> scratch(w * h);
    std::vector<float> out(w * h);
    box_blur_mask_into(constant, scratch, out, w, h, radius);
    for (const float v : out) {
      ASSERT_FLOAT_EQ(v, 0.625f);
    }
    std::vector<float> repeated = constant;
    blur_mask_in_place(repeated, w, h, radius, 3);
    for (const float v : repeated) {
      ASSERT_FLOAT_EQ(v, 0.625f);
    }
  }
  for (const float size : {0.2f, 2.0f, 4.5f, 10.0f, 40.0f}) {
    SCOPED_TRACE(size);
    std::vector<float> styled = constant;
    blur_layer_style_mask_in_place(styled, w, h, size);
    for (const float v : styled) {
      ASSERT_FLOAT_EQ(v, 0.625f);
    }
  }
}

// With radius 1 the ends average two samples and the others three: (3 + 0) / 2 = 1.5, (3 + 0 + 0)
// / 3 = 1, (0 + 0 + 6) / 3 = 2, (0 + 6) / 2 = 3. The pass across the single row has one sample per
// window and changes nothing.
TEST(MaskBlur, BoxBlurAveragesTheSamplesInsideThePlane) {
  const std::vector<float> line{3, 0, 0, 0, 6};
  std::vector<float> scratch(5);
  std::vector<float> out(5);
  box_blur_mask_into(line, scratch, out, 5, 1, 1);
  EXPECT_EQ(out, (std::vector<float>{1.5f, 1.0f, 0.0f, 2.0f, 3.0f}));
  box_blur_mask_into(line, scratch, out, 1, 5, 1);  // the same line as a column
  EXPECT_EQ(out, (std::vector<float>{1.5f, 1.0f, 0.0f, 2.0f, 3.0f}));
}

TEST(MaskBlur, LayerStyleBlurSplitsItsRadiusIntoAtMostThreePasses) {
  std::mt19937 random(2);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  const int w = 31;
  const int h = 19;
  std::vector<float> source(w * h);
  for (float& v : source) {
    v = value(random);
  }
  struct Case {
    float size;
    std::vector<int> radii;
  };
  // The radii of a case add up to the size, with fractions raised to a whole number, and are
  // spread as evenly as possible with the larger ones first: 9.5 counts as 10 and splits into 4 +
  // 3 + 3. Size 0.2 still gets one pass of radius 1.
  const Case cases[] = {{0.2f, {1}},       {2.0f, {1, 1}},    {3.0f, {1, 1, 1}},
                        {4.0f, {2, 1, 1}}, {5.0f, {2, 2, 1}}, {9.5f, {4, 3, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<float> expected = source;
    std::vector<float> scratch(w * h);
    std::vector<float> out(w * h);
    for (const int r : c.radii) {
      box_blur_mask_into(expected, scratch, out, w, h, r);
      expected = out;
    }
    std::vector<float> blurred = source;
    blur_layer_style_mask_in_place(blurred, w, h, c.size);
    // Exact equality holds only while the blur runs the same box passes in the same order; a
    // reordered or merged pass may differ in the last bits.
    EXPECT_EQ(blurred, expected);
  }
  for (const float size : {0.0f, -3.0f, kNan}) {
    std::vector<float> untouched = source;
    blur_layer_style_mask_in_place(untouched, w, h, size);
    EXPECT_EQ(untouched, source) << size;
  }
}

// With a = 2 the taps weigh 1/4, 1/2, 1/4, and the divisor stays fixed at the border, unlike in
// the box blur. A border pixel loses one outer tap and keeps 3/4; a corner loses one on both axes
// and keeps 3/4 x 3/4 = 9/16.
TEST(MaskBlur, TentDarkensTheBorders) {
  std::vector<float> ones(5 * 4, 1.0f);
  blur_satin_tent_mask_in_place(ones, 5, 4, 0.4f);  // a = 2
  EXPECT_FLOAT_EQ(ones[0], 9.0f / 16.0f);
  EXPECT_FLOAT_EQ(ones[2], 3.0f / 4.0f);
  EXPECT_FLOAT_EQ(ones[1 * 5 + 2], 1.0f);
  std::vector<float> untouched(6, 1.0f);
  blur_satin_tent_mask_in_place(untouched, 3, 2, 0.0f);
  EXPECT_EQ(untouched, std::vector<float>(6, 1.0f));
}

TEST(MaskBlur, TentWeightsFallLinearly) {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  const int n = 17;
  std::vector<float> line(n);
  for (float& v : line) {
    v = value(random);
  }
  for (const float radius : {2.0f, 3.4f, 6.0f, 30.0f}) {
    SCOPED_TRACE(radius);
    std::vector<float> blurred = line;
    blur_satin_tent_mask_in_place(blurred, n, 1, radius);
    const int a = satin_tent_peak(radius);
    for (int j = 0; j < n; ++j) {
      // The vertical pass of a one-row plane scales by another a / (a x a) tap.
      double sum = 0.0;
      // A tap at distance a would weigh 0, so the sum ends at a - 1 on both sides and is cut at
      // the ends of the line. Radius 30 makes the tent wider than the 17 samples.
      for (int k = std::max(0, j - a + 1); k <= std::min(n - 1, j + a - 1); ++k) {
        sum += (a - std::abs(k - j)) * double{line[static_cast<std::size_t>(k)]};
      }
      const double expected = sum / (double(a) * a) * a / (double(a) * a);
      EXPECT_NEAR(blurred[static_cast<std::size_t>(j)], expected, 1e-6) << j;
    }
  }
}

// Three roundings of the same value: the falloff rounds up (2.4 gives 3), the tent rounds to
// nearest but is at least 2 for a positive size (2.4 gives 2, 2.5 gives 3), and the interior
// radius rounds half the value (2.5 / 2 = 1.25 gives 1, 3 / 2 = 1.5 gives 2). Negative and NaN
// sizes give 0. The cap of 1 << 20 matters because converting a float beyond the int range is
// undefined.
TEST(MaskBlur, RadiiFromSizes) {
  struct Case {
    float value;
    int falloff;
    int tent_peak;
    int interior;
  };
  const Case cases[] = {
      {0.0f, 0, 0, 0}, {0.2f, 1, 2, 0},
      {0.4f, 1, 2, 0}, {1.0f, 1, 2, 1},
      {2.4f, 3, 2, 1}, {2.5f, 3, 3, 1},
      {3.0f, 3, 3, 2}, {-4.0f, 0, 0, 0},
      {kNan, 0, 0, 0}, {1e30f, 1 << 20, 1 << 20, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(layer_style_falloff_radius(c.value), c.falloff);
    EXPECT_EQ(satin_tent_peak(c.value), c.tent_peak);
    EXPECT_EQ(interior_style_blur_radius(c.value), c.interior);
  }
}

}  // namespace
}  // namespace kestro::render_detail
