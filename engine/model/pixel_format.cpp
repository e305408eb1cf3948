// Byte sizes of pixel formats.
#include "model/pixel_format.h"

#include <stdexcept>

namespace kestro {

// Sizes a pixel in bytes by multiplying its channel count by the width its bit depth gives.
std::size_t bytes_per_channel(BitDepth depth) {
  switch (depth) {
    case BitDepth::u8:
      return 1;
    case BitDepth::u16:
      return 2;
    case BitDepth::f32:
      return 4;
  }
  // Reached only by a depth cast from a number that names no enumerator.
  throw std::invalid_argument("Unsupported bit depth");
}

std::size_t bytes_per_pixel(PixelFormat format) {
  if (format.channels == 0) {
    throw std::invalid_argument("Pixel format must have at least one channel");
  }
  return std::size_t{format.channels} * bytes_per_channel(format.depth);
}

}  // namespace kestro
