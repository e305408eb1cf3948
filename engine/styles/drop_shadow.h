// The drop shadow: the layer's alpha moved by the angle and distance, grown by the spread,
// softened by the size and painted under the layer, optionally knocked out by it or swept
// into a long shadow.
#pragma once

#include <optional>

#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"
#include "styles/effect_paint.h"

namespace kestro::render_detail {

// What render_drop_shadow hands to the target for one record: nothing when the record is
// disabled, has no opacity, the layer shows no pixel or the grown shadow misses the clip
// rect. `pixels` (placed at `bounds`) give the shape; `mask_placement` places the layer's
// raster mask.
std::optional<EffectPaint> plan_drop_shadow(const Layer& layer, const PixelBuffer& pixels,
                                            Rect clip, Rect bounds, const LayerDropShadow& record,
                                            std::optional<Rect> mask_placement,
                                            StyleMaskProvider* provider, unsigned index);

}  // namespace kestro::render_detail
