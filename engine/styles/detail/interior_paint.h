// The painting rule shared by the interior effects (inner shadow, inner glow): pixels
// where the layer is present get layer alpha x mask x opacity x layer opacity x knock-out.
#pragma once

#include <memory>
#include <optional>

#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "styles/effect_frame.h"
#include "styles/effect_paint.h"
#include "styles/stroke_knockout_plane.h"

namespace kestro::render_detail {

// A pixel whose layer alpha is 0 or less is not handed on; every other pixel is, whatever
// its alpha comes out as.
void fill_interior_alphas(EffectPaint& paint, const Layer& layer, const PixelBuffer& pixels,
                          Rect bounds, std::optional<Rect> mask_placement,
                          const StyleMaskEntry& mask, Rect mask_rect, float opacity,
                          const StrokeKnockoutPlane* knockout);

}  // namespace kestro::render_detail
