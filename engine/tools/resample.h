// The engine's image resampler: bilinear for 8-bit pixels (with the kernel widened where a
// kept edit shrinks by more than 2x), nearest neighbour otherwise.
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

// The same resampling for edits that keep the result: a side of 8-bit pixels shrunk by more
// than 2x is prefiltered, the bilinear kernel widened with the scale (a triangle reaching f
// source pixels either side of each target centre, f the shrink factor, as libvips' resize
// widens its kernel), so that fine detail averages instead of aliasing. Enlarged sides and
// sides shrunk by 2x or less are interpolated bilinearly as above; every channel on its own,
// without premultiplying; near an edge the widened kernel weighs only the pixels inside.
// Other depths and errors as scale_pixels_resampled.
PixelBuffer scale_pixels_prefiltered(const PixelBuffer& source, int width, int height);

}  // namespace KESTRO_API
