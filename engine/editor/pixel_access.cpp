// Layer pixels as rgba8.
#include "editor/pixel_access.h"

#include "editor/editor_failure.h"

namespace kestro {

PixelBuffer rgba_pixels(const Layer& layer) {
  const PixelBuffer& pixels = layer.pixels();
  const PixelFormat format = pixels.format();
  // Fewer than three channels cannot be read as RGB, whatever the colour model says.
  if (format.model != ColorModel::rgb || format.depth != BitDepth::u8 || format.channels < 3) {
    fail("仅支持 RGB 8 位像素。");
  }
  if (format.channels == 4) return pixels;
  PixelBuffer out(pixels.width(), pixels.height(), PixelFormat::rgba8());
  const std::size_t channels = format.channels;
  const std::size_t count = std::size_t(pixels.width()) * std::size_t(pixels.height());
  const std::uint8_t* from = pixels.data().data();
  std::uint8_t* to = out.data().data();
  for (std::size_t i = 0; i < count; ++i, from += channels, to += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = 255;
  }
  return out;
}

}  // namespace kestro
