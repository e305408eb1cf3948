// Tests of layer bounds with and without the reach of effects.
#include "model/render_bounds.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/layer_builders.h"
#include "model/layer_vector_mask.h"

namespace kestro {
namespace {

LayerStyle stroke_style(float size) {
  LayerStyle style;
  LayerStroke stroke;
  stroke.enabled = true;
  stroke.size = size;
  style.strokes.push_back(stroke);
  return style;
}

// A stroke of 0 leaves the layer's style as it was, so the same helper makes plain and stroked
// layers.
Layer placed(Layer layer, Rect bounds, float stroke = 0) {
  layer.set_bounds(bounds);
  if (stroke > 0) layer.layer_style() = stroke_style(stroke);
  return layer;
}

TEST(RenderBounds, RectangleHelpers) {
  // The origin moves by the amount and each size grows by twice the amount: 5 + 6 = 11 and 6 + 6 =
  // 12.
  EXPECT_EQ(outset_rect({10, 20, 5, 6}, 3), (Rect{7, 17, 11, 12}));
  EXPECT_EQ(outset_rect({10, 20, 5, 6}, -1), (Rect{11, 21, 3, 4}));
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(outset_rect({0, 0, kMax, 1}, 10), (Rect{-10, -10, kMax, 21}));  // saturates

  EXPECT_EQ(clipped_mask_bounds({0, 0, 100, 100}, {50, 50, 10, 10}, 5), (Rect{45, 45, 20, 20}));
  // A negative reach counts as none, so the mask is never made smaller.
  EXPECT_EQ(clipped_mask_bounds({0, 0, 100, 100}, {50, 50, 10, 10}, -5), (Rect{50, 50, 10, 10}));

  // With empty bounds the pixel rectangle falls back to the buffer's size at the origin.
  const Layer unplaced = placed(test::pixel_layer(1, 20, 10), {0, 0, 0, 0});
  EXPECT_EQ(layer_pixel_bounds(unplaced), (Rect{0, 0, 20, 10}));
  EXPECT_EQ(layer_pixel_bounds(placed(test::pixel_layer(1, 20, 10), {3, 4, 20, 10})),
            (Rect{3, 4, 20, 10}));

  Layer masked = test::pixel_layer(1);
  EXPECT_FALSE(layer_has_enabled_vector_mask(masked));
  LayerVectorMask mask;
  // A mask that is present but disabled counts the same as no mask.
  mask.disabled = true;
  masked.set_vector_mask(mask);
  EXPECT_FALSE(layer_has_enabled_vector_mask(masked));
  mask.disabled = false;
  masked.set_vector_mask(mask);
  EXPECT_TRUE(layer_has_enabled_vector_mask(masked));
}

TEST(RenderBounds, EffectsWidenLayersAndGroups) {
  const Layer plain = placed(test::pixel_layer(1, 4, 4), {10, 10, 4, 4});
  EXPECT_EQ(layer_bounds_with_effects(plain, {10, 10, 4, 4}), (Rect{10, 10, 4, 4}));
  EXPECT_EQ(layer_render_bounds(plain), (Rect{10, 10, 4, 4}));

  const Layer stroked = placed(test::pixel_layer(2, 4, 4), {10, 10, 4, 4}, 3);  // pads 4
  // The padding is applied to the rectangle passed in, not to the layer's own bounds: 0 - 4 = -4
  // and 1 + 8 = 9.
  EXPECT_EQ(layer_bounds_with_effects(stroked, {0, 0, 1, 1}), (Rect{-4, -4, 9, 9}));
  // An empty rectangle comes back unchanged, since padding it would make an area out of nothing.
  EXPECT_EQ(layer_bounds_with_effects(stroked, {0, 0, 0, 5}), (Rect{0, 0, 0, 5}));
  EXPECT_EQ(layer_render_bounds(stroked), (Rect{6, 6, 12, 12}));

  // A group unites its children's render bounds and adds only its own style's padding.
  Layer group = test::group_layer(3, test::tree(stroked, placed(test::pixel_layer(4), {30, 0, 2, 2})));
  group.layer_style() = stroke_style(1);  // pads 2
  // The children cover {6, 6, 12, 12} and {30, 0, 2, 2}, which unite to {6, 0, 26, 18}. The
  // group's own padding of 2 then gives {4, -2, 30, 22}.
  EXPECT_EQ(layer_render_bounds(group), (Rect{4, -2, 30, 22}));
  // A group without children has an empty rectangle, not a padded one.
  EXPECT_EQ(layer_render_bounds(test::group_layer(5)), (Rect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kestro
