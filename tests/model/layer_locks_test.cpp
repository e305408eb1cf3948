// Tests of layer lock bits and the locks inherited from enclosing groups.
#include "model/layer_locks.h"

#include <gtest/gtest.h>

#include "model/layer_builders.h"

namespace kestro {
namespace {

using test::group_layer;
using test::pixel_layer;
using test::tree;

// Checks the three lock bits a layer carries, transparent pixels 1, image pixels 2 and position 4,
// and how they combine down a tree. A layer's effective locks are its own bits or-ed with those of
// each group around it, while its ancestor locks leave its own out. The tree queries take the root
// list and a layer id.
TEST(LayerLocks, OwnBits) {
  Layer layer = pixel_layer(1);
  // Bits above the three known ones are dropped, so 0xFF is kept as 7.
  set_layer_lock_flags(layer, 0xFF);
  EXPECT_EQ(layer_lock_flags(layer), 7u);
  EXPECT_TRUE(layer_is_locked(layer));

  // 5 is transparent pixels plus position. Adding image pixels (2) gives 7, and taking position
  // (4) away leaves 3, so the single-bit setters leave the other bits alone.
  set_layer_lock_flags(layer, 5);
  set_layer_locks_image_pixels(layer, true);
  EXPECT_EQ(layer_lock_flags(layer), 7u);
  set_layer_locks_position(layer, false);
  EXPECT_EQ(layer_lock_flags(layer), 3u);
  EXPECT_TRUE(layer_locks_transparent_pixels(layer));
  EXPECT_TRUE(layer_locks_image_pixels(layer));
  EXPECT_FALSE(layer_locks_position(layer));
  // All three bits are needed here, and 3 lacks position.
  EXPECT_FALSE(layer_locks_all(layer));
  set_layer_locked(layer, false);
  EXPECT_EQ(layer_lock_flags(layer), 0u);
  set_layer_locks_all(layer, true);
  EXPECT_EQ(layer_lock_flags(layer), 7u);

  const std::uint64_t revision = layer.content_revision();
  set_layer_locks_all(layer, true);  // the same value still counts as a change
  EXPECT_GT(layer.content_revision(), revision);
}

TEST(LayerLocks, EffectiveLocksIncludeEveryEnclosingGroup) {
  // outer 1 (transparent pixels) { inner 2 (image pixels + position) { 3 } , 4 }, 5
  Layer inner = group_layer(2, tree(pixel_layer(3)));
  // The bits are set before the group is moved into its parent, because afterwards this variable
  // no longer holds it.
  set_layer_lock_flags(inner, kLockImagePixels | kLockPosition);
  Layer outer = group_layer(1, tree(std::move(inner), pixel_layer(4)));
  set_layer_locks_transparent_pixels(outer, true);
  Layer position_group = group_layer(6, tree(pixel_layer(7)));
  set_layer_locks_position(position_group, true);
  const std::vector<Layer> layers = tree(std::move(outer), pixel_layer(5), std::move(position_group));

  // Layer 3 has no bits of its own but gets 6 from group 2 and 1 from group 1, making 7. Group 2
  // adds its own 6 to an inherited 1. Id 99 is not in the tree and gives 0 for both.
  const struct {
    std::uint64_t id;
    std::uint32_t effective, ancestors;
  } cases[] = {{3, 7, 7}, {2, 7, 1}, {4, 1, 1}, {1, 1, 0}, {5, 0, 0}, {7, 4, 4}, {99, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(layer_effective_lock_flags(layers, c.id), c.effective);
    EXPECT_EQ(layer_ancestor_lock_flags(layers, c.id), c.ancestors);
    // Effectively locked means all three bits, whereas a locked ancestor needs just one: layer 7
    // inherits only 4, so it has a locked ancestor without being effectively locked.
    EXPECT_EQ(layer_is_effectively_locked(layers, c.id), c.effective == 7);
    EXPECT_EQ(layer_has_locked_ancestor(layers, c.id), c.ancestors != 0);
    EXPECT_EQ(layer_effectively_locks_transparent_pixels(layers, c.id), (c.effective & 1) != 0);
    EXPECT_EQ(layer_effectively_locks_image_pixels(layers, c.id), (c.effective & 2) != 0);
    EXPECT_EQ(layer_effectively_locks_position(layers, c.id), (c.effective & 4) != 0);
  }
}

}  // namespace
}  // namespace kestro
