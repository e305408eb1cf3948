// LayerBoundsOverride: per-layer replacement of pixels, placement, mask placement and
// visibility in a render, the lookups that honour it, and the Blend If predicates the
// compositing steps share.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/blend_if.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Opacity, fill opacity, blend mode, Blend If, channel restriction and style are never
// overridden.
struct LayerBoundsOverride {
  std::uint64_t layer_id = 0;
  Rect bounds;                          // where `pixels` lie; replaces layer_pixel_bounds
  const PixelBuffer* pixels = nullptr;  // drawn instead of the layer's own; not owned
  std::optional<Rect> mask_bounds;      // placement of the raster mask when sampled
  bool visible = false;                 // used instead of Layer::visible() when ...
  bool has_visibility = false;          // ... this is set
};

// A null list and an empty list both mean no overrides.
using LayerOverrideList = std::vector<LayerBoundsOverride>;

// The first entry whose layer_id is the layer's id, or null.
const LayerBoundsOverride* layer_override_for_render(const Layer& layer,
                                                     const LayerOverrideList* overrides);
// The entry's visibility when it carries one, else the layer's own flag.
bool layer_visible_for_render(const Layer& layer, const LayerOverrideList* overrides);
// The entry's bounds, else layer_pixel_bounds.
Rect layer_bounds_for_render(const Layer& layer, const LayerOverrideList* overrides);
// The entry's mask placement, else none.
std::optional<Rect> layer_mask_bounds_for_render(const Layer& layer,
                                                 const LayerOverrideList* overrides);
// The area the layer may paint, effects included. An entry only widens a layer's area;
// a group's area is its children's grown by its own effect reach.
Rect layer_render_bounds_for_render(const Layer& layer, const LayerOverrideList* overrides);

// A decoded, non-identity Blend If: anything else is composited as the identity.
bool layer_has_rendered_blend_if(const Layer& layer);
// Any of the four underlying-layer ranges differs from 0, 0, 255, 255.
bool blend_if_has_underlying_ranges(const LayerBlendIf& blend_if);
bool layer_has_rendered_underlying_blend_if(const Layer& layer);

}  // namespace render_detail
}  // namespace KESTRO_API
