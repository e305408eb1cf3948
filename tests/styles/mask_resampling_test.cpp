// Tests of mask sampling between pixels and of resolution changes.
#include "styles/mask_resampling.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kestro::render_detail {
namespace {

// Whole coordinates hit pixel centres, and samples outside count as 0. At (0.5, 0.5) the four
// pixels average to 1.75 / 4 = 0.4375; at (1.5, 1) half of 0.25 mixes with the empty outside to
// 0.125. NaN and huge coordinates must give 0 without being converted to int, which would be
// undefined.
TEST(MaskResampling, Samples) {
  const std::vector<float> mask{0.0f, 1.0f,  //
                                0.5f, 0.25f};
  EXPECT_EQ(mask_sample_or_zero(mask, 2, 2, 1, 1), 0.25f);
  EXPECT_EQ(mask_sample_or_zero(mask, 2, 2, -1, 0), 0.0f);
  EXPECT_EQ(mask_sample_or_zero(mask, 2, 2, 0, 2), 0.0f);
  EXPECT_FLOAT_EQ(bilinear_mask_sample(mask, 2, 2, 0.5f, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(bilinear_mask_sample(mask, 2, 2, 0.5f, 0.5f), 0.4375f);
  EXPECT_FLOAT_EQ(bilinear_mask_sample(mask, 2, 2, 1.5f, 1.0f), 0.125f);  // half outside
  EXPECT_EQ(bilinear_mask_sample(mask, 2, 2, std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f);
  EXPECT_EQ(bilinear_mask_sample(mask, 2, 2, 1e30f, -1e30f), 0.0f);
}

// Two million pixels is the largest area still doubled; one more row falls back to 1. The last
// case multiplies to 2^60, which would overflow a 32-bit product and could pass as a small area.
TEST(MaskResampling, SupersampleScale) {
  EXPECT_EQ(layer_style_mask_supersample_scale(1000, 2000, 1.0f), 2);
  EXPECT_EQ(layer_style_mask_supersample_scale(1000, 2001, 1.0f), 1);
  EXPECT_EQ(layer_style_mask_supersample_scale(10, 10, 0.0f), 1);
  EXPECT_EQ(layer_style_mask_supersample_scale(0, 10, 1.0f), 1);
  EXPECT_EQ(layer_style_mask_supersample_scale(1 << 30, 1 << 30, 1.0f), 1);
}

TEST(MaskResampling, SupersampleThenDownsample) {
  const std::vector<float> constant(3 * 2, 0.5f);
  const std::vector<float> big = supersampled_layer_style_mask(constant, 3, 2, 2);
  ASSERT_EQ(big.size(), 24u);
  EXPECT_FLOAT_EQ(big[2 * 6 + 2], 0.5f);          // an interior sample
  EXPECT_FLOAT_EQ(big[0], 0.5f * 0.75f * 0.75f);  // the corner reads a quarter pixel outside

  // The -1 fill exposes pixels that are left unwritten: scale 0 must overwrite the output with
  // zeros instead of returning early. At scale 2, pixel (1, 1) averages columns 2 and 3 of rows 2
  // and 3.
  std::vector<float> small(6, -1.0f);
  downsample_layer_style_mask(big, small, 3, 2, 2);
  EXPECT_FLOAT_EQ(small[1 * 3 + 1],
                  (big[2 * 6 + 2] + big[2 * 6 + 3] + big[3 * 6 + 2] + big[3 * 6 + 3]) / 4);
  downsample_layer_style_mask(big, small, 3, 2, 0);
  EXPECT_EQ(small, std::vector<float>(6, 0.0f));
  EXPECT_TRUE(supersampled_layer_style_mask(constant, 3, 2, 0).empty());
}

}  // namespace
}  // namespace kestro::render_detail
