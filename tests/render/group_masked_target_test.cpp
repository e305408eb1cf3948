// Tests of the group-mask wrapper.
#include "render/group_masked_target.h"

#include <gtest/gtest.h>

#include "render/isolated_clip_group_target.h"
#include "render/mask_coverage_plane.h"
#include "support/document_builders.h"

namespace kestro::render_detail {
namespace {

// Composites through a GroupMaskedTarget and reads the results from the IsolatedClipGroupTarget
// beneath it. Composites and base coverage arrive scaled by the product of the entries' mask
// weights, while samples and stores pass straight through. The first test checks hand values pixel
// by pixel. The second draws one row twice, as a whole with partly precomputed weights and pixel
// by pixel with sampled ones, and expects exactly equal planes.
TEST(GroupMaskedTarget, WeightsWritesByTheMaskProduct) {
  Layer outer = test::group_of(1, {});
  outer.set_mask(test::uniform_mask({0, 0, 1, 1}, 128, 255));  // 128 at x = 0, 255 beyond
  Layer inner = test::group_of(2, {});
  inner.set_mask(test::uniform_mask({0, 0, 3, 1}, 255, 0));  // 0 at x >= 3

  IsolatedClipGroupTarget base({0, 0, 4, 1}, true);
  GroupMaskedTarget<IsolatedClipGroupTarget> masked(base, {&outer, std::nullopt, {}, {}});
  masked.masks.push_back({&inner, std::nullopt, {}, {}});
  for (int x = 0; x < 4; ++x) masked.composite_color(x, 0, {10, 20, 30}, 1.0f, BlendMode::normal);
  // The products are 128/255 x 1 at x = 0, 1 x 1 at x = 1 and 1 x 0 at x = 3, so a single hiding
  // mask is enough to stop a write.
  EXPECT_NEAR(base.sample_color(0, 0).alpha, 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(base.sample_color(1, 0).alpha, 1.0f);
  EXPECT_EQ(base.sample_color(3, 0).alpha, 0.0f);

  masked.record_base_coverage(0, 0, 1.0f);
  EXPECT_NEAR(base.base_coverage[0], 128.0f / 255.0f, 1e-6f);

  // Samples and stores reach the base unmasked; no entries forward writes unchanged.
  masked.store_color(3, 0, {1, 2, 3}, 0.5f);
  EXPECT_FLOAT_EQ(masked.sample_color(3, 0).alpha, 0.5f);
  // With no entries the product is 1, so the 0.5 stored above rises to full alpha.
  masked.masks.clear();
  masked.composite_color(3, 0, {1, 2, 3}, 1.0f, BlendMode::normal);
  EXPECT_FLOAT_EQ(base.sample_color(3, 0).alpha, 1.0f);

  // A placement override moves the mask.
  masked.masks.push_back({&inner, Rect{1, 0, 3, 1}, {}, {}});
  // The override shifts the mask's 255 from x = 0..2 to x = 1..3, so x = 0 now reads the default
  // 0.
  EXPECT_EQ(masked.mask_product(0, 0), 0.0f);
  EXPECT_EQ(masked.mask_product(3, 0), 1.0f);
}

TEST(GroupMaskedTarget, RowsAndPrecomputedWeightsMatchPixelByPixel) {
  Layer group = test::group_of(1, {});
  LayerMask mask = test::uniform_mask({2, 0, 5, 2}, 0, 255, 200);
  for (std::size_t i = 0; i < mask.pixels.byte_size(); ++i)
    mask.pixels.data()[i] = static_cast<std::uint8_t>(i * 23);
  mask.feather = 1.5;
  group.set_mask(mask);
  std::uint8_t row[8 * 4];
  for (int i = 0; i < 32; ++i) row[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const float coverage[8] = {1.0f, 0.3f, 0.9f, 0.5f, 1.0f, 0.7f, 0.2f, 1.0f};

  // Each entry's weights come either from a plane over part of the row or per pixel.
  const Rect plane_rect{1, 1, 4, 1};
  const GroupMaskEntry sampled{&group, std::nullopt, {}, {}};
  const GroupMaskEntry planned{&group, std::nullopt, plane_rect,
                               build_mask_coverage_plane(group, plane_rect, std::nullopt)};
  // The plane covers only x = 1..4, so the other columns fall back to sampling. Equality is exact
  // because any difference would show as a seam at the plane's edges.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(planned.weight(x, 1), sampled.weight(x, 1));

  IsolatedClipGroupTarget by_row({0, 0, 8, 2}, true);
  IsolatedClipGroupTarget by_pixel({0, 0, 8, 2}, true);
  GroupMaskedTarget<IsolatedClipGroupTarget> row_masked(by_row, planned);
  GroupMaskedTarget<IsolatedClipGroupTarget> pixel_masked(by_pixel, sampled);
  row_masked.composite_blended_row(0, 1, row, coverage, 8, 4, 0.8f, BlendMode::screen);
  for (int k = 0; k < 8; ++k) {
    const std::uint8_t* p = row + k * 4;
    // The grouping matters: float products can change in the last bit when regrouped, and the
    // planes are compared exactly below.
    const float alpha = 0.8f * (p[3] / 255.0f * coverage[k]);
    // A row records base coverage itself, but composite_color does not, so the pixel path has to
    // do it separately.
    pixel_masked.record_base_coverage(k, 1, alpha);
    pixel_masked.composite_color(k, 1, {p[0], p[1], p[2]}, alpha, BlendMode::screen);
  }
  EXPECT_EQ(by_row.rgb, by_pixel.rgb);
  EXPECT_EQ(by_row.alpha, by_pixel.alpha);
  EXPECT_EQ(by_row.base_coverage, by_pixel.base_coverage);
}

}  // namespace
}  // namespace kestro::render_detail
