// The outer glow: a halo grown from the layer's alpha by spread and size, softer (dilated and
// tent-blurred, boosted by the range) or precise (a falloff over the distance from the
// shape), always knocked out under the layer.
#pragma once

#include <optional>

#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"
#include "styles/effect_paint.h"

namespace kestro::render_detail {

// What render_outer_glow hands to the target for one record: nothing when the record is
// disabled, has no opacity or size, the layer shows no pixel or the grown box misses the
// clip rect.
std::optional<EffectPaint> plan_outer_glow(const Layer& layer, const PixelBuffer& pixels, Rect clip,
                                           Rect bounds, const LayerOuterGlow& record,
                                           std::optional<Rect> mask_placement,
                                           StyleMaskProvider* provider, unsigned index);

}  // namespace kestro::render_detail
