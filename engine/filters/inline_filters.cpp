// The per-pixel adjustments and Sharpen as the executor computes them.
#include "filters/inline_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/kernel_toolkit.h"

namespace kestro {
namespace {

// Applies `pixel(p)` to every pixel of the target in place, then mixes by amount.
template <typename Pixel>
void per_pixel_then_mix(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                        const FilterProgress* progress, Pixel pixel) {
  const int width = target.width();
  const int height = target.height();
  const std::size_t channels = target.format().channels;
  // One pointer walks the whole buffer, so rows must follow each other without padding. The
  // callbacks below write p[0] to p[2], which takes at least three channels.
  std::uint8_t* p = target.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_row_progress(progress, y, height, 0, 2 * height);
    for (int x = 0; x < width; ++x, p += channels) pixel(p);
  }
  blend_filter_with_original(target, snapshot, amount, progress, height, 2 * height);
}

}  // namespace

void invert_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                          const FilterProgress* progress) {
  per_pixel_then_mix(target, snapshot, amount, progress, [](std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(255 - p[0]);
    p[1] = static_cast<std::uint8_t>(255 - p[1]);
    p[2] = static_cast<std::uint8_t>(255 - p[2]);
  });
}

void grayscale_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                             const FilterProgress* progress) {
  per_pixel_then_mix(target, snapshot, amount, progress, [](std::uint8_t* p) {
    // The weights sum to 100, so white stays 255 and no clamp is needed. (200, 100, 50) gives
    // 12450 / 100, truncated to 124.
    const auto g = static_cast<std::uint8_t>((30 * p[0] + 59 * p[1] + 11 * p[2]) / 100);
    p[0] = p[1] = p[2] = g;
  });
}

void sepia_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                         const FilterProgress* progress) {
  per_pixel_then_mix(target, snapshot, amount, progress, [](std::uint8_t* p) {
    // The inputs are copied first because each output mixes all three, and p[0] is overwritten
    // before p[1] and p[2] are computed.
    const int r = p[0];
    const int g = p[1];
    const int b = p[2];
    // These two rows of weights sum to 1351 and 1203, so white would reach 344 and 306 without the
    // min. Grey 100 becomes (135, 120, 93).
    p[0] = static_cast<std::uint8_t>(std::min(255, (393 * r + 769 * g + 189 * b) / 1000));
    p[1] = static_cast<std::uint8_t>(std::min(255, (349 * r + 686 * g + 168 * b) / 1000));
    p[2] = static_cast<std::uint8_t>((272 * r + 534 * g + 131 * b) / 1000);  // at most 238
  });
}

// The filters compare the truncated integer luma and quantise by rounding to the nearest of the
// evenly spaced levels; the adjustment layers' Threshold and Posterize (color/) follow
// Photoshop's own rounding and bins instead, which these filters do not promise.
void threshold_filter_pixels(PixelBuffer& target, int threshold, const FilterProgress* progress) {
  each_pixel_by_rows(target, progress, [threshold](std::uint8_t* p) {
    // The luma is computed in full before the chained assignment overwrites its inputs. A
    // threshold of 0 turns the whole image white.
    p[0] = p[1] = p[2] = (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100 >= threshold ? 255 : 0;
  });
}

void posterize_filter_pixels(PixelBuffer& target, int levels, const FilterProgress* progress) {
  // The number of steps between levels. Anything below 3 counts as two levels, black and white,
  // which also keeps the divisor n above zero.
  const double n = levels < 3 ? 1 : levels - 1;
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    // The inner round picks the nearest level, the outer one its byte value. With 4 levels n is 3,
    // so 100 gives 1.18, level 1 and 85, while 128 gives 1.51, level 2 and 170.
    table[v] = static_cast<std::uint8_t>(std::clamp(std::round(std::round(v * n / 255) * 255 / n), 0.0, 255.0));
  }
  each_pixel_by_rows(target, progress, [&table](std::uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = table[p[c]];
  });
}

void brightness_contrast_filter_pixels(PixelBuffer& target, int brightness, int contrast,
                                       const FilterProgress* progress) {
  const double f = 1 + contrast / 100.0;
  each_pixel_by_rows(target, progress, [brightness, f](std::uint8_t* p) {
    for (int c = 0; c < 3; ++c) {
      // Contrast and brightness share one rounding and one clamp, so nothing is cut off between
      // them. With contrast 50 and brightness 10, 200 becomes 72 * 1.5 + 138 = 246; contrast -100
      // sends each value to 128 + brightness.
      p[c] = static_cast<std::uint8_t>(std::clamp<long>(std::lround((p[c] - 128) * f + 128 + brightness), 0, 255));
    }
  });
}

void sharpen_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                           const FilterProgress* progress) {
  const int width = target.width();
  const int height = target.height();
  const std::size_t channels = target.format().channels;
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  const std::uint8_t* in = snapshot.data().data();
  std::uint8_t* out = target.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_progress(progress, y, height, FilterProgressStage::sharpen);
    const std::size_t row = static_cast<std::size_t>(y) * stride;
    // Clamping the index makes a border pixel its own neighbour, so that side adds nothing to the
    // Laplacian; down, left and right work the same way.
    const std::size_t up = static_cast<std::size_t>(std::max(y - 1, 0)) * stride;
    const std::size_t down = static_cast<std::size_t>(std::min(y + 1, height - 1)) * stride;
    for (int x = 0; x < width; ++x) {
      const std::size_t here = static_cast<std::size_t>(x) * channels;
      const std::size_t left = static_cast<std::size_t>(std::max(x - 1, 0)) * channels;
      const std::size_t right = static_cast<std::size_t>(std::min(x + 1, width - 1)) * channels;
      for (std::size_t c = 0; c < 3; ++c) {
        const int v = in[row + here + c];
        // Reading the target here would mix in the left and upper neighbours after they were
        // sharpened.
        const int laplacian = 4 * v - in[row + left + c] - in[row + right + c] - in[up + here + c] -
                              in[down + here + c];
        // The division truncates towards zero, so small differences vanish at low amounts. For v =
        // 100 with one neighbour at 90 and three at 100, the Laplacian is 10 and amount 50 writes
        // 105.
        out[row + here + c] = static_cast<std::uint8_t>(std::clamp(v + laplacian * amount / 100, 0, 255));
      }
    }
  }
  report_filter_progress(progress, height, height, FilterProgressStage::sharpen);
}

}  // namespace kestro
