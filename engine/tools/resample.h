// The engine's image resampler: bilinear for 8-bit pixels, nearest neighbour otherwise.
#pragma once

#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// A new buffer of width x height in the source's format. 8-bit pixels are interpolated
// bilinearly with pixel centres aligned and edges repeated, every channel (alpha included)
// on its own and without premultiplying; 16- and 32-bit pixels take the nearest source
// pixel. A width or height of 0, or an empty source, gives the zero-filled buffer of that
// size. Throws what the PixelBuffer constructor throws (a negative size: "PixelBuffer
// dimensions cannot be negative").
PixelBuffer scale_pixels_resampled(const PixelBuffer& source, int width, int height);

}  // namespace KESTRO_API
