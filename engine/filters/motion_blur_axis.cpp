// The motion blur's axis kernel: an exact running box along rows (horizontal directions) or
// down strips of 64 columns (vertical ones), border pixels repeated.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "filters/filter_blocks.h"
#include "filters/motion_blur_kernels.h"

namespace kestro {
namespace {

// Slides a window of alpha-weighted integer sums one pixel at a time, so each output pixel costs
// one add and one subtract whatever the distance. motion_blur_axis turns the line into a signed
// tap range, then hands rows or column strips to run_filter_blocks. Each row or strip loads its
// sums afresh at its first pixel, so blocks share no running state and the split into blocks
// cannot change the result.
constexpr std::int64_t kStripColumns = 64;

struct Sums {
  std::uint64_t r = 0, g = 0, b = 0, a = 0;

  void add(const std::uint8_t* p) {
    // Weighting by alpha keeps the colour of transparent pixels out of the average.
    const std::uint64_t alpha = p[3];
    r += p[0] * alpha;
    g += p[1] * alpha;
    b += p[2] * alpha;
    a += alpha;
  }
  // Only pixels added earlier may be subtracted, so the unsigned sums never end a step below zero.
  void subtract(const std::uint8_t* p) {
    const std::uint64_t alpha = p[3];
    r -= p[0] * alpha;
    g -= p[1] * alpha;
    b -= p[2] * alpha;
    a -= alpha;
  }
};

}  // namespace

void motion_blur_axis(const MotionBlurJob& job) {
  const MotionBlurLine& line = job.line;
  const bool vertical = line.step_x == 0;
  // A step towards smaller coordinates mirrors the tap range: distance 5 has taps -2 to 3, which
  // become lo = -3 and hi = 2.
  const std::int64_t sign = vertical ? (line.step_y < 0 ? -1 : 1) : (line.step_x < 0 ? -1 : 1);
  const std::int64_t lo = std::min(sign * line.first_tap, sign * line.last_tap);
  const std::int64_t hi = std::max(sign * line.first_tap, sign * line.last_tap);
  const std::uint64_t taps = static_cast<std::uint64_t>(hi - lo + 1);
  const std::int64_t w = job.width;
  const std::int64_t h = job.height;
  const std::uint8_t* src = job.source;
  std::uint8_t* out = job.output;
  const auto at = [w](std::int64_t x, std::int64_t y) { return (y * w + x) * 4; };

  if (!vertical) {
    run_filter_blocks(
        static_cast<std::int32_t>(h), taps + static_cast<std::uint64_t>(w), job.progress,
        FilterProgressStage::convolution,
        [&](std::int32_t first, std::int32_t end) {
          for (std::int64_t y = first; y < end; ++y) {
            Sums sums;
            // Clamped taps count again and again, so the divisor stays at taps even where the
            // window hangs over the border.
            for (std::int64_t j = lo; j <= hi; ++j) sums.add(src + at(std::clamp<std::int64_t>(j, 0, w - 1), y));
            for (std::int64_t x = 0; x < w; ++x) {
              write_motion_blur_pixel(out + at(x, y), sums.r, sums.g, sums.b, sums.a, taps);
              // Moves the window from x to x + 1 with the same clamping as the first load, so what
              // leaves is what once entered. With w = 4, lo = -2 and hi = 3, pixels 0,0,0,1,2,3
              // become 0,0,1,2,3,3.
              sums.add(src + at(std::clamp<std::int64_t>(x + hi + 1, 0, w - 1), y));
              sums.subtract(src + at(std::clamp<std::int64_t>(x + lo, 0, w - 1), y));
            }
          }
        },
        job.available_workers);
    return;
  }

  // Rounds up, so 130 columns give three strips, the last with two columns.
  const std::int64_t strips = (w + kStripColumns - 1) / kStripColumns;
  run_filter_blocks(
      static_cast<std::int32_t>(strips), (taps + static_cast<std::uint64_t>(h)) * kStripColumns,
      job.progress, FilterProgressStage::convolution,
      [&](std::int32_t first, std::int32_t end) {
        std::vector<Sums> sums(kStripColumns);
        for (std::int64_t strip = first; strip < end; ++strip) {
          const std::int64_t x0 = strip * kStripColumns;
          const std::int64_t columns = std::min(kStripColumns, w - x0);
          // The vector serves every strip of the block, so the previous strip's sums must be
          // cleared.
          std::fill(sums.begin(), sums.end(), Sums{});
          for (std::int64_t j = lo; j <= hi; ++j) {
            const std::int64_t y = std::clamp<std::int64_t>(j, 0, h - 1);
            for (std::int64_t c = 0; c < columns; ++c) sums[c].add(src + at(x0 + c, y));
          }
          for (std::int64_t y = 0; y < h; ++y) {
            const std::int64_t enter = std::clamp<std::int64_t>(y + hi + 1, 0, h - 1);
            const std::int64_t leave = std::clamp<std::int64_t>(y + lo, 0, h - 1);
            for (std::int64_t c = 0; c < columns; ++c) {
              Sums& s = sums[c];
              write_motion_blur_pixel(out + at(x0 + c, y), s.r, s.g, s.b, s.a, taps);
              s.add(src + at(x0 + c, enter));
              s.subtract(src + at(x0 + c, leave));
            }
          }
        }
      },
      job.available_workers);
}

}  // namespace kestro
