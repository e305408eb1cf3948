// The inner glow: a glow inside the layer's shape along its edge or filling its centre,
// softer (inverted, choked, tent-blurred, range gain) or precise (an interior falloff).
#pragma once

#include <optional>

#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"
#include "styles/effect_paint.h"
#include "styles/stroke_knockout_plane.h"

namespace kestro::render_detail {

// What render_inner_glow hands to the target for one record: only pixels where the layer is
// present; nothing when the record is disabled, has no opacity, is an edge glow without size
// or the clip rect misses the layer bounds.
std::optional<EffectPaint> plan_inner_glow(const Layer& layer, const PixelBuffer& pixels, Rect clip,
                                           Rect bounds, const LayerInnerGlow& record,
                                           std::optional<Rect> mask_placement,
                                           StyleMaskProvider* provider, unsigned index,
                                           const StrokeKnockoutPlane* knockout);

// How far beyond the work rect the glow's mask reads the layer's alpha: the rounded size
// plus 2 for the softer technique; three box blurs and the choke's growth for the precise one.
int inner_glow_mask_margin(const LayerInnerGlow& record);

}  // namespace kestro::render_detail
