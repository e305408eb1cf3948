// Layer tree mutations: taking a layer out, drag-and-drop moves and ungrouping.
#include <algorithm>
#include <iterator>

#include "model/layer_tree.h"

namespace kestro {
namespace {

// Inserts `run` (given top-most first) at min(index, size) so that, bottom to top, the
// last given layer comes first and the first given layer ends on top.
void insert_layers_bottom_to_top(std::vector<Layer>& list, std::size_t index,
                                 std::vector<Layer>& run) {
  // An empty run leaves the list untouched.
  if (run.empty()) return;
  const std::size_t at = std::min(index, list.size());
  // Index 0 is the bottom of a list, so the run goes in through reverse iterators: run {A, B} with
  // A on top, inserted at 1 into {X, Y}, gives {X, B, A, Y}.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(run.rbegin()),
              std::make_move_iterator(run.rend()));
  run.clear();
}

}  // namespace

// Each level is searched in full before any child list. Erasing shifts the later siblings down by
// one, so indexes and pointers into that list taken earlier no longer hold.
std::optional<Layer> take_layer_from_tree(std::vector<Layer>& layers, std::uint64_t id) {
  for (auto it = layers.begin(); it != layers.end(); ++it) {
    if (it->id() == id) {
      Layer taken = std::move(*it);
      layers.erase(it);
      return taken;
    }
  }
  for (Layer& layer : layers) {
    if (auto taken = take_layer_from_tree(layer.children(), id)) return taken;
  }
  return std::nullopt;
}

// Every check comes before the first removal, so a false return leaves the tree as it was.
bool move_layers_for_drop(std::vector<Layer>& layers, const LayerDropRequest& request) {
  const std::vector<std::uint64_t> ids = root_drop_layer_ids(layers, request.layer_ids);
  if (ids.empty()) return false;
  if (request.target_id) {
    const std::uint64_t target = *request.target_id;
    if (find_layer_in_tree(std::as_const(layers), target) == nullptr) return false;
    for (std::uint64_t id : ids) {
      const Layer* dragged = find_layer_in_tree(std::as_const(layers), id);
      // A target inside a dragged layer would leave the tree with it, and the location lookup
      // after the removals would find nothing to dereference.
      if (id == target || (dragged && layer_contains_descendant(*dragged, target))) return false;
    }
  }

  std::vector<Layer> run;
  run.reserve(ids.size());
  for (std::uint64_t id : ids) {
    if (auto taken = take_layer_from_tree(layers, id)) run.push_back(std::move(*taken));
  }

  if (!request.target_id) {
    insert_layers_bottom_to_top(layers, 0, run);
    return true;
  }
  // Looked up only now because the removals shift indexes: a target at 3 with a dragged sibling at
  // 1 now sits at 2.
  const auto location = find_layer_location(layers, *request.target_id);
  std::vector<Layer>& list = *location->list;
  Layer& target = list[location->index];
  if (request.placement == LayerDropPlacement::into && target.kind() == LayerKind::group) {
    std::vector<Layer>& children = target.children();
    insert_layers_bottom_to_top(children, children.size(), run);
  } else if (request.placement == LayerDropPlacement::below) {
    // Inserting at the target's own index pushes it up, so the run ends directly beneath it.
    insert_layers_bottom_to_top(list, location->index, run);
  } else {
    // Also reached for a drop into a layer that is not a group, which then lands just above it.
    insert_layers_bottom_to_top(list, location->index + 1, run);
  }
  return true;
}

std::optional<std::vector<std::uint64_t>> ungroup_layer(std::vector<Layer>& layers,
                                                        std::uint64_t id) {
  const auto location = find_layer_location(layers, id);
  if (!location) return std::nullopt;
  std::vector<Layer>& list = *location->list;
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(location->index);
  if (at->kind() != LayerKind::group) return std::nullopt;
  // The children are moved out first, since erasing the group destroys its child list.
  std::vector<Layer> children = std::move(at->children());
  std::vector<std::uint64_t> moved;
  moved.reserve(children.size());
  // Ids are read before the layers are moved from, and go top-most first: children {1, 2, 3} give
  // {3, 2, 1}. An empty group gives an empty vector, not nullopt.
  for (auto it = children.rbegin(); it != children.rend(); ++it) moved.push_back(it->id());
  const auto erased = list.erase(at);
  list.insert(erased, std::make_move_iterator(children.begin()),
              std::make_move_iterator(children.end()));
  return moved;
}

}  // namespace kestro
