// Group silhouettes: a styled group's children composited in isolation, the shape its
// own effects are drawn from, and the part of it a clip needs.
#pragma once

#include "compositor/layer_bounds_override.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/layer_style_effects.h"

namespace kestro KESTRO_API {
namespace render_detail {

// The group's children composited in isolation over `bounds` (in linear light when
// `linear_light` is set): rgba8 of its size.
PixelBuffer group_silhouette_for_render(const Layer& group, Rect bounds,
                                        const LayerOverrideList* overrides, bool strict_format,
                                        StyleMaskProvider* mask_provider,
                                        const PatternStore* patterns, bool linear_light);

// How far from a pixel the group's own effects may read its silhouette; -1 when an
// effect lays its geometry out over the whole silhouette (gradients and patterns aligned
// to it, bevels, strokes), so that all of it is needed.
int silhouette_reach(const LayerStyle& style);

// The part of a silhouette over `bounds` that drawing within `clip` can read: `bounds`
// cut to `clip` grown by the reach of the group's effects (all of `bounds` when that
// reach is unbounded). A silhouette over this area draws exactly what one over all of
// `bounds` would, within `clip`; each render strip then holds only its share.
Rect silhouette_area_for_clip(const Layer& group, Rect bounds, Rect clip);

}  // namespace render_detail
}  // namespace KESTRO_API
