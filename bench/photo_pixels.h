// Photo-like pixels the benchmarks work on: smooth gradients with grain and hard edges.
#pragma once

#include "model/pixel_buffer.h"

namespace kestro {

// Opaque rgba8 (channels 4) or rgb8 (channels 3) pixels of the given size, the same for the
// same size.
PixelBuffer photo_like_pixels(int width, int height, int channels);

}  // namespace kestro
