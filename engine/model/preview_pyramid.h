// Reduced copies of documents and layers at power-of-two levels for fast previews, with a
// caller-owned cache of the reduced rasters.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Reduced rasters per layer, reused while a layer still shares the same pixel storage.
struct PreviewScaleCache {
  struct Surface {
    PixelBuffer source;  // the full-size buffer, shared with the layer to test identity
    PixelBuffer scaled;  // its reduction
  };

  int level = 0;  // the level the surfaces were made for
  // Slot 0 the layer's pixels, 1 its raster mask's pixels, 2 its vector mask's raster.
  std::unordered_map<std::uint64_t, std::array<Surface, 3>> surfaces;
};

// A copy of the document whose canvas, layer pixels, masks and vector-mask rasters are
// reduced `level` times (positions divided by 2^level, rounding down; empty rasters keep
// rectangles that still cover every source pixel), with effect distances, sizes and
// feathers divided alike. A level below 1 returns an unchanged copy. With a cache, only
// rasters whose storage changed since the last build at the same level are reduced again;
// a level change empties it and layers that are gone are evicted. `cache` may be null.
Document build_preview_scaled_document(const Document& document, int level,
                                       PreviewScaleCache* cache);

// Re-derives the positions of a reduced layer (and of its masks) from the full-size layer
// it was made from, keeping the reduced rasters; takes over the source's vector shape and
// its vector mask's path, flags and density. A level below 1 does nothing.
void retarget_preview_scaled_layer_bounds(Layer& preview, const Layer& source, int level);

// Whether drawing the layer's effects in a view is costly enough to preview reduced: false
// without effects or for an empty view; true for a padding above 95; otherwise true when
// the layer's render bounds cover at least a quarter of the view.
bool layer_style_preview_is_expensive(const Layer& layer, Rect view);

}  // namespace kestro
