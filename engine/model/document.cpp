// Documents: construction, the layer tree held at the root and the canvas size.
#include "model/document.h"

#include <stdexcept>
#include <utility>

#include "model/detail/placed_uuids.h"
#include "model/mask_feather_canvas.h"

namespace kestro {
namespace {

// Zero is accepted on either axis, so an empty canvas is a valid document; only negative sizes are
// refused.
void check_dimensions(int width, int height) {
  if (width < 0 || height < 0) {
    throw std::invalid_argument("Document dimensions cannot be negative");
  }
}

}  // namespace

Document::Document(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  // Runs after the members are initialised, but a throw here abandons the construction, so no
  // document with a negative size ever exists.
  check_dimensions(width, height);
  color_state_.model = format.model;
  color_state_.depth = format.depth;
}

std::uint64_t Document::allocate_layer_id() {
  // 0 is reserved: after the counter wraps round it starts again at 1.
  const std::uint64_t id = next_layer_id_ == 0 ? 1 : next_layer_id_;
  next_layer_id_ = id + 1;
  return id;
}

Layer& Document::add_pixel_layer(std::string name, PixelBuffer pixels) {
  // Tested before an id is drawn, so a refused call leaves the counter and the layer list as they
  // were.
  if (pixels.width() != width_ || pixels.height() != height_) {
    throw std::invalid_argument("Initial pixel layer must match document dimensions");
  }
  const std::uint64_t id = allocate_layer_id();
  layers_.emplace_back(id, std::move(name), std::move(pixels));
  active_layer_id_ = id;
  // The reference points into the root vector: adding or removing root layers later can leave it
  // dangling.
  return layers_.back();
}

Layer& Document::add_layer(Layer layer) {
  // Read before the layer is moved from below. With the counter at 3, adding id 7 moves it to 8,
  // while adding id 2 leaves it at 3.
  const std::uint64_t id = layer.id();
  if (id == 0) throw std::invalid_argument("Layer id 0 is reserved");
  // For the largest id the sum wraps to 0 and the counter stays.
  if (id + 1 > next_layer_id_) next_layer_id_ = id + 1;
  layers_.push_back(std::move(layer));
  Layer& stored = layers_.back();
  sync_layer_mask_feather_canvas(stored, Rect::from_size(width_, height_));
  active_layer_id_ = id;
  return stored;
}

Layer* Document::find_layer(std::uint64_t id) { return find_layer_recursive(layers_, id); }

const Layer* Document::find_layer(std::uint64_t id) const {
  return find_layer_recursive(layers_, id);
}

Layer& Document::set_active_layer(std::uint64_t id) {
  Layer* layer = find_layer(id);
  if (layer == nullptr) {
    throw std::invalid_argument("Cannot activate a layer that does not exist");
  }
  active_layer_id_ = id;
  return *layer;
}

bool Document::remove_layer(std::uint64_t id) {
  std::vector<std::string> placed;
  // Collected before the erase, since the subtree and its placed ids are gone afterwards.
  if (const Layer* doomed = find_layer(id)) collect_placed_uuids(*doomed, placed);
  if (!remove_layer_recursive(layers_, id)) return false;
  // The second test catches an active layer inside the removed subtree: removing group 5 while its
  // child 8 is active leaves 8 unfindable. An emptied tree ends with no active layer.
  if (active_layer_id_ && (*active_layer_id_ == id || find_layer(*active_layer_id_) == nullptr)) {
    active_layer_id_ = last_layer_id(layers_);
  }
  // A smart-filter record goes with the last layer of its placed instance.
  for (const std::string& uuid : placed) {
    if (!layer_tree_has_placed_uuid(layers_, uuid)) metadata_.smart_filter_effects.remove(uuid);
  }
  return true;
}

Layer* Document::find_layer_recursive(std::vector<Layer>& list, std::uint64_t id) {
  // as_const selects the const overload, where a plain call would recurse into itself. It also
  // reads child lists through the const accessor, so a lookup does not mark layers changed. The
  // cast is sound because the list came in mutable.
  return const_cast<Layer*>(find_layer_recursive(std::as_const(list), id));
}

const Layer* Document::find_layer_recursive(const std::vector<Layer>& list, std::uint64_t id) {
  for (const Layer& layer : list) {
    if (layer.id() == id) return &layer;
    if (const Layer* found = find_layer_recursive(layer.children(), id)) return found;
  }
  return nullptr;
}

bool Document::remove_layer_recursive(std::vector<Layer>& list, std::uint64_t id) {
  // This whole level is tested before any descent, so a match here leaves the siblings' revisions
  // alone.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id() == id) {
      list.erase(it);
      return true;
    }
  }
  for (Layer& layer : list) {
    // The mutable child list marks every searched layer changed, and with it the parent
    // group of the removed layer.
    if (remove_layer_recursive(layer.children(), id)) return true;
  }
  return false;
}

std::optional<std::uint64_t> Document::last_layer_id(const std::vector<Layer>& list) {
  if (list.empty()) return std::nullopt;
  const Layer& top = list.back();
  // For a root of layer 1 below group 2 holding 3 and 4, the result is 4; were group 2 empty, it
  // would be 2.
  if (!top.children().empty()) {
    if (std::optional<std::uint64_t> inner = last_layer_id(top.children())) return inner;
  }
  return top.id();
}

void Document::resize_canvas(int width, int height) {
  check_dimensions(width, height);
  width_ = width;
  height_ = height;
  for (Layer& layer : layers_) {
    sync_layer_mask_feather_canvas(layer, Rect::from_size(width, height));
  }
}

}  // namespace kestro
