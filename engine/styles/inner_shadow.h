// The inner shadow: the layer's alpha moved by the angle and distance, inverted, choked and
// blurred, painted inside the unmoved shape along the edges that face away from the offset.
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

// What render_inner_shadow hands to the target for one record: only pixels where the layer
// is present; nothing when the record is disabled, has no opacity or the clip rect misses
// the layer bounds.
std::optional<EffectPaint> plan_inner_shadow(const Layer& layer, const PixelBuffer& pixels,
                                             Rect clip, Rect bounds, const LayerInnerShadow& record,
                                             std::optional<Rect> mask_placement,
                                             StyleMaskProvider* provider, unsigned index,
                                             const StrokeKnockoutPlane* knockout);

}  // namespace kestro::render_detail
