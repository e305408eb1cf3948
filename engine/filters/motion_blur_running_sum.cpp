// The motion blur's running-sum kernel: the image is cut into lines parallel to the
// direction, a quarter pixel apart; along each line prefix sums of bilinearly sampled pixels
// integrate a box of the blur's length for every pixel the line owns.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "filters/filter_blocks.h"
#include "filters/motion_blur_kernels.h"

namespace kestro {
namespace {

constexpr std::int64_t kQuarter = 16384;  // a quarter pixel in 16.16

// Floor of a / b for b != 0; the products of positions and slopes can pass 64 bits on very
// long images, so they are formed in 128 bits.
std::int64_t floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return static_cast<std::int64_t>(q);
}

std::int64_t ceil_div(__int128 a, __int128 b) { return -floor_div(-a, b); }

// The axes: the major one is x unless the direction is steeper than 45 degrees.
struct Axes {
  bool x_major = true;
  std::int64_t major_step = 65536;  // M, 16.16
  std::int64_t minor_step = 0;      // m, 16.16
  std::int64_t major_length = 0;
  std::int64_t minor_length = 0;
};

Axes axes_of(std::int64_t width, std::int64_t height, const MotionBlurLine& line) {
  Axes axes;
  axes.x_major = std::llabs(line.step_x) >= std::llabs(line.step_y);
  axes.major_step = axes.x_major ? line.step_x : line.step_y;
  axes.minor_step = axes.x_major ? line.step_y : line.step_x;
  axes.major_length = axes.x_major ? width : height;
  axes.minor_length = axes.x_major ? height : width;
  return axes;
}

// Minor offset of a line at major coordinate i: floor(i m 65536 / M).
std::int64_t minor_offset(std::int64_t i, const Axes& axes) {
  return floor_div(static_cast<__int128>(i) * axes.minor_step * 65536, axes.major_step);
}

using PrefixEntry = std::array<std::uint64_t, 4>;

}  // namespace

RunningSumLines running_sum_lines(std::int64_t width, std::int64_t height, const MotionBlurLine& line) {
  const Axes axes = axes_of(width, height, line);
  // r is linear in i, so its extremes lie at the ends.
  const std::int64_t r_first = 0;
  const std::int64_t r_last = minor_offset(axes.major_length - 1, axes);
  const std::int64_t r_max = std::max(r_first, r_last);
  const std::int64_t r_min = std::min(r_first, r_last);
  RunningSumLines lines;
  lines.first = -ceil_div(r_max, kQuarter);
  lines.last = floor_div(static_cast<__int128>(axes.minor_length - 1) * 65536 - r_min, kQuarter);
  // The block runner counts lines in 32 bits; a transparent result would look like success.
  if (lines.last - lines.first >= 2147483647) {
    throw std::overflow_error("Motion blur line count overflow");
  }
  return lines;
}

void motion_blur_running_sum(const MotionBlurJob& job) {
  const MotionBlurLine& line = job.line;
  const Axes axes = axes_of(job.width, job.height, line);
  const std::int64_t M = axes.major_step;
  const std::int64_t lmaj = axes.major_length;
  const std::int64_t lmin = axes.minor_length;
  const std::int64_t stride = job.width * 4;
  const std::int64_t major_bytes = axes.x_major ? 4 : stride;
  const std::int64_t minor_bytes = axes.x_major ? stride : 4;

  // The window along the major axis in 1/256 pixel, covering each sample's whole pixel.
  const std::int64_t e1 = (2 * std::int64_t{line.first_tap} - 1) * M;
  const std::int64_t e2 = (2 * std::int64_t{line.last_tap} + 1) * M;
  const std::int64_t lo = floor_div(std::min(e1, e2) + 256, 512);
  const std::int64_t hi = floor_div(std::max(e1, e2) + 256, 512);
  const std::int64_t len = hi - lo;
  const std::int64_t p0 = floor_div(lo + 128, 256);
  const std::int64_t k_count = floor_div(lmaj * 256 + hi - 128, 256) + 2 - p0;

  std::vector<std::int64_t> q(static_cast<std::size_t>(k_count));
  for (std::int64_t k = 0; k < k_count; ++k) q[static_cast<std::size_t>(k)] = minor_offset(p0 + k, axes);
  std::vector<std::int64_t> r(static_cast<std::size_t>(lmaj));
  for (std::int64_t i = 0; i < lmaj; ++i) r[static_cast<std::size_t>(i)] = minor_offset(i, axes);
  const RunningSumLines lines = running_sum_lines(job.width, job.height, line);
  const std::uint64_t divisor = static_cast<std::uint64_t>(len) * 65536;
  const std::uint8_t* src = job.source;
  std::uint8_t* out = job.output;

  const auto build_prefix = [&](std::int64_t l, std::vector<PrefixEntry>& prefix) {
    PrefixEntry sum{0, 0, 0, 0};
    prefix[0] = sum;
    for (std::int64_t k = 0; k < k_count; ++k) {
      const std::int64_t a = std::clamp<std::int64_t>(p0 + k, 0, lmaj - 1);
      const std::int64_t o = l * kQuarter + q[static_cast<std::size_t>(k)];
      const std::int64_t t0 = o >> 16;
      const std::uint64_t f = static_cast<std::uint64_t>((o >> 8) & 255);
      const std::uint8_t* base = src + a * major_bytes;
      const std::uint8_t* p = base + std::clamp<std::int64_t>(t0, 0, lmin - 1) * minor_bytes;
      const std::uint8_t* n = base + std::clamp<std::int64_t>(t0 + 1, 0, lmin - 1) * minor_bytes;
      const std::uint64_t w0 = (256 - f) * p[3];
      const std::uint64_t w1 = f * n[3];
      sum[0] += p[0] * w0 + n[0] * w1;
      sum[1] += p[1] * w0 + n[1] * w1;
      sum[2] += p[2] * w0 + n[2] * w1;
      sum[3] += w0 + w1;
      prefix[static_cast<std::size_t>(k + 1)] = sum;
    }
  };
  // The integral of a prefix up to position u (1/256 pixel): whole entries plus the fraction
  // of the next; unsigned arithmetic, whose wrap-around cancels in the differences.
  const auto integral = [](const std::vector<PrefixEntry>& prefix, std::int64_t u, std::size_t c) {
    const std::size_t at = static_cast<std::size_t>(u / 256);
    const std::uint64_t fraction = static_cast<std::uint64_t>(u % 256);
    return 256 * prefix[at][c] + fraction * (prefix[at + 1][c] - prefix[at][c]);
  };

  const std::int64_t count = lines.last - lines.first + 1;
  run_filter_blocks(
      static_cast<std::int32_t>(count), static_cast<std::uint64_t>(k_count + lmaj), job.progress,
      FilterProgressStage::convolution,
      [&](std::int32_t first, std::int32_t end) {
        std::vector<PrefixEntry> current(static_cast<std::size_t>(k_count + 1));
        std::vector<PrefixEntry> next(static_cast<std::size_t>(k_count + 1));
        build_prefix(lines.first + first, current);
        for (std::int64_t index = first; index < end; ++index) {
          const std::int64_t l = lines.first + index;
          build_prefix(l + 1, next);
          for (std::int64_t i = 0; i < lmaj; ++i) {
            const std::int64_t position = l * kQuarter + r[static_cast<std::size_t>(i)];
            const std::int64_t mp = -((-position) >> 16);  // ceil(position / 65536)
            const std::int64_t below = mp * 65536 - position;
            if (below >= kQuarter || mp < 0 || mp >= lmin) continue;
            const std::uint64_t t = static_cast<std::uint64_t>(below / 64);
            const std::int64_t a = 256 * i + 128 + lo - 256 * p0;
            const std::int64_t b = a + len;
            std::uint64_t v[4];
            for (std::size_t c = 0; c < 4; ++c) {
              const std::uint64_t here = integral(current, b, c) - integral(current, a, c);
              const std::uint64_t there = integral(next, b, c) - integral(next, a, c);
              v[c] = (256 - t) * here + t * there;
            }
            const std::int64_t x = axes.x_major ? i : mp;
            const std::int64_t y = axes.x_major ? mp : i;
            write_motion_blur_pixel(out + y * stride + x * 4, v[0], v[1], v[2], v[3], divisor);
          }
          std::swap(current, next);
        }
      },
      job.available_workers);
}

}  // namespace kestro
