// Layer bounds with and without the reach of their effects.
#include "model/render_bounds.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/effect_padding.h"
#include "model/layer_vector_mask.h"

namespace kestro {
namespace {

// Works out how far a layer reaches, in 64 bits with results clamped to 32. Plain layers take
// their own bounds and widen them by their effect padding, while groups recurse through their
// children first and then widen the union. The widening goes through padded, which keeps empty
// rectangles empty.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

Rect padded(Rect r, int padding) {
  // Without this test an empty rectangle padded by 5 would become a 10 by 10 area.
  if (r.empty() || padding < 1) return r;
  return outset_rect(r, padding);
}

}  // namespace

Rect outset_rect(Rect r, int n) {
  return {saturate(std::int64_t{r.x} - n), saturate(std::int64_t{r.y} - n),
          saturate(std::int64_t{r.width} + 2 * std::int64_t{n}),
          saturate(std::int64_t{r.height} + 2 * std::int64_t{n})};
}

Rect clipped_mask_bounds(Rect bounds, Rect clip, int padding) {
  return intersect_rect(bounds, outset_rect(clip, std::max(padding, 0)));
}

Rect layer_pixel_bounds(const Layer& layer) {
  if (!layer.bounds().empty()) return layer.bounds();
  return Rect::from_size(layer.pixels().width(), layer.pixels().height());
}

bool layer_has_enabled_vector_mask(const Layer& layer) {
  return layer.vector_mask() != nullptr && !layer.vector_mask()->disabled;
}

Rect layer_bounds_with_effects(const Layer& layer, Rect bounds) {
  return padded(bounds, layer_effect_padding(layer));
}

Rect layer_render_bounds(const Layer& layer) {
  if (layer.kind() != LayerKind::group) {
    return padded(layer.bounds(), layer_effect_padding(layer));
  }
  // An empty start adds nothing, since unite_rect returns the other operand when one is empty.
  Rect united{0, 0, 0, 0};
  for (const Layer& child : layer.children()) united = unite_rect(united, layer_render_bounds(child));
  // The children's padding is already in the union: a child spanning 0 to 10 with padding 3 gives
  // -3 to 13, and a group padding of 2 makes that -5 to 15.
  return padded(united, layer_style_effect_padding(layer.layer_style()));
}

}  // namespace kestro
