// The own pixels of a styled clipping-run base, drawn into the run's isolated target.
#pragma once

#include <optional>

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
// it. No mask, opacity or blend mode of the layer is applied here. Pixels that are not 8-bit with at least three channels are
// skipped without error. `fold_fills` asks for the base's fill effects to be folded into
// its colours; `mask_rect`, `mask_provider` and `patterns` serve that folding.
void composite_clip_base_content(IsolatedClipGroupTarget& target, const Layer& layer,
                                 const PixelBuffer& pixels, Rect pixels_rect, Rect clip,
                                 bool fold_fills, std::optional<Rect> mask_rect,
                                 StyleMaskProvider* mask_provider, const PatternStore* patterns);

}  // namespace render_detail
}  // namespace KESTRO_API
