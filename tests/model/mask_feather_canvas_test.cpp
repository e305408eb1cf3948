// Tests of keeping feathered masks' canvas in step with the document.
#include "model/mask_feather_canvas.h"

#include <gtest/gtest.h>

#include <utility>

#include "model/layer_builders.h"

namespace kestro {
namespace {

// Checks that a sync rewrites the feather canvas only where a mask is feathered and its canvas
// differs from the document's. Layer 2 meets both conditions, 3 has no feather and 5 is already up
// to date. Render revisions show which layers and groups were touched.
Layer with_mask(std::uint64_t id, double feather, Rect canvas) {
  Layer layer = test::pixel_layer(id);
  LayerMask mask;
  mask.bounds = {0, 0, 1, 1};
  mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
  mask.feather = feather;
  mask.feather_canvas = canvas;
  layer.set_mask(mask);
  return layer;
}

TEST(MaskFeatherCanvas, OnlyStaleFeatheredMasksAndTheirGroupsChange) {
  const Rect canvas{0, 0, 50, 40};
  Layer group = test::group_layer(
      1, test::tree(with_mask(2, 2.0, {0, 0, 10, 10}), with_mask(3, 0.0, {0, 0, 10, 10}),
                    test::group_layer(4, test::tree(with_mask(5, 1.0, canvas)))));
  // Read through as_const, because the mutable children() would itself advance the group's
  // revision.
  const std::uint64_t unchanged_group = std::as_const(group).children()[2].render_revision();
  const std::uint64_t unfeathered = std::as_const(group).children()[1].render_revision();
  const std::uint64_t top = group.render_revision();

  sync_layer_mask_feather_canvas(group, canvas);
  const std::vector<Layer>& children = std::as_const(group).children();
  EXPECT_EQ(children[0].mask()->feather_canvas, canvas);
  EXPECT_EQ(children[1].mask()->feather_canvas, (Rect{0, 0, 10, 10}));
  EXPECT_EQ(children[1].render_revision(), unfeathered);
  EXPECT_EQ(children[2].render_revision(), unchanged_group);
  EXPECT_GT(group.render_revision(), top);

  // A second sync finds nothing stale, so it must not advance the group again.
  const std::uint64_t synced = group.render_revision();
  sync_layer_mask_feather_canvas(group, canvas);
  EXPECT_EQ(group.render_revision(), synced);
}

}  // namespace
}  // namespace kestro
