// Override lookups, render bounds that honour overrides, and the Blend If predicates.
#include "compositor/layer_bounds_override.h"

#include "model/effect_padding.h"
#include "model/render_bounds.h"

namespace kestro::render_detail {

namespace {

// Override-aware queries look a layer up by id with layer_override_for_render, then fall back to
// the layer's own state when no entry matches. Render bounds apply that lookup recursively down a
// group's subtree. The Blend If predicates ignore overrides and read only the layer.
constexpr BlendIfThresholds kIdentityThresholds{};

}  // namespace

const LayerBoundsOverride* layer_override_for_render(const Layer& layer,
                                                     const LayerOverrideList* overrides) {
  if (overrides == nullptr) return nullptr;
  for (const LayerBoundsOverride& entry : *overrides) {
    // The pointer refers into the caller's vector, so it dangles once the list is resized or
    // destroyed.
    if (entry.layer_id == layer.id()) return &entry;
  }
  return nullptr;
}

bool layer_visible_for_render(const Layer& layer, const LayerOverrideList* overrides) {
  const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
  return entry != nullptr && entry->has_visibility ? entry->visible : layer.visible();
}

Rect layer_bounds_for_render(const Layer& layer, const LayerOverrideList* overrides) {
  const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
  // Bounds carry no flag as visibility does: any matching entry replaces them, so one meant only
  // to hide a layer must still fill them in.
  return entry != nullptr ? entry->bounds : layer_pixel_bounds(layer);
}

std::optional<Rect> layer_mask_bounds_for_render(const Layer& layer,
                                                 const LayerOverrideList* overrides) {
  const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
  return entry != nullptr ? entry->mask_bounds : std::nullopt;
}

Rect layer_render_bounds_for_render(const Layer& layer, const LayerOverrideList* overrides) {
  if (overrides == nullptr || overrides->empty()) return layer_render_bounds(layer);
  if (layer.kind() == LayerKind::group) {
    // A group's own entry is not consulted here; only its descendants' entries count.
    Rect united;
    for (const Layer& child : layer.children()) {
      united = unite_rect(united, layer_render_bounds_for_render(child, overrides));
    }
    const int padding = layer_style_effect_padding(layer.layer_style());
    // An empty union stays empty, since padding it would give a childless group an area.
    return united.empty() || padding < 1 ? united : outset_rect(united, padding);
  }
  const Rect base = layer_render_bounds(layer);
  const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
  // With no effects, a layer moved from x 0..10 to 50..60 yields 0..60, covering both places.
  return entry == nullptr ? base
                          : unite_rect(base, layer_bounds_with_effects(layer, entry->bounds));
}

bool layer_has_rendered_blend_if(const Layer& layer) {
  return layer.blend_if_payload_status() == BlendIfPayloadStatus::decoded &&
         !blend_if_is_identity(layer.blend_if());
}

bool blend_if_has_underlying_ranges(const LayerBlendIf& blend_if) {
  return blend_if.gray_underlying != kIdentityThresholds ||
         blend_if.red_underlying != kIdentityThresholds ||
         blend_if.green_underlying != kIdentityThresholds ||
         blend_if.blue_underlying != kIdentityThresholds;
}

bool layer_has_rendered_underlying_blend_if(const Layer& layer) {
  // The status test runs first, so ranges of an undecoded payload are never compared.
  return layer_has_rendered_blend_if(layer) && blend_if_has_underlying_ranges(layer.blend_if());
}

}  // namespace kestro::render_detail
