// The tone and colour kernels of the looks.
#include "filters/tone_kernels.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "filters/kernel_toolkit.h"

namespace kestro {
namespace {

// Changes the colour bytes of a buffer in place through callbacks run by each_pixel_by_rows,
// leaving channels past the third alone. Contrast and saturation scale a distance in floating
// point and share truncate_byte, which drops the fraction and turns NaN into 0. Tint and the
// overlay mix stay in integers.
std::uint8_t truncate_byte(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

void tint_filter_pixels(PixelBuffer& buffer, int red, int green, int blue, const FilterProgress* progress) {
  if (buffer.format().channels < 3) return;
  each_pixel_by_rows(buffer, progress, [&](std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(std::clamp(p[0] + red, 0, 255));
    p[1] = static_cast<std::uint8_t>(std::clamp(p[1] + green, 0, 255));
    p[2] = static_cast<std::uint8_t>(std::clamp(p[2] + blue, 0, 255));
  });
}

// With factor 1.5 and pivot 128, a value of 101 becomes -27 x 1.5 + 128 = 87.5, stored as 87.
void adjust_contrast_filter_pixels(PixelBuffer& buffer, double factor, int pivot, const FilterProgress* progress) {
  const std::size_t colours = std::min<std::size_t>(buffer.format().channels, 3);
  each_pixel_by_rows(buffer, progress, [&](std::uint8_t* p) {
    for (std::size_t c = 0; c < colours; ++c) p[c] = truncate_byte((p[c] - pivot) * factor + pivot);
  });
}

void blend_overlay_filter_pixels(PixelBuffer& target, const PixelBuffer& layer, int amount,
                                 const FilterProgress* progress) {
  if (target.format() != layer.format() || target.width() != layer.width() || target.height() != layer.height()) {
    return;
  }
  const int a = std::clamp(amount, 0, 100);
  const std::size_t channels = target.format().channels;
  const std::size_t colours = std::min<std::size_t>(channels, 3);
  const std::uint8_t* other = layer.data().data();
  // other advances once per call, so it matches the target only while pixels are visited one by
  // one in row order.
  each_pixel_by_rows(target, progress, [&](std::uint8_t* p) {
    for (std::size_t c = 0; c < colours; ++c) p[c] = static_cast<std::uint8_t>(((100 - a) * p[c] + a * other[c] + 50) / 100);
    other += channels;
  });
}

void adjust_saturation_filter_pixels(PixelBuffer& buffer, double factor, const FilterProgress* progress) {
  if (buffer.format().channels < 3) return;
  each_pixel_by_rows(buffer, progress, [&](std::uint8_t* p) {
    // Taken before the loop overwrites p. The weights add up to 100, so a grey pixel equals its
    // luma and keeps its value. (200, 100, 50) has luma 124, and factor 0.5 moves its red to 162.
    const int luma = (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100;
    for (int c = 0; c < 3; ++c) p[c] = truncate_byte((p[c] - luma) * factor + luma);
  });
}

}  // namespace kestro
