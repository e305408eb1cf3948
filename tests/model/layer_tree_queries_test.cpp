// Tests of layer tree queries on small trees with nested groups.
#include <gtest/gtest.h>

#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/layer_tree.h"
#include "model/layer_builders.h"

namespace kestro {
namespace {

using test::adjustment_layer;
using test::group_layer;
using test::pixel_layer;
using test::tree;

// 1, 2[3, 4[5, 6]], 7 (bottom to top).
std::vector<Layer> nested_tree() {
  return tree(pixel_layer(1),
              group_layer(2, tree(pixel_layer(3), group_layer(4, tree(pixel_layer(5), pixel_layer(6))))),
              pixel_layer(7));
}

TEST(LayerTreeQueries, CountsIdsAndSignature) {
  const std::vector<Layer> layers = nested_tree();
  EXPECT_EQ(layer_tree_count(layers), 7u);
  // The group itself is not counted: 3, 4, 5 and 6 make four.
  EXPECT_EQ(layer_descendant_count(layers[1]), 4u);
  std::vector<std::uint64_t> ids;
  collect_layer_descendant_ids(layers[1], ids);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 4, 5, 6}));

  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  // Each pair is a layer's id and the id of the group that holds it, with the 0 passed in standing
  // for the root. A group comes before its children, so 4 precedes 5 and 6.
  EXPECT_EQ(layer_tree_signature(layers, 0),
            (std::vector<Pair>{{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 4}, {6, 4}, {7, 0}}));
  std::set<std::uint64_t> groups;
  collect_layer_group_ids(layers, groups);
  EXPECT_EQ(groups, (std::set<std::uint64_t>{2, 4}));
}

TEST(LayerTreeQueries, SearchesAndAncestors) {
  std::vector<Layer> layers = nested_tree();
  // Ancestors run from the nearest group outwards, so 6 gives 4 and then 2. The index counts
  // within the layer's own list: 6 is at 1 because only 5 lies below it there.
  const struct {
    std::uint64_t id;
    bool found;
    std::vector<std::uint64_t> ancestors;
    std::size_t index;
  } cases[] = {{1, true, {}, 0}, {6, true, {4, 2}, 1}, {4, true, {2}, 1}, {9, false, {}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The search appends to the list without clearing it. The 99 stands in front to show this, and
    // once it is erased only the entries added by the call remain, none for an absent id.
    std::vector<std::uint64_t> ancestors{99};
    EXPECT_EQ(collect_layer_ancestor_groups(layers, c.id, ancestors), c.found);
    ancestors.erase(ancestors.begin());
    EXPECT_EQ(ancestors, c.ancestors);
    const Layer* found = find_layer_in_tree(std::as_const(layers), c.id);
    EXPECT_EQ(found != nullptr, c.found);
    const auto location = find_layer_location(layers, c.id);
    // An assertion is needed here, since the lines below dereference the location and must not run
    // when it is empty.
    ASSERT_EQ(location.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(location->index, c.index);
      // The location leads to the layer inside the tree and not to a copy, so both searches must
      // give the same address.
      EXPECT_EQ(&(*location->list)[location->index], found);
    }
  }
  EXPECT_TRUE(layer_contains_descendant(layers[1], 6));
  EXPECT_FALSE(layer_contains_descendant(layers[1], 2));
  EXPECT_FALSE(layer_contains_descendant(layers[1], 7));
}

// The tree is not const here, and the mutable children() would advance a group's revisions. Both
// searches go through group 2 to reach layer 6, so they must descend without that accessor.
TEST(LayerTreeQueries, SearchesChangeNoRevision) {
  std::vector<Layer> layers = nested_tree();
  const std::uint64_t group = layers[1].render_revision();
  find_layer_in_tree(layers, 6);
  find_layer_location(layers, 6);
  EXPECT_EQ(layers[1].render_revision(), group);
}

// [pixel A 1 (hidden), adjustment B 2, group G 3 {pixel C 4 (image pixels locked), pixel D 5}]
std::vector<Layer> default_layer_tree(bool group_hidden, bool d_hidden) {
  Layer a = pixel_layer(1);
  a.set_visible(false);
  Layer c = pixel_layer(4);
  // The lock makes layer 4 unfit as a default, though it is visible, leaving layer 5 as the only
  // fit pixel layer in the tree.
  set_layer_locks_image_pixels(c, true);
  Layer d = pixel_layer(5);
  d.set_visible(!d_hidden);
  Layer g = group_layer(3, tree(std::move(c), std::move(d)));
  g.set_visible(!group_hidden);
  return tree(std::move(a), adjustment_layer(2), std::move(g));
}

// The choice falls back in steps. Visible, unlocked pixel layers come first, from the top: 5. With
// the group hidden, 4 and 5 are hidden too and 1 is hidden itself, so adjustment 2 is taken. If
// nothing is eligible, a pixel layer is accepted even when locked, as 10 is, and at last a hidden
// adjustment such as 3. Plain groups are not chosen.
TEST(LayerTreeQueries, DefaultLayerPrefersEligiblePixelLayersFromTheTop) {
  Layer text_group = group_layer(8);
  text_group.metadata()["kestro.text"] = "";
  Layer locked_group = group_layer(9, tree(pixel_layer(10)));
  // Only the group is locked; layer 10 has no lock of its own and takes the group's.
  set_layer_locks_image_pixels(locked_group, true);
  const struct {
    const char* name;
    std::vector<Layer> layers;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"top eligible pixel layer", default_layer_tree(false, false), 5},
      {"hidden group: eligible adjustment", default_layer_tree(true, false), 2},
      {"groups only", tree(group_layer(1, tree(group_layer(2)))), std::nullopt},
      {"nothing", {}, std::nullopt},
      {"text group counts as pixel", tree(pixel_layer(7), text_group), 8},
      {"inherited lock: any pixel layer", tree(locked_group), 10},
      {"hidden adjustment only", [] {
         Layer a = adjustment_layer(3);
         a.set_visible(false);
         return tree(std::move(a));
       }(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_non_group_layer_id(c.layers), c.expected);
  }
}

TEST(LayerTreeQueries, EffectiveClipBase) {
  // Takes the layer by value and returns the changed copy, so it can wrap a builder call inside
  // the table.
  auto clipped = [](Layer layer) {
    layer.set_clipped(true);
    return layer;
  };
  // The search starts just below the index and steps down over clipped layers to the first
  // unclipped one: from index 2, over 2, to 1. The layer at the index need not be clipped itself.
  // There is no base if that unclipped layer is an adjustment, if none is left below, or if the
  // index is 0 or past the end.
  const struct {
    const char* name;
    std::vector<Layer> layers;
    std::size_t index;
    std::optional<std::uint64_t> base;
  } cases[] = {
      {"index 0", tree(pixel_layer(1)), 0, std::nullopt},
      {"past the end", tree(pixel_layer(1)), 3, std::nullopt},
      {"run on adjustment", tree(adjustment_layer(1), clipped(pixel_layer(2)), clipped(pixel_layer(3))), 2, std::nullopt},
      {"pixel base", tree(pixel_layer(1), clipped(pixel_layer(2))), 1, 1},
      {"run of clipped layers", tree(pixel_layer(1), clipped(pixel_layer(2)), clipped(pixel_layer(3))), 2, 1},
      {"group base", tree(group_layer(1), pixel_layer(2)), 1, 1},
      {"a clipped group belongs to the run", tree(pixel_layer(1), clipped(group_layer(2)), pixel_layer(3)), 2, 1},
      {"a clipped group is no base", tree(clipped(group_layer(1)), pixel_layer(2)), 1, std::nullopt},
      {"only clipped below", tree(clipped(pixel_layer(1)), pixel_layer(2)), 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Layer* base = effective_clip_base(c.layers, c.index);
    EXPECT_EQ(base ? std::optional<std::uint64_t>(base->id()) : std::nullopt, c.base);
  }
}

TEST(LayerTreeQueries, RootDropLayerIds) {
  // 1, 2[3], 4
  const std::vector<Layer> layers = tree(pixel_layer(1), group_layer(2, tree(pixel_layer(3))), pixel_layer(4));
  const struct {
    // Repeats, 0 and absent ids are dropped, and so is a layer whose group is also requested: {3,
    // 2, 3} leaves 2. Without its group 3 stays, nested or not, and the rest keep the order of the
    // request.
    std::vector<std::uint64_t> request;
    std::vector<std::uint64_t> expected;
  } cases[] = {
      {{3, 2, 3}, {2}}, {{9}, {}}, {{0, 1}, {1}}, {{4, 1, 4}, {4, 1}}, {{3, 4}, {3, 4}}, {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.request));
    EXPECT_EQ(root_drop_layer_ids(layers, c.request), c.expected);
  }
}

TEST(LayerTreeQueries, CollapsedGroupsAndStaleFeatherCanvases) {
  Layer inner = group_layer(3);
  set_layer_group_expanded(inner, false);
  Layer child = pixel_layer(4);
  LayerMask mask;
  mask.bounds = {0, 0, 1, 1};
  mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
  mask.feather = 1.0;
  mask.feather_canvas = {0, 0, 10, 10};
  child.set_mask(mask);
  // The feathered mask belongs to a child, so the staleness checks below must search the subtree
  // and not just the group passed in.
  const Layer outer = group_layer(2, tree(std::move(inner), std::move(child)));

  std::set<std::uint64_t> collapsed;
  collect_initially_collapsed_layer_groups(tree(outer), collapsed);
  EXPECT_EQ(collapsed, (std::set<std::uint64_t>{3}));

  EXPECT_FALSE(subtree_feather_canvas_stale(outer, {0, 0, 10, 10}));
  // A canvas is stale on any difference from the document's, be it one row of height or, in the
  // next check, an origin moved by one.
  EXPECT_TRUE(subtree_feather_canvas_stale(outer, {0, 0, 10, 11}));
  EXPECT_TRUE(subtree_feather_canvas_stale(outer, {1, 0, 10, 10}));
}

}  // namespace
}  // namespace kestro
