// Merging a layer into the one below it.
#include "editor/merge_down_command.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "editor/display_rendering.h"
#include "editor/editor_failure.h"
#include "model/layer_locks.h"
#include "model/layer_tree.h"
#include "psd/adjustments/kept_adjustment_layers.h"

namespace kestro {
namespace {

bool mergeable(const Layer& layer) {
  return !layer.clipped() && layer.kind() != LayerKind::group && !psd::adjustment_layer(layer) &&
         layer.blend_mode() == BlendMode::normal;
}

}  // namespace

void merge_down_command(State& state, Layer& layer, const json&) {
  Document& document = state.document;
  const std::optional<LayerLocation> location = find_layer_location(document.layers(), layer.id());
  if (!location || location->index == 0) fail("下方没有图层。");
  std::vector<Layer>& list = *location->list;
  const Layer& upper = list[location->index];
  const Layer& lower = list[location->index - 1];
  // A lower layer whose pixels are locked must not have them replaced either.
  if (layer_is_effectively_locked(document.layers(), lower.id()) ||
      layer_effectively_locks_image_pixels(document.layers(), lower.id())) {
    fail("下方图层已锁定，不能合并。");
  }
  if (!mergeable(lower) || !mergeable(upper)) {
    fail("当前合并仅支持两个普通混合、非剪贴的非分组图层。");
  }

  // The two layers alone on the canvas, blended as the document blends, with the stores
  // their styles and smart objects draw from.
  Document pair(document.width(), document.height(), PixelFormat::rgba8());
  pair.color_state().blend_space = document.color_state().blend_space;
  pair.metadata().patterns = document.metadata().patterns;
  pair.metadata().smart_objects = document.metadata().smart_objects;
  pair.metadata().smart_filter_effects = document.metadata().smart_filter_effects;
  pair.add_layer(lower);
  pair.add_layer(upper);
  PixelBuffer merged = flatten_rgba8(pair);
  // Where the upper layer changes nothing of a canvas-sized lower layer, the merged rows are
  // the lower layer's: those bands stay shared with the pixels the history keeps.
  if (lower.bounds() == Rect::from_size(document.width(), document.height())) {
    merged.share_equal_bands(lower.pixels());
  }

  const std::uint64_t id = lower.id();
  list[location->index - 1] = Layer(id, lower.name(), std::move(merged));
  list.erase(list.begin() + std::ptrdiff_t(location->index));
  document.set_active_layer(id);
}

}  // namespace kestro
