// Queries and rearrangements of a layer tree (a root list of layers, each list bottom to
// top): counts, searches, the default layer, clipping bases, drag-and-drop moves and
// ungrouping. Missing ids never raise: searches return null or nothing, moves false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Where a layer sits: the list holding it and its index there.
struct LayerLocation {
  std::vector<Layer>* list = nullptr;
  std::size_t index = 0;
};

struct ConstLayerLocation {
  const std::vector<Layer>* list = nullptr;
  std::size_t index = 0;
};

// Any value other than `into` and `below` acts as `above`.
enum class LayerDropPlacement : std::int32_t { into = 0, above = 1, below = 2 };

struct LayerDropRequest {
  std::vector<std::uint64_t> layer_ids;  // the dragged layers, top-most first
  std::optional<std::uint64_t> target_id;  // empty: below every layer
  LayerDropPlacement placement = LayerDropPlacement::above;
};

// Queries (no revision changes)
// =============================

std::size_t layer_descendant_count(const Layer& layer);
// Appends descendant ids in pre-order.
void collect_layer_descendant_ids(const Layer& layer, std::vector<std::uint64_t>& out);
std::size_t layer_tree_count(const std::vector<Layer>& layers);
// The layer to make active after opening a document: the top-most effectively visible
// pixel-like layer without an image-pixels lock on it or an enclosing group, else such an
// adjustment layer, else any pixel-like layer, else any adjustment layer.
std::optional<std::uint64_t> default_non_group_layer_id(const std::vector<Layer>& layers);
void collect_layer_group_ids(const std::vector<Layer>& layers, std::set<std::uint64_t>& out);
void collect_initially_collapsed_layer_groups(const std::vector<Layer>& layers,
                                              std::set<std::uint64_t>& out);
// Appends the enclosing groups' ids, nearest first; false (nothing appended) when absent.
bool collect_layer_ancestor_groups(const std::vector<Layer>& layers, std::uint64_t id,
                                   std::vector<std::uint64_t>& out);
// Pre-order: a layer, then its subtree, then its next sibling.
const Layer* find_layer_in_tree(const std::vector<Layer>& layers, std::uint64_t id);
Layer* find_layer_in_tree(std::vector<Layer>& layers, std::uint64_t id);
// True when a descendant (not the layer itself) has the id.
bool layer_contains_descendant(const Layer& layer, std::uint64_t id);
std::optional<ConstLayerLocation> find_layer_location(const std::vector<Layer>& layers,
                                                      std::uint64_t id);
std::optional<LayerLocation> find_layer_location(std::vector<Layer>& layers, std::uint64_t id);
// The base of the clipping run that the layer at `index` belongs to, or null when there
// is none or it is an adjustment layer.
const Layer* effective_clip_base(const std::vector<Layer>& layers, std::size_t index);
// One (id, parent id) pair per layer in pre-order; layers of `layers` get `parent_id`.
std::vector<std::pair<std::uint64_t, std::uint64_t>> layer_tree_signature(
    const std::vector<Layer>& layers, std::uint64_t parent_id);
// The outer-most of the given layers in request order, without repeats and without 0;
// empty when any other id is absent.
std::vector<std::uint64_t> root_drop_layer_ids(const std::vector<Layer>& layers,
                                               const std::vector<std::uint64_t>& ids);
// True when the layer or a descendant has a raster mask with a feather above 0 whose
// feather canvas differs from `canvas`.
bool subtree_feather_canvas_stale(const Layer& layer, Rect canvas);

// Mutations
// =========

// Takes the layer with its subtree out of the tree. Every layer whose child list is
// searched has its render and content revisions advanced.
std::optional<Layer> take_layer_from_tree(std::vector<Layer>& layers, std::uint64_t id);
// Moves the dragged layers as one run next to or into the target: the first requested
// layer ends top-most in the run. False, with the tree unchanged, when nothing is dragged,
// the target is absent, dragged or inside a dragged layer.
bool move_layers_for_drop(std::vector<Layer>& layers, const LayerDropRequest& request);
// Replaces the group with its children at the group's index; returns the children's ids,
// top-most first. Empty, nothing changed, when the id is absent or not a group.
std::optional<std::vector<std::uint64_t>> ungroup_layer(std::vector<Layer>& layers,
                                                        std::uint64_t id);

}  // namespace kestro
