// Tests of taking layers out of a tree, drag-and-drop moves and ungrouping.
#include <gtest/gtest.h>

#include "model/layer_tree.h"
#include "model/layer_builders.h"

namespace kestro {
namespace {

using test::group_layer;
using test::pixel_layer;
using test::tree;
using test::tree_text;

// 1, 2[3, 4[5, 6]], 7 (bottom to top).
std::vector<Layer> nested() {
  // Layers 5 and 6 sit two groups deep, so the tests reach both a nested list and a list inside a
  // nested list.
  return tree(pixel_layer(1),
              group_layer(2, tree(pixel_layer(3), group_layer(4, tree(pixel_layer(5), pixel_layer(6))))),
              pixel_layer(7));
}

// Taking a layer returns it whole, with its content revision unchanged, and a group comes out with
// its children. An id that is not in the tree gives an empty result and leaves the structure
// alone.
TEST(LayerTreeMoves, TakeLayerFromAnywhereInTheTree) {
  std::vector<Layer> layers = nested();
  const std::uint64_t pixel_before = layers[0].content_revision();
  const std::uint64_t group_before = layers[1].content_revision();
  const std::uint64_t taken_before = layers[1].children()[1].children()[0].content_revision();

  const std::optional<Layer> taken = take_layer_from_tree(layers, 5);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->id(), 5u);
  EXPECT_EQ(taken->content_revision(), taken_before);
  EXPECT_EQ(tree_text(layers), "1 2[3 4[6]] 7");
  // The layers whose child lists were searched are marked changed.
  EXPECT_GT(layers[0].content_revision(), pixel_before);
  EXPECT_GT(layers[1].content_revision(), group_before);

  EXPECT_FALSE(take_layer_from_tree(layers, 99));
  EXPECT_EQ(tree_text(layers), "1 2[3 4[6]] 7");
  const std::optional<Layer> group = take_layer_from_tree(layers, 2);
  EXPECT_EQ(tree_text(group->children()), "3 4[6]");
  EXPECT_EQ(tree_text(layers), "1 7");
}

TEST(LayerTreeMoves, MoveLayersForDrop) {
  using P = LayerDropPlacement;
  const struct {
    const char* name;
    std::vector<std::uint64_t> dragged;  // top-most first
    std::optional<std::uint64_t> target;
    LayerDropPlacement placement;
    // When this is false the request is refused as a whole, and the tree must read as before. One
    // absent id is enough: in {1, 99} layer 1 stays put too.
    bool moved;
    // Written bottom to top, the reverse of the dragged list: {1, 7} dropped below 3 gives 7 1 3,
    // with 1 still above 7. For {5, 4}, layer 5 lies inside 4 and travels with it, so it is not
    // placed a second time. Null means no change.
    const char* after;
  } cases[] = {
      {"below a root target", {1, 7}, 3, P::below, true, "2[7 1 3 4[5 6]]"},
      {"above a root target", {1, 7}, 3, P::above, true, "2[3 7 1 4[5 6]]"},
      {"into a group goes on top", {1}, 4, P::into, true, "2[3 4[5 6 1]] 7"},
      {"into a non-group acts as above", {7}, 5, P::into, true, "1 2[3 4[5 7 6]]"},
      {"unknown placement acts as above", {1}, 7, static_cast<P>(9), true, "2[3 4[5 6]] 7 1"},
      {"no target: to the very bottom", {6, 3}, std::nullopt, P::above, true, "3 6 1 2[4[5]] 7"},
      {"child of a dragged group moves with it", {5, 4}, 1, P::below, true, "4[5 6] 1 2[3] 7"},
      {"group onto its own descendant", {2}, 5, P::above, false, nullptr},
      {"target is dragged", {1, 7}, 7, P::below, false, nullptr},
      {"absent target", {1}, 99, P::above, false, nullptr},
      {"absent dragged layer", {1, 99}, 7, P::above, false, nullptr},
      {"nothing dragged", {0}, 7, P::above, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Layer> layers = nested();
    const LayerDropRequest request{c.dragged, c.target, c.placement};
    EXPECT_EQ(move_layers_for_drop(layers, request), c.moved);
    EXPECT_EQ(tree_text(layers), c.after ? c.after : "1 2[3 4[5 6]] 7");
  }
}

TEST(LayerTreeMoves, DropsKeepTheMovedLayersRevisions) {
  std::vector<Layer> layers = nested();
  const std::uint64_t moved = layers[2].content_revision();
  const std::uint64_t target_group = layers[1].children()[1].content_revision();
  ASSERT_TRUE(move_layers_for_drop(layers, {{7}, 4, LayerDropPlacement::into}));
  // The const reference makes group.children() below the read-only accessor, so the checks do not
  // advance the revision they compare. The moved layer keeps its content revision, while the group
  // that receives it gets a newer one.
  const Layer& group = layers[1].children()[1];
  EXPECT_EQ(group.children().back().content_revision(), moved);
  EXPECT_GT(group.content_revision(), target_group);
}

TEST(LayerTreeMoves, UngroupPutsTheChildrenInPlaceOfTheGroup) {
  std::vector<Layer> layers = tree(pixel_layer(1), pixel_layer(2),
                                   group_layer(3, tree(pixel_layer(8), pixel_layer(9))), pixel_layer(4));
  const std::uint64_t child = layers[2].children()[0].content_revision();
  const auto moved = ungroup_layer(layers, 3);
  ASSERT_TRUE(moved);
  // The returned ids run from the top down, as in a drop request, while the tree text runs from
  // the bottom up: 9, 8 here is "8 9" there.
  EXPECT_EQ(*moved, (std::vector<std::uint64_t>{9, 8}));
  EXPECT_EQ(tree_text(layers), "1 2 8 9 4");
  EXPECT_EQ(layers[2].content_revision(), child);

  // Layer 8 is now a plain pixel layer at the root. Only a group can be ungrouped, so this gives
  // an empty result, as an absent id does.
  EXPECT_FALSE(ungroup_layer(layers, 8));
  EXPECT_FALSE(ungroup_layer(layers, 99));

  std::vector<Layer> deep = nested();
  // Children go into the list that held their group: 5 and 6 land inside 2, above 3, and reach the
  // root only when 2 is ungrouped as well.
  EXPECT_EQ(*ungroup_layer(deep, 4), (std::vector<std::uint64_t>{6, 5}));
  EXPECT_EQ(tree_text(deep), "1 2[3 5 6] 7");
  EXPECT_TRUE(ungroup_layer(deep, 2));
  EXPECT_EQ(tree_text(deep), "1 3 5 6 7");
}

}  // namespace
}  // namespace kestro
