// Which vector-shape layers a render may draw with their fill and stroke apart: those the
// vector-shape case of a pixel layer draws (fill effects) and the bases of clipping runs.
#include "compositor/shape_rasters_in_renders.h"

#include <algorithm>

namespace kestro {
namespace {

template <typename Records>
bool any_drawn(const Records& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const auto& r) { return r.enabled && r.opacity > 0.0f; });
}

}  // namespace

bool renders_may_draw_shape_apart(const std::vector<Layer>& siblings, std::size_t index) {
  const Layer& layer = siblings[index];
  if (!layer.vector_shape()) return false;
  const bool clip_base = layer.kind() == LayerKind::pixel && index + 1 < siblings.size() &&
                         siblings[index + 1].clipped();
  const LayerStyle& style = layer.layer_style();
  return clip_base || (style.enabled && (any_drawn(style.pattern_overlays) ||
                                         any_drawn(style.gradient_fills) ||
                                         any_drawn(style.color_overlays)));
}

}  // namespace kestro
