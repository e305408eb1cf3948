// Photo-like benchmark pixels.
#include "photo_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestro {

PixelBuffer photo_like_pixels(int width, int height, int channels) {
  PixelBuffer buffer(width, height, channels == 4 ? PixelFormat::rgba8() : PixelFormat::rgb8());
  // One pointer walks the whole buffer, which relies on rows lying back to back without padding.
  std::uint8_t* p = buffer.data().data();
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += channels) {
      noise = noise * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so the grain is -8 to 7, and one value shifts all three
      // channels alike.
      const int grain = static_cast<int>(noise >> 28) - 8;
      const double wave = std::sin(x * 0.004) * std::cos(y * 0.003);
      p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(128 + 100 * wave) + grain, 0, 255));
      // Squares of 250 pixels alternate between 60 and 190: x 300, y 0 gives 1 + 0, odd, so 190.
      p[1] = static_cast<std::uint8_t>(std::clamp((x / 250 + y / 250) % 2 == 0 ? 60 + grain : 190 + grain, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(y * 255 / height + grain, 0, 255));
      if (channels == 4) p[3] = 255;
    }
  }
  return buffer;
}

}  // namespace kestro
