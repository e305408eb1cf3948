// A photo-like test image for the benchmarks: smooth colour fields with sensor-like noise.
#pragma once

#include "model/pixel_buffer.h"

namespace kestro {

// Smooth colour fields with noise: millions of distinct colours, as a camera photo has. An
// rgba8 format gets opaque alpha. The same size always gives the same pixels.
PixelBuffer photo_like(int width, int height, PixelFormat format = PixelFormat::rgb8());

}  // namespace kestro
