// Edge Detect, Lens Vignette, Pixel Mosaic and Analog Grain as the executor computes them.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/inline_filters.h"
#include "filters/kernel_toolkit.h"
#include "filters/pixel_accumulator.h"

namespace kestro {

void edge_detect_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int strength,
                               const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::edges;
  const int width = snapshot.width();
  const int height = snapshot.height();
  const std::size_t channels = target.format().channels;
  const EdgeLuminance luma(snapshot);
  std::uint8_t* out = target.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    for (int x = 0; x < width; ++x, out += channels) {
      const auto [gx, gy] = luma.sobel(x, y);
      // The length of the gradient vector: gx = 30 and gy = 40 give 50, which strength 200 turns
      // into 100.
      const double magnitude = std::sqrt(static_cast<double>(gx * gx + gy * gy));
      out[0] = out[1] = out[2] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(magnitude * strength / 100), 0, 255));
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

void vignette_filter_pixels(PixelBuffer& target, int strength, double center_x, double center_y,
                            const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::vignette;
  const int width = target.width();
  const int height = target.height();
  // The percentage spans pixel positions 0 to width - 1, so 50 in a row of 101 pixels is column
  // 50. A side shorter than two pixels is centred on 0.
  const double cx = center_x * (width < 2 ? 0 : width - 1) / 100;
  const double cy = center_y * (height < 2 ? 0 : height - 1) / 100;
  // On each axis the farther edge counts; together they give the farthest corner, whose distance
  // is the unit for t.
  const double far_x = std::max(width - 1 - cx, cx);
  const double far_y = std::max(height - 1 - cy, cy);
  const double reach = std::sqrt(far_x * far_x + far_y * far_y);
  // Must come before the loop, which divides by reach.
  if (reach <= 0) return;
  const std::size_t channels = target.format().channels;
  std::uint8_t* out = target.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    for (int x = 0; x < width; ++x, out += channels) {
      const double t = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / reach;
      // The fall-off is quadratic: at strength 40, halfway to the farthest corner, t * t is 0.25
      // and f is 0.9, so 200 becomes 180; at the corner itself it becomes 120. The min keeps the
      // darkening within strength.
      const double f = 1 - strength / 100.0 * std::min(1.0, t * t);
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(out[c] * f), 0, 255));
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

void pixelate_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int block_size,
                            const FilterProgress* progress) {
  mosaic_cells(target, snapshot, block_size, progress);
}

void film_grain_pixels(PixelBuffer& buffer, int half, const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::noise;
  const int width = buffer.width();
  const int height = buffer.height();
  // The number of different offsets from -half to half. A half of 0 or less gives a span of 1,
  // which means no grain.
  const std::uint32_t span = 2 * static_cast<std::uint32_t>(std::max(half, 0)) + 1;
  const std::size_t channels = buffer.format().channels;
  const std::size_t colours = std::min<std::size_t>(channels, 3);
  // Null marks that there is nothing to write; the row loop then runs for its reports alone.
  std::uint8_t* out = width > 0 && height > 0 && span >= 2 ? buffer.data().data() : nullptr;
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, kStage);
    if (out == nullptr) continue;
    // Adding 1 to row, column and channel keeps the first of each from multiplying to zero and
    // dropping out of the seed.
    const std::uint32_t row_seed = static_cast<std::uint32_t>(y + 1) * 19349663u;
    for (int x = 0; x < width; ++x, out += channels) {
      const std::uint32_t seed = row_seed ^ (static_cast<std::uint32_t>(x + 1) * 73856093u);
      for (std::size_t c = 0; c < colours; ++c) {
        std::uint32_t h = seed ^ (static_cast<std::uint32_t>(c + 1) * 83492791u);
        // The hash depends on position and channel alone, so repeated runs give the same grain. It
        // needs unsigned arithmetic, where overflow wraps by definition.
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        // With half = 3 the span is 7, so a remainder of 0 subtracts 3 and a remainder of 6 adds
        // 3. The clamp stops bright and dark values from wrapping.
        out[c] = static_cast<std::uint8_t>(std::clamp(out[c] + static_cast<int>(h % span) - half, 0, 255));
      }
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

void film_grain_filter_pixels(PixelBuffer& target, int amount, const FilterProgress* progress) {
  // Amount 1 rounds 0.3 down to no grain, amount 2 rounds 0.6 up to a half of 1, and amount 100
  // gives 30.
  film_grain_pixels(target, static_cast<int>(std::lround(amount * 0.3)), progress);
}

}  // namespace kestro
