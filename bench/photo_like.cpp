// The benchmarks' photo-like image.
#include "photo_like.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace kestro {

PixelBuffer photo_like(int width, int height, PixelFormat format) {
  PixelBuffer pixels(width, height, format);
  const int channels = format.channels;
  // The fixed seed makes the noise repeatable.
  std::mt19937 random(2024);
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = pixels.row(y).data();
    for (int x = 0; x < width; ++x, p += channels) {
      const double u = double(x) / width, v = double(y) / height;
      const double base[3] = {120 + 90 * std::sin(u * 5.1 + v * 2.3), 110 + 80 * std::cos(u * 3.7 - v * 4.1),
                              100 + 70 * std::sin(u * 2.2 * v + 1.3)};
      // Each colour channel takes its own noise draw and alpha takes none, so rgb8 and rgba8
      // images of one size share their colours. The fields span 30 to 210, so the clamp rarely
      // acts; it keeps the cast from double in range.
      for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(base[c] + noise(random), 0.0, 255.0));
      if (channels == 4) p[3] = 255;
    }
  }
  return pixels;
}

}  // namespace kestro
