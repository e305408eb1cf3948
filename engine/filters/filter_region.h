// Region rendering's trim of a transparent border.
#pragma once

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Cuts an 8-bit canvas with alpha, placed at canvas_bounds, to the box of its pixels whose
// alpha is not 0 and returns the box in document space. A canvas without such pixels becomes
// the fallback rectangle of it when the fallback is not empty and lies inside, else stays as it
// is; a canvas without alpha, an empty one or a box covering it all is returned unchanged.
Rect trim_transparent_border(PixelBuffer& canvas, Rect canvas_bounds, Rect fallback);

}  // namespace kestro
