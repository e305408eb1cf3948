// The shape a vector-shape layer's effects take where its paint fades: its path's outline.
#pragma once

#include <optional>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Photoshop draws the effects of a shape layer (a fill limited by its path) around the
// path, not along the fading alpha of a fill that turns transparent. For a vector-shape
// layer whose fill can be translucent (a gradient with a transparency stop below 100 %, a
// noise gradient with transparency, or a pattern), returns a copy of its rgba8 `pixels`
// (placed at `pixels_rect`) with each alpha raised to the path's coverage there; the colours
// are kept. Empty when the pixels alone describe the shape: any other layer or fill, a
// shape without a fill, a switched-off or feathered path, compound parts, pixels that are
// not rgba8, or a path too complex to cover.
std::optional<PixelBuffer> shape_effect_pixels(const Layer& layer, const PixelBuffer& pixels,
                                               Rect pixels_rect);

}  // namespace render_detail
}  // namespace KESTRO_API
