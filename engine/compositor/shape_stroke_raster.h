// A vector-shape layer's stroke apart from its fill, to be drawn again above what covers it.
#pragma once

#include <memory>
#include <optional>

#include "model/export.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "vector/shape_apart_images.h"

namespace kestro KESTRO_API {
namespace render_detail {

// rgba8 `pixels` placed at `rect`; with the fill apart, `held` keeps the fill image alive.
struct ShapeStrokeRaster {
  PixelBuffer pixels;
  Rect rect;
  bool fill_apart = false;  // `fill` holds the shape's fill alone
  const PixelBuffer* fill = nullptr;
  std::shared_ptr<const ShapeApartImages> held;
};

// The stroke of the vector-shape layer whose own `pixels` (placed at `pixels_rect`) are
// drawn: the stroke apart from the fill when the pixels are the engine's drawing of the
// shape with its fill and stroke apart (vector_shape_apart_images, for the canvas of this
// thread's render and `patterns`); otherwise, for another program's pixels, their colours
// where the shape's stroke covers them, at the stroke's coverage times its opacity and never
// above their own alpha, when the outline still describes them
// (vector_shape_outline_describes_pixels; nothing when another program moved it). The whole of
// it, whatever part a strip draws, so that every strip sees the same stroke. Empty without a
// stroke that blends normally, for a switched-off or feathered path, compound parts, pixels that
// are not rgba8, or a path too complex to cover.
std::optional<ShapeStrokeRaster> shape_stroke_raster(const Layer& layer, const PixelBuffer& pixels,
                                                     Rect pixels_rect, const PatternStore* patterns);

}  // namespace render_detail
}  // namespace KESTRO_API
