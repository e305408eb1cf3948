// A vector-shape layer's stroke apart from its fill, to be drawn again above what covers it.
#pragma once

#include <optional>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// rgba8 `pixels` placed at `rect`.
struct ShapeStrokeRaster {
  PixelBuffer pixels;
  Rect rect;
  bool fill_apart = false;  // the shape's fill raster holds its fill alone
};

// The stroke of the vector-shape layer whose own `pixels` (placed at `pixels_rect`) are
// drawn: the shape's stroke raster when the engine drew the shape with its fill and stroke
// apart; otherwise, for pixels read from a file, their colours where the shape's stroke
// covers them, at the stroke's coverage times its opacity and never above their own alpha.
// The whole of it, whatever part a strip draws, so that every strip sees the same stroke.
// Empty without a stroke that blends normally, for a switched-off or feathered path,
// compound parts, pixels that are not rgba8, or a path too complex to cover.
std::optional<ShapeStrokeRaster> shape_stroke_raster(const Layer& layer, const PixelBuffer& pixels,
                                                     Rect pixels_rect);

}  // namespace render_detail
}  // namespace KESTRO_API
