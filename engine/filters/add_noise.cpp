// Add Noise: a hash of the pixel position and a per-stream key, no generator state.
#include "filters/add_noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {
namespace {

// Adds noise to R, G and B by hashing each pixel's position with the seed and a stream number, so
// nothing carries over from one pixel to the next. render_add_noise rejects bad arguments and
// passes on to render_add_noise_effect, which is render_add_noise_part at origin 0, 0. The part
// version adds the origin to every position, so a tile rendered at its own offset gets the noise
// that the same area of the whole image would get.
constexpr std::uint32_t kP2 = 2246822519u;
constexpr std::uint32_t kP4 = 668265263u;
constexpr std::uint32_t kP5 = 374761393u;
constexpr std::uint32_t kM = 1274126177u;
// The double nearest 2 / 4294967295.
constexpr double kUnitScale = 2.0 / 4294967295.0;

// Stream numbers: uniform colour R 0, G 4, B 8; uniform monochromatic 12; Gaussian colour
// R 1..4, G 5..8, B 9..12; Gaussian monochromatic 13..16.
double noise(std::uint32_t position, std::uint32_t seed, std::uint32_t stream) {
  // Neighbouring seeds lie 16 apart, which keeps streams 0 to 15 of one seed clear of the next
  // seed's. Large seeds wrap modulo 2^32, well defined for unsigned values.
  std::uint32_t h = position ^ ((16u * seed + stream) * kP2);
  h ^= h >> 13;
  h *= kM;
  h ^= h >> 16;
  // Maps the hash range onto -1 to 1: a hash of 0 gives -1 and the largest hash gives about 1.
  return static_cast<double>(h) * kUnitScale - 1.0;
}

int gaussian_noise(std::uint32_t position, std::uint32_t seed, std::uint32_t first_stream, double scale) {
  double sum = 0.0;
  for (std::uint32_t n = first_stream; n < first_stream + 4; ++n) sum += noise(position, seed, n);
  // Four draws sum to between -4 and 4, so halving leaves -2 to 2. At amount 10 the scale is 25.5,
  // and a Gaussian delta can reach 51 where a uniform one stops at 26.
  return static_cast<int>(std::lround(sum * 0.5 * scale));
}

}  // namespace

FilterRenderResult render_add_noise_effect(const FilterRenderResult& image, double amount,
                                           bool gaussian, bool monochromatic, int seed,
                                           const FilterProgress* progress) {
  return render_add_noise_part(image, 0, 0, amount, gaussian, monochromatic, seed, progress);
}

FilterRenderResult render_add_noise_part(const FilterRenderResult& image, int origin_x, int origin_y,
                                         double amount, bool gaussian, bool monochromatic, int seed,
                                         const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::noise;
  const int width = image.pixels.width();
  const int height = image.pixels.height();
  if (image.pixels.empty()) {
    report_filter_progress(progress, 1, 1, kStage);
    return image;
  }
  // The copy carries alpha and bounds over; the loop below then changes only the first three bytes
  // of each four-byte pixel.
  FilterRenderResult out = image;
  const double scale = 2.55 * std::clamp(amount, 0.1, 400.0);
  const std::uint32_t s = static_cast<std::uint32_t>(std::clamp(seed, 0, 999999999));
  std::uint8_t* p = out.pixels.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    // Positions wrap modulo 2^32 like the hash itself.
    const std::uint32_t row = static_cast<std::uint32_t>(origin_y) + static_cast<std::uint32_t>(y);
    const std::uint32_t row_hash = (row + 8192u) * kP4;
    for (int x = 0; x < width; ++x, p += 4) {
      const std::uint32_t column = static_cast<std::uint32_t>(origin_x) + static_cast<std::uint32_t>(x);
      const std::uint32_t position = ((column + 16384u) * kP5) ^ row_hash;
      int delta[3];
      if (monochromatic) {
        // One delta for all three channels shifts brightness and keeps the differences between
        // channels, except where the clamp to 0 to 255 cuts in.
        const int d = gaussian ? gaussian_noise(position, s, 13, scale)
                               : static_cast<int>(std::lround(noise(position, s, 12) * scale));
        delta[0] = delta[1] = delta[2] = d;
      } else {
        for (std::uint32_t c = 0; c < 3; ++c) {
          delta[c] = gaussian ? gaussian_noise(position, s, 4 * c + 1, scale)
                              : static_cast<int>(std::lround(noise(position, s, 4 * c) * scale));
        }
      }
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + delta[c], 0, 255));
    }
  }
  report_filter_progress(progress, height, height, kStage);
  return out;
}

FilterRenderResult render_add_noise(const PixelBuffer& source, Rect bounds, double amount,
                                    bool gaussian, bool monochromatic, int seed,
                                    const FilterProgress* progress) {
  // The range is enforced here by throwing, while render_add_noise_part clamps amount and seed
  // instead.
  check_render_input(source, bounds,
                     std::isfinite(amount) && amount >= 0.1 && amount <= 400.0 && seed >= 0 &&
                         seed <= 999999999,
                     "Invalid Add Noise input");
  return render_add_noise_effect({source, bounds}, amount, gaussian, monochromatic, seed, progress);
}

}  // namespace kestro
