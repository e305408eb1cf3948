// The two equivalent ways Surface Blur sums a plane's window, apart so that each can be run
// and compared on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/filter_progress.h"

namespace kestro {

// weight(d) = 5t - 2d while 2d < 5t, else 0, for value differences d of 0 to 255.
using SurfaceBlurWeights = std::array<std::int32_t, 256>;
SurfaceBlurWeights surface_blur_weights(int threshold);

// SJ / SW rounded half to even, at most 255. Throws std::runtime_error "Surface Blur produced
// an empty range kernel" when SW < 1 or SJ < 0.
std::uint8_t surface_blur_mean(std::int64_t sw, std::int64_t sj);

// One channel as width x height bytes, row-major.
struct SurfaceBlurPlane {
  const std::uint8_t* values;
  int width;
  int height;
  const std::uint8_t* row(int y) const { return values + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
  int at(int x, int y) const { return row(y)[x]; }
};

// Write each pixel's result to out[(y x width + x) x out_step]. Direct sums every window
// (rows reported in millionths); by level runs column sums once per value present (reported
// every 64 rows of every level). Both report (1,000,000, 1,000,000, 0) at the end.
void surface_blur_direct(const SurfaceBlurPlane& plane, int r, const SurfaceBlurWeights& weights, std::uint8_t* out,
                         std::size_t out_step, const FilterProgress* progress);
void surface_blur_by_level(const SurfaceBlurPlane& plane, int r, const SurfaceBlurWeights& weights,
                           std::uint8_t* out, std::size_t out_step, const FilterProgress* progress);

}  // namespace kestro
