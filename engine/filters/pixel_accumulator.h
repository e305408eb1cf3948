// Weighted accumulation of pixels for one output pixel: colour weighted by alpha, bilinear
// samples clamped to the image, and the rule that writes the weighted mean.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

struct FilterPixelAccum {
  double channel_sum[3] = {0.0, 0.0, 0.0};  // value x alpha x weight per colour channel
  double alpha_weight = 0.0;                // alpha (0..1, 1 without alpha) x weight
  double weight_sum = 0.0;
};

// Adds one pixel of an 8-bit image with `channels` channels (alpha is the fourth); a weight of
// 0 or less adds nothing.
inline void filter_accumulate(FilterPixelAccum& accum, const std::uint8_t* pixel, std::size_t channels,
                              double weight) {
  if (weight <= 0.0) return;
  const double alpha = channels >= 4 ? pixel[3] / 255.0 : 1.0;
  accum.weight_sum += weight;
  accum.alpha_weight += alpha * weight;
  for (std::size_t c = 0; c < std::min<std::size_t>(channels, 3); ++c) {
    accum.channel_sum[c] += pixel[c] * alpha * weight;
  }
}

inline void filter_accumulate_pixel(FilterPixelAccum& accum, const PixelBuffer& source, const std::uint8_t* pixel,
                                    double weight) {
  filter_accumulate(accum, pixel, source.format().channels, weight);
}

// The four pixels a bilinear sample at (x, y) reads, (x0, y0) to (x1, y1), and the fractions
// between them, for a point clamped to an image of width x height pixels.
struct BilinearCell {
  int x0;
  int y0;
  int x1;
  int y1;
  double fx;
  double fy;
};

inline BilinearCell bilinear_cell(double x, double y, int width, int height) {
  x = std::clamp(x, 0.0, static_cast<double>(std::max(width, 1) - 1));
  y = std::clamp(y, 0.0, static_cast<double>(std::max(height, 1) - 1));
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  return {x0, y0, std::min(x0 + 1, width - 1), std::min(y0 + 1, height - 1), x - x0, y - y0};
}

// A bilinear sample at (x, y) clamped to the image: the four neighbours with weights summing
// to 1, corners of weight 0 skipped.
inline void filter_accumulate_sample(FilterPixelAccum& accum, const PixelBuffer& source, double x, double y) {
  const int width = source.width();
  const BilinearCell cell = bilinear_cell(x, y, width, source.height());
  const std::size_t channels = source.format().channels;
  const std::uint8_t* bytes = source.data().data();
  const auto at = [&](int px, int py) {
    return bytes + (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)) * channels;
  };
  const double fx = cell.fx;
  const double fy = cell.fy;
  filter_accumulate(accum, at(cell.x0, cell.y0), channels, (1 - fx) * (1 - fy));
  filter_accumulate(accum, at(cell.x1, cell.y0), channels, fx * (1 - fy));
  filter_accumulate(accum, at(cell.x0, cell.y1), channels, (1 - fx) * fy);
  filter_accumulate(accum, at(cell.x1, cell.y1), channels, fx * fy);
}

// Colour = the alpha-weighted mean rounded (0 when the alpha weight is at most 1e-6); alpha, when
// the pixel has one, = the mean alpha rounded (255 when nothing was added).
inline void filter_write_accumulated(std::uint8_t* pixel, std::size_t channels, const FilterPixelAccum& accum) {
  if (channels == 0) return;
  const auto round_byte = [](double v) { return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v), 0, 255)); };
  for (std::size_t c = 0; c < std::min<std::size_t>(channels, 3); ++c) {
    pixel[c] = accum.alpha_weight > 1e-6 ? round_byte(accum.channel_sum[c] / accum.alpha_weight) : 0;
  }
  if (channels >= 4) pixel[3] = accum.weight_sum > 0 ? round_byte(accum.alpha_weight / accum.weight_sum * 255.0) : 255;
}

void filter_write_accumulated_pixel(PixelBuffer& target, int x, int y, const FilterPixelAccum& accum);

// Cells of cell x cell pixels from the top-left corner (cut at the right and bottom edges),
// each written with the accumulated mean of its source pixels, weight 1 each. Source and
// target have the same size and format. Reports (y0, height, stage 8) before each band of cells
// and (height, height, 8) at the end.
void mosaic_cells(PixelBuffer& target, const PixelBuffer& source, int cell, const FilterProgress* progress);

}  // namespace kestro
