// The change area of pass-through groups, from the areas their children may paint.
#include "compositor/pass_through_area.h"

#include "model/render_bounds.h"

namespace kestro::render_detail {

namespace {

bool passes_through(const Layer& layer) {
  return layer.kind() == LayerKind::group && layer.blend_mode() == BlendMode::passThrough &&
         !layer_has_rendered_blend_if(layer);
}

// What one layer drawn on the group's target may change; none when unbounded.
std::optional<Rect> layer_change_area(const Layer& layer, const LayerOverrideList* overrides) {
  if (!layer_visible_for_render(layer, overrides) || !(layer.opacity() > 0.0f)) return Rect{};
  if (layer.kind() == LayerKind::adjustment) {
    const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
    const Rect bounds = entry != nullptr ? entry->bounds : layer.bounds();
    if (bounds.empty()) return std::nullopt;
    return bounds;
  }
  if (passes_through(layer)) return pass_through_change_area(layer, overrides);
  const Rect area = layer_render_bounds_for_render(layer, overrides);
  if (layer.kind() == LayerKind::group) return area;
  // A pixel layer's content lies at its placement even where its stored bounds are empty.
  return unite_rect(area,
                    layer_bounds_with_effects(layer, layer_bounds_for_render(layer, overrides)));
}

}  // namespace

std::optional<Rect> pass_through_change_area(const Layer& group,
                                             const LayerOverrideList* overrides) {
  // The group's own effects reach its children's render bounds grown by its padding.
  Rect area = layer_render_bounds_for_render(group, overrides);
  for (const Layer& child : group.children()) {
    const std::optional<Rect> child_area = layer_change_area(child, overrides);
    if (!child_area) return std::nullopt;
    area = unite_rect(area, *child_area);
  }
  return area;
}

}  // namespace kestro::render_detail
