// The own pixels of a styled clipping-run base, drawn into the run's isolated target, and a
// shape base's stroke drawn again over the run's members.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "render/isolated_clip_group_target.h"
#include "styles/layer_style_effects.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Composites `pixels` (placed at `pixels_rect`) within `clip` in normal mode at the layer's
// fill opacity (a group's is never applied), raising the target's base coverage to the
// pixels' own alpha: the fill opacity fades the base's pixels, not the layers clipped to
// it. No mask, opacity or blend mode of the layer is applied here. Pixels that are not
// 8-bit with at least three channels are skipped without error. `fold_fills` asks for the
// base's fill effects to be folded into its colours; `mask_rect`, `mask_provider` and
// `patterns` serve that folding.
void composite_clip_base_content(IsolatedClipGroupTarget& target, const Layer& layer,
                                 const PixelBuffer& pixels, Rect pixels_rect, Rect clip,
                                 bool fold_fills, std::optional<Rect> mask_rect,
                                 StyleMaskProvider* mask_provider, const PatternStore* patterns);

// Photoshop shows a shape layer's stroke above the layers clipped to it. Draws the stroke of
// the vector-shape base whose own `pixels` (placed at `pixels_rect`) the run holds again
// over the run's members within `clip` (the run in clip mode), each pixel as the share of
// the base's pixel the stroke covers, faded by the base's fill opacity; nothing for a base
// without such a stroke (shape_stroke_raster). `base_rgb` holds the run's colours as the
// base alone left them (the target's `rgb` before the members were drawn): where no member
// changed a pixel's colour, the base's pixel already shows its stroke, and the stroke takes
// back its share in that pixel's own colour, which leaves it as it is.
void composite_clip_base_stroke(IsolatedClipGroupTarget& target, const Layer& layer,
                                const PixelBuffer& pixels, Rect pixels_rect, Rect clip,
                                const PatternStore* patterns, const std::vector<std::uint8_t>& base_rgb);

}  // namespace render_detail
}  // namespace KESTRO_API
