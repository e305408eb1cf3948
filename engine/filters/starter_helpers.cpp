// The starters' depth check, single-precision tone steps and pixel average.
#include "filters/starter_helpers.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "filters/pixel_accumulator.h"

namespace kestro {
namespace {

// Decides whether a buffer suits the starters and supplies their shared arithmetic. The contrast
// and saturation steps change a buffer in place through each_starter_pixel and finish in
// truncate_byte, which drops the fraction before clamping, so 99.9 gives 99. The neighbourhood
// average reads one buffer and writes another.
std::uint8_t truncate_byte(float value) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::trunc(value)), 0, 255));
}

}  // namespace

void require_8_bit_starter(const PixelBuffer& buffer) {
  if (buffer.format().depth != BitDepth::u8) {
    throw std::invalid_argument("Starter built-in filters support UInt8 buffers only");
  }
}

bool starter_colour_image(const PixelBuffer& buffer) {
  return buffer.format().channels >= 3 && buffer.width() > 0 && buffer.height() > 0;
}

void starter_adjust_contrast(PixelBuffer& buffer, float factor, int pivot) {
  const std::size_t colours = std::min<std::size_t>(buffer.format().channels, 3);
  const float centre = static_cast<float>(pivot);
  each_starter_pixel(buffer, [&](std::uint8_t* p) {
    // With factor 1.5 and pivot 128, 100 becomes 86, 128 stays and 220 stops at 255.
    for (std::size_t c = 0; c < colours; ++c) p[c] = truncate_byte((static_cast<float>(p[c]) - centre) * factor + centre);
  });
}

void starter_adjust_saturation(PixelBuffer& buffer, float s) {
  if (buffer.format().channels < 3) return;
  each_starter_pixel(buffer, [&](std::uint8_t* p) {
    // Luma is taken before the loop changes any channel, and its division drops the fraction:
    // (200, 100, 50) gives 124.
    const float luma = static_cast<float>((30 * p[0] + 59 * p[1] + 11 * p[2]) / 100);
    for (int c = 0; c < 3; ++c) p[c] = truncate_byte((static_cast<float>(p[c]) - luma) * s + luma);
  });
}

void write_blurred_pixel(PixelBuffer& out, const PixelBuffer& source, int x, int y, int radius, bool tent) {
  const int r = std::clamp(radius, 1, 32);
  const int width = source.width();
  const int height = source.height();
  const std::size_t channels = source.format().channels;
  const std::uint8_t* in = source.data().data();
  FilterPixelAccum accum;
  for (int dy = -r; dy <= r; ++dy) {
    // Rows and columns past an edge repeat the edge pixel, so the total weight is the same
    // everywhere.
    const std::size_t row = static_cast<std::size_t>(std::clamp(y + dy, 0, height - 1)) * static_cast<std::size_t>(width);
    for (int dx = -r; dx <= r; ++dx) {
      // At radius 2 the tent weighs the centre 9 and a corner 1.
      const double weight = tent ? static_cast<double>((r + 1 - std::abs(dy)) * (r + 1 - std::abs(dx))) : 1.0;
      filter_accumulate(accum, in + (row + static_cast<std::size_t>(std::clamp(x + dx, 0, width - 1))) * channels, channels,
                        weight);
    }
  }
  filter_write_accumulated_pixel(out, x, y, accum);
}

}  // namespace kestro
