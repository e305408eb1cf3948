// The motion blur's geometry and its three kernels (axis box, bilinear taps, running sums),
// for the renderer and its tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "filters/motion_blur.h"

namespace kestro {

// The direction as a 16.16 unit step and the sample range: sample t (first_tap <= t <=
// last_tap) of pixel (x, y) lies at (x + t step_x / 65536, y + t step_y / 65536).
struct MotionBlurLine {
  std::int64_t step_x = 65536;
  std::int64_t step_y = 0;
  std::int32_t first_tap = 0;
  std::int32_t last_tap = 0;
};

MotionBlurLine motion_blur_line(int angle, int distance);

// How far from a pixel the automatic kernel reads (its result depends only on the pixels within
// this many of it); empty where it runs the running sums, whose lines start at the image's
// corner.
std::optional<int> motion_blur_reach(int angle, int distance);

// One run of a kernel: the source and output planes and how the work is spread.
struct MotionBlurJob {
  const std::uint8_t* source = nullptr;
  std::uint8_t* output = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  MotionBlurLine line;
  const FilterProgress* progress = nullptr;
  int available_workers = 1;
};

void motion_blur_axis(const MotionBlurJob& job);
void motion_blur_taps(const MotionBlurJob& job);
void motion_blur_running_sum(const MotionBlurJob& job);

// The lines of the running sums for an image of this size, L_first to L_last; throws
// std::overflow_error "Motion blur line count overflow" when they are 2^31 or more.
struct RunningSumLines {
  std::int64_t first = 0;
  std::int64_t last = -1;
};
RunningSumLines running_sum_lines(std::int64_t width, std::int64_t height, const MotionBlurLine& line);

// The renderer with a given number of available workers in place of
// hardware_worker_threads(); trusts its arguments.
FilterRenderResult render_motion_blur(const FilterRenderResult& source, int angle, int distance,
                                      const FilterProgress* progress, MotionBlurKernel kernel,
                                      int available_workers);

// floor(num / den) capped at 255, for den > 0: a double estimate corrected by one exact
// 128-bit product (a 64-bit division per channel would dominate the kernels).
inline std::uint64_t capped_quotient(std::uint64_t num, std::uint64_t den) {
  const double estimate = static_cast<double>(num) / static_cast<double>(den);
  if (estimate >= 256.0) return 255;
  std::uint64_t q = static_cast<std::uint64_t>(estimate);
  const unsigned __int128 product = static_cast<unsigned __int128>(q) * den;
  if (product > num) {
    --q;
  } else if (product + den <= num) {
    ++q;
  }
  return std::min<std::uint64_t>(q, 255);
}

// Writes one output pixel from its premultiplied sums: colours S_c / S_A and alpha S_A / N,
// both rounded half up.
inline void write_motion_blur_pixel(std::uint8_t* out, std::uint64_t sr, std::uint64_t sg,
                                    std::uint64_t sb, std::uint64_t sa, std::uint64_t n) {
  if (sa == 0) {
    out[0] = out[1] = out[2] = 0;
  } else {
    const std::uint64_t half = sa / 2;
    out[0] = static_cast<std::uint8_t>(capped_quotient(sr + half, sa));
    out[1] = static_cast<std::uint8_t>(capped_quotient(sg + half, sa));
    out[2] = static_cast<std::uint8_t>(capped_quotient(sb + half, sa));
  }
  out[3] = static_cast<std::uint8_t>(capped_quotient(sa + n / 2, n));
}

}  // namespace kestro
