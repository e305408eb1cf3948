// Running a libvips operation as a benchmark's peer: the same pixels, computed into memory.
#pragma once

#include <vips/vips.h>

#include <functional>

#include "heap_sampling.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Starts libvips once, sets its worker count and turns its operation cache off, then times
// `operation` from the 8-bit pixels (one band per channel) to an image written into memory,
// with the most heap held meanwhile. `operation` returns libvips' status; a failure aborts.
Measured vips_peer_run(const PixelBuffer& pixels, int threads,
                       const std::function<int(VipsImage* in, VipsImage** out)>& operation);

}  // namespace kestro
