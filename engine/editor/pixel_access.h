// The pixels of a layer as the pixel commands need them.
#pragma once

#include "model/layer.h"
#include "model/pixel_buffer.h"

namespace kestro {

// The layer's pixels as rgba8: the buffer itself (storage shared) when it has four
// channels, else a new buffer with alpha 255. Fails with "仅支持 RGB 8 位像素。" unless the
// layer holds 8-bit RGB with at least three channels.
PixelBuffer rgba_pixels(const Layer& layer);

}  // namespace kestro
