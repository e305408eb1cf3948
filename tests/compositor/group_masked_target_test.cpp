// Tests of the group-mask wrapper.
#include "compositor/group_masked_target.h"

#include <gtest/gtest.h>

#include "compositor/isolated_clip_group_target.h"
#include "document_builders.h"

namespace kestro::render_detail {
namespace {

TEST(GroupMaskedTarget, WeightsWritesByTheMaskProduct) {
  Layer outer = test::group_of(1, {});
  outer.set_mask(test::uniform_mask({0, 0, 1, 1}, 128, 255));  // 128 at x = 0, 255 beyond
  Layer inner = test::group_of(2, {});
  inner.set_mask(test::uniform_mask({0, 0, 3, 1}, 255, 0));  // 0 at x >= 3

  IsolatedClipGroupTarget base({0, 0, 4, 1}, true);
  GroupMaskedTarget<IsolatedClipGroupTarget> masked(base, {&outer, std::nullopt});
  masked.masks.push_back({&inner, std::nullopt});
  for (int x = 0; x < 4; ++x) masked.composite_color(x, 0, {10, 20, 30}, 1.0f, BlendMode::normal);
  EXPECT_NEAR(base.sample_color(0, 0).alpha, 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(base.sample_color(1, 0).alpha, 1.0f);
  EXPECT_EQ(base.sample_color(3, 0).alpha, 0.0f);

  masked.record_base_coverage(0, 0, 1.0f);
  EXPECT_NEAR(base.base_coverage[0], 128.0f / 255.0f, 1e-6f);

  // Samples and stores reach the base unmasked; no entries forward writes unchanged.
  masked.store_color(3, 0, {1, 2, 3}, 0.5f);
  EXPECT_FLOAT_EQ(masked.sample_color(3, 0).alpha, 0.5f);
  masked.masks.clear();
  masked.composite_color(3, 0, {1, 2, 3}, 1.0f, BlendMode::normal);
  EXPECT_FLOAT_EQ(base.sample_color(3, 0).alpha, 1.0f);

  // A placement override moves the mask.
  masked.masks.push_back({&inner, Rect{1, 0, 3, 1}});
  EXPECT_EQ(masked.mask_product(0, 0), 0.0f);
  EXPECT_EQ(masked.mask_product(3, 0), 1.0f);
}

}  // namespace
}  // namespace kestro::render_detail
