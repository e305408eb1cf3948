// Moving a layer with its subtree and its position-bearing metadata.
#include "editor/layer_translation.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "editor/editor_failure.h"
#include "model/layer_locks.h"
#include "model/moved_layer_metadata.h"

namespace kestro {
namespace {

std::int32_t moved(std::int32_t position, int delta, const char* key) {
  // Repeated moves of nested groups can carry a descendant far away; refuse rather than wrap.
  const std::int64_t result = std::int64_t{position} + delta;
  if (result < std::numeric_limits<std::int32_t>::min() ||
      result > std::numeric_limits<std::int32_t>::max()) {
    fail(std::string("参数超出范围：") + key);
  }
  return std::int32_t(result);
}

}  // namespace

void translate_layer(State& state, Layer& layer, int dx, int dy) {
  Document& document = state.document;
  if (layer_effectively_locks_position(document.layers(), layer.id())) fail("图层位置已锁定。");
  // An adjustment layer has no pixels of its own and adjusts all of the canvas, which is what
  // a file keeps of it (its record's rectangle is not read back): moving it moves only what is
  // tied to a position, its mask.
  if (layer.kind() != LayerKind::adjustment) {
    const Rect bounds = layer.bounds();
    layer.set_bounds(
        {moved(bounds.x, dx, "x"), moved(bounds.y, dy, "y"), bounds.width, bounds.height});
  }
  translate_moved_layer_metadata(layer, dx, dy, document.width(), document.height());
  if (std::as_const(layer).children().empty()) return;
  for (Layer& child : layer.children()) translate_layer(state, child, dx, dy);
}

}  // namespace kestro
