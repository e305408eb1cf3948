// The bounds of a layer's visible (non-transparent) pixels, cached per pixel revision.
#pragma once

#include <optional>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The smallest rectangle, relative to the buffer's top-left pixel, holding every pixel
// whose alpha (the fourth byte) is not 0. A buffer without alpha gives its whole extent;
// an empty buffer, one of another depth than 8 bits, or one with no visible pixel gives
// nothing.
std::optional<Rect> visible_alpha_local_bounds(const PixelBuffer& pixels);
// The same for the layer's pixels through the process-wide cache keyed by the layer's
// pixel revision (at most 4096 entries, least recently used dropped). Safe to call from
// several threads: one pixel revision is scanned by one thread while the others wait.
std::optional<Rect> visible_alpha_local_bounds(const Layer& layer);

// The local bounds moved by (placement.x, placement.y); the placement's size is not used.
std::optional<Rect> layer_visible_alpha_bounds(const PixelBuffer& pixels, Rect placement);
std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, Rect placement);
// Through the cache only when `pixels` is the layer's own buffer object; any other buffer
// (a temporary composite) is scanned directly.
std::optional<Rect> layer_visible_alpha_bounds(const Layer& layer, const PixelBuffer& pixels,
                                               Rect placement);

}  // namespace kestro
