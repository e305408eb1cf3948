// Layer tree queries: counts, searches, the default layer, clipping bases, signatures and
// the outer-most layers of a drag.
#include <algorithm>
#include <unordered_set>

#include "model/layer_flags.h"
#include "model/layer_tree.h"

namespace kestro {
namespace {

constexpr std::uint32_t kImagePixelsLock = 2;

bool is_group(const Layer& layer) { return layer.kind() == LayerKind::group; }

// Kind value 3 is treated like a pixel layer; no operation makes it.
bool is_pixel_kind(const Layer& layer) {
  return layer.kind() == LayerKind::pixel || static_cast<std::int32_t>(layer.kind()) == 3;
}

// The eligible slots need a layer that is visible and free of the pixel lock, counting its
// ancestors; the any slots are the fallback and ignore both conditions.
struct DefaultLayerSlots {
  std::optional<std::uint64_t> eligible_pixel;
  std::optional<std::uint64_t> eligible_adjustment;
  std::optional<std::uint64_t> any_pixel;
  std::optional<std::uint64_t> any_adjustment;
};

// Walks from the top of each list down, a parent before its children, and fills a slot only while
// it is empty, so each slot keeps the top-most match.
void fill_default_slots(const std::vector<Layer>& layers, bool inherited_visible,
                        std::uint32_t inherited_locks, DefaultLayerSlots& slots) {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    const Layer& layer = *it;
    // Visibility and locks accumulate on the way down: a hidden group makes its whole content
    // ineligible, and a lock bit set on a group holds for everything below it.
    const bool visible = inherited_visible && layer.visible();
    const std::uint32_t locks = inherited_locks | layer.lock_flags();
    const bool eligible = visible && (locks & kImagePixelsLock) == 0;
    // A group competes for the pixel slots only when layer_is_text holds for it.
    const bool pixel_like = is_group(layer) ? layer_is_text(layer)
                                            : is_pixel_kind(layer) || layer_is_text(layer);
    if (pixel_like) {
      if (eligible && !slots.eligible_pixel) slots.eligible_pixel = layer.id();
      if (!slots.any_pixel) slots.any_pixel = layer.id();
    } else if (layer.kind() == LayerKind::adjustment) {
      if (eligible && !slots.eligible_adjustment) slots.eligible_adjustment = layer.id();
      if (!slots.any_adjustment) slots.any_adjustment = layer.id();
    }
    // Hidden and locked groups are entered too, since their layers can still fill the any slots.
    if (is_group(layer)) fill_default_slots(layer.children(), visible, locks, slots);
  }
}

// On success `path` holds the ancestors from the root list down to the direct parent, without the
// layer itself. A branch that fails pops what it pushed, so a failed search leaves `path` as it
// was.
bool find_ancestors(const std::vector<Layer>& layers, std::uint64_t id,
                    std::vector<std::uint64_t>& path) {
  for (const Layer& layer : layers) {
    if (layer.id() == id) return true;
    path.push_back(layer.id());
    if (find_ancestors(layer.children(), id, path)) return true;
    path.pop_back();
  }
  return false;
}

// `found` takes every wanted id met, `outer` only those with no wanted ancestor.
void mark_drop_layers(const std::vector<Layer>& layers, const std::unordered_set<std::uint64_t>& wanted,
                      bool inside_wanted, std::unordered_set<std::uint64_t>& found,
                      std::unordered_set<std::uint64_t>& outer) {
  for (const Layer& layer : layers) {
    const bool is_wanted = wanted.count(layer.id()) != 0;
    if (is_wanted) {
      found.insert(layer.id());
      if (!inside_wanted) outer.insert(layer.id());
    }
    // The walk continues below a wanted layer so that nested wanted ids still count as found;
    // otherwise root_drop_layer_ids would take them for missing.
    mark_drop_layers(layer.children(), wanted, inside_wanted || is_wanted, found, outer);
  }
}

// Writes (id, parent id) pairs, parents before their children: layer 1 holding layer 2, under
// parent id 0, gives (1, 0), (2, 1). A reorder or a change of parent therefore changes the result.
void append_signature(const std::vector<Layer>& layers, std::uint64_t parent_id,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) {
  for (const Layer& layer : layers) {
    out.emplace_back(layer.id(), parent_id);
    append_signature(layer.children(), layer.id(), out);
  }
}

}  // namespace

// The layer itself is not counted.
std::size_t layer_descendant_count(const Layer& layer) {
  return layer_tree_count(layer.children());
}

void collect_layer_descendant_ids(const Layer& layer, std::vector<std::uint64_t>& out) {
  for (const Layer& child : layer.children()) {
    out.push_back(child.id());
    collect_layer_descendant_ids(child, out);
  }
}

std::size_t layer_tree_count(const std::vector<Layer>& layers) {
  std::size_t count = layers.size();
  for (const Layer& layer : layers) count += layer_tree_count(layer.children());
  return count;
}

// An eligible adjustment layer wins over a pixel layer that is hidden or locked. The result is
// nullopt only when all four slots stay empty.
std::optional<std::uint64_t> default_non_group_layer_id(const std::vector<Layer>& layers) {
  DefaultLayerSlots slots;
  fill_default_slots(layers, true, 0, slots);
  if (slots.eligible_pixel) return slots.eligible_pixel;
  if (slots.eligible_adjustment) return slots.eligible_adjustment;
  if (slots.any_pixel) return slots.any_pixel;
  return slots.any_adjustment;
}

void collect_layer_group_ids(const std::vector<Layer>& layers, std::set<std::uint64_t>& out) {
  for (const Layer& layer : layers) {
    if (is_group(layer)) out.insert(layer.id());
    collect_layer_group_ids(layer.children(), out);
  }
}

// Expanded groups are searched as well, and so are collapsed ones, so a collapsed group inside
// another is also reported.
void collect_initially_collapsed_layer_groups(const std::vector<Layer>& layers,
                                              std::set<std::uint64_t>& out) {
  for (const Layer& layer : layers) {
    if (is_group(layer) && !layer_group_expanded(layer)) out.insert(layer.id());
    collect_initially_collapsed_layer_groups(layer.children(), out);
  }
}

// Appends the nearest ancestor first: for layer 3 in group 2 in group 1, the path {1, 2} is added
// as 2, 1. A layer in the root list returns true and adds nothing; an unknown id returns false and
// leaves `out` alone.
bool collect_layer_ancestor_groups(const std::vector<Layer>& layers, std::uint64_t id,
                                   std::vector<std::uint64_t>& out) {
  std::vector<std::uint64_t> path;
  if (!find_ancestors(layers, id, path)) return false;
  out.insert(out.end(), path.rbegin(), path.rend());
  return true;
}

// Depth first, each layer before its children. The pointer refers into the tree's own vectors, so
// inserting into or erasing from them can invalidate it.
const Layer* find_layer_in_tree(const std::vector<Layer>& layers, std::uint64_t id) {
  for (const Layer& layer : layers) {
    if (layer.id() == id) return &layer;
    if (const Layer* found = find_layer_in_tree(layer.children(), id)) return found;
  }
  return nullptr;
}

// The search runs over the const child lists so that no revision changes; the result
// points into the caller's mutable tree.
Layer* find_layer_in_tree(std::vector<Layer>& layers, std::uint64_t id) {
  return const_cast<Layer*>(find_layer_in_tree(std::as_const(layers), id));
}

// The layer's own id does not count as a descendant, which is why move_layers_for_drop compares
// the dragged id with the target separately.
bool layer_contains_descendant(const Layer& layer, std::uint64_t id) {
  return find_layer_in_tree(layer.children(), id) != nullptr;
}

// Returns the list that directly holds the layer and its index there, which is what inserting or
// erasing beside it needs. Both go stale once that list changes.
std::optional<ConstLayerLocation> find_layer_location(const std::vector<Layer>& layers,
                                                      std::uint64_t id) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].id() == id) return ConstLayerLocation{&layers, i};
    if (auto inner = find_layer_location(layers[i].children(), id)) return inner;
  }
  return std::nullopt;
}

std::optional<LayerLocation> find_layer_location(std::vector<Layer>& layers, std::uint64_t id) {
  const auto found = find_layer_location(std::as_const(layers), id);
  if (!found) return std::nullopt;
  return LayerLocation{const_cast<std::vector<Layer>*>(found->list), found->index};
}

// Finds the base for the layer at `index` by stepping down its own list past clipped layers: in
// {pixel, clipped, clipped}, index 2 skips 1 and returns the layer at 0. Whether the layer at
// `index` is itself clipped is not looked at.
const Layer* effective_clip_base(const std::vector<Layer>& layers, std::size_t index) {
  if (index >= layers.size()) return nullptr;
  // The test compares before it decrements, so index 0 runs no iteration and the unsigned counter
  // never wraps inside the body.
  for (std::size_t i = index; i-- > 0;) {
    const Layer& below = layers[i];
    if (below.clipped()) continue;
    // The first unclipped layer settles the answer: if it cannot serve as a base, the result is
    // null and nothing lower is tried.
    return below.kind() == LayerKind::pixel || is_group(below) ? &below : nullptr;
  }
  return nullptr;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> layer_tree_signature(
    const std::vector<Layer>& layers, std::uint64_t parent_id) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  append_signature(layers, parent_id, out);
  return out;
}

// Drops ids nested in other dragged layers, as these move along with their ancestor: {5, 3, 5}
// with 3 inside 5 gives {5}.
std::vector<std::uint64_t> root_drop_layer_ids(const std::vector<Layer>& layers,
                                               const std::vector<std::uint64_t>& ids) {
  std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
  wanted.erase(0);
  std::unordered_set<std::uint64_t> found;
  std::unordered_set<std::uint64_t> outer;
  mark_drop_layers(layers, wanted, false, found, outer);
  // Both sides are sets, so repeats in the request do not matter. One id missing from the tree
  // rejects the whole drag, which move_layers_for_drop reports as false.
  if (found.size() != wanted.size()) return {};
  std::vector<std::uint64_t> result;
  for (std::uint64_t id : ids) {
    // The result keeps the order of the request, not of the tree, and a repeated id counts once.
    if (outer.count(id) != 0 && std::find(result.begin(), result.end(), id) == result.end()) {
      result.push_back(id);
    }
  }
  return result;
}

// Stops at the first stale mask. Masks without a positive feather are ignored, whatever canvas
// they carry.
bool subtree_feather_canvas_stale(const Layer& layer, Rect canvas) {
  const std::optional<LayerMask>& mask = layer.mask();
  if (mask && mask->feather > 0.0 && mask->feather_canvas != canvas) return true;
  return std::any_of(layer.children().begin(), layer.children().end(),
                     [canvas](const Layer& child) { return subtree_feather_canvas_stale(child, canvas); });
}

}  // namespace kestro
