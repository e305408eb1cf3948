// The motion blur's tap kernel: distance + 1 bilinear samples in 16.16 fixed point, read
// through a table of merged byte offsets inside the safe interior and with clamped sample
// positions near the borders.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "filters/filter_blocks.h"
#include "filters/motion_blur_kernels.h"

namespace kestro {
namespace {

// Sums bilinear samples with integer weights in two ways that agree. merged_cells folds the taps
// into whole-pixel cells once, and motion_blur_taps turns these into byte offsets and weights that
// the blocks only read. Pixels whose cells all lie in the image use that table, and the others go
// through edge_pixel, which recomputes each tap. Both paths give a tap a total weight of 2^32, so
// they share one divisor and leave no seam.
constexpr std::int64_t kOne = 65536;

// Row and column are relative to the output pixel, and one cell may hold the weight of several
// taps.
struct KernelCell {
  std::int64_t row;
  std::int64_t column;
  std::int64_t weight;
};

// Plain division truncates towards zero; flooring sends -1 / 65536 to -1, which keeps the
// fractions taken from it within 0 to 65535 for negative taps too.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The four cells of every tap, sorted by (row, column) with equal cells merged.
std::vector<KernelCell> merged_cells(const MotionBlurLine& line) {
  std::vector<KernelCell> cells;
  for (std::int64_t t = line.first_tap; t <= line.last_tap; ++t) {
    const std::int64_t px = t * line.step_x;
    const std::int64_t py = t * line.step_y;
    const std::int64_t ix = floor_div(px, kOne);
    const std::int64_t iy = floor_div(py, kOne);
    const std::int64_t fx = px - ix * kOne;
    const std::int64_t fy = py - iy * kOne;
    // The four weights of a tap add up to 2^32.
    const KernelCell corners[4] = {{iy, ix, (kOne - fx) * (kOne - fy)},
                                   {iy, ix + 1, fx * (kOne - fy)},
                                   {iy + 1, ix, (kOne - fx) * fy},
                                   {iy + 1, ix + 1, fx * fy}};
    for (const KernelCell& cell : corners) {
      // Dropping zero weights is needed for bounds as well as speed: a tap exactly 3 pixels right
      // would otherwise leave a cell at column 4, which the interior limits do not allow for.
      if (cell.weight != 0) cells.push_back(cell);
    }
  }
  // Sorting brings equal cells together, so comparing with the last merged one is enough.
  std::sort(cells.begin(), cells.end(), [](const KernelCell& a, const KernelCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  std::vector<KernelCell> merged;
  for (const KernelCell& cell : cells) {
    if (!merged.empty() && merged.back().row == cell.row && merged.back().column == cell.column) {
      merged.back().weight += cell.weight;
    } else {
      merged.push_back(cell);
    }
  }
  return merged;
}

}  // namespace

void motion_blur_taps(const MotionBlurJob& job) {
  const MotionBlurLine& line = job.line;
  const std::int64_t w = job.width;
  const std::int64_t h = job.height;
  const std::int64_t stride = w * 4;
  const std::uint8_t* src = job.source;
  std::uint8_t* out = job.output;
  const std::uint64_t taps = static_cast<std::uint64_t>(line.last_tap - line.first_tap + 1);
  // Each tap weighs 2^32, hence the shift. With 2001 taps the largest colour sum, 255 * 255 * 2001
  // * 2^32, is about 5.6e17 and fits in 64 bits.
  const std::uint64_t divisor = taps << 32;

  const std::vector<KernelCell> cells = merged_cells(line);
  std::vector<std::int64_t> offsets;
  std::vector<std::uint64_t> weights;
  offsets.reserve(cells.size());
  weights.reserve(cells.size());
  for (const KernelCell& cell : cells) {
    // A negative column simply steps back in memory, possibly into the row above, so these offsets
    // hold only for interior pixels.
    offsets.push_back(cell.row * stride + cell.column * 4);
    weights.push_back(static_cast<std::uint64_t>(cell.weight));
  }

  // Inside [x_start, x_end] x [y_start, y_end] every cell falls inside the image.
  const std::int64_t ends_x[2] = {line.first_tap * line.step_x, line.last_tap * line.step_x};
  const std::int64_t ends_y[2] = {line.first_tap * line.step_y, line.last_tap * line.step_y};
  // With taps reaching from -2.5 to 2.5 pixels and w = 10, x_start is 3 and x_end is 6: column 6
  // samples at 8.5 and reads columns 8 and 9.
  const std::int64_t x_start = -floor_div(std::min(ends_x[0], ends_x[1]), kOne);
  const std::int64_t x_end = floor_div((w - 1) * kOne - std::max(ends_x[0], ends_x[1]), kOne);
  const std::int64_t y_start = -floor_div(std::min(ends_y[0], ends_y[1]), kOne);
  const std::int64_t y_end = floor_div((h - 1) * kOne - std::max(ends_y[0], ends_y[1]), kOne);
  const std::int64_t c0 = std::clamp<std::int64_t>(x_start, 0, w);
  // The lower limit c0 leaves the interior empty when the blur is wider than the image, and the
  // edge loops then cover the whole row once.
  const std::int64_t c1 = std::clamp<std::int64_t>(x_end + 1, c0, w);

  const auto edge_pixel = [&](std::int64_t x, std::int64_t y, std::uint8_t* target) {
    std::uint64_t sr = 0, sg = 0, sb = 0, sa = 0;
    const auto add = [&](std::int64_t px, std::int64_t py, std::uint64_t weight) {
      const std::uint8_t* p = src + py * stride + px * 4;
      const std::uint64_t aw = p[3] * weight;
      sr += p[0] * aw;
      sg += p[1] * aw;
      sb += p[2] * aw;
      sa += aw;
    };
    for (std::int64_t t = line.first_tap; t <= line.last_tap; ++t) {
      // Clamping the position rather than the cells puts an outside sample on the border pixel
      // with a zero fraction, which repeats that pixel.
      const std::int64_t sx = std::clamp<std::int64_t>(x * kOne + t * line.step_x, 0, (w - 1) * kOne);
      const std::int64_t sy = std::clamp<std::int64_t>(y * kOne + t * line.step_y, 0, (h - 1) * kOne);
      const std::int64_t ix = sx >> 16;
      const std::int64_t iy = sy >> 16;
      const std::uint64_t fx = static_cast<std::uint64_t>(sx & 0xFFFF);
      const std::uint64_t fy = static_cast<std::uint64_t>(sy & 0xFFFF);
      // At the last column fx is 0, so the capped neighbour adds nothing; the cap only keeps the
      // read inside the image.
      const std::int64_t x1 = std::min(ix + 1, w - 1);
      const std::int64_t y1 = std::min(iy + 1, h - 1);
      add(ix, iy, (kOne - fx) * (kOne - fy));
      add(x1, iy, fx * (kOne - fy));
      add(ix, y1, (kOne - fx) * fy);
      add(x1, y1, fx * fy);
    }
    write_motion_blur_pixel(target, sr, sg, sb, sa, divisor);
  };

  const std::size_t cell_count = offsets.size();
  run_filter_blocks(
      static_cast<std::int32_t>(h), static_cast<std::uint64_t>(cell_count) * static_cast<std::uint64_t>(w),
      job.progress, FilterProgressStage::convolution,
      [&](std::int32_t first, std::int32_t end) {
        for (std::int64_t y = first; y < end; ++y) {
          std::uint8_t* row_out = out + y * stride;
          // If the blur is taller than the image, y_start exceeds y_end and every row takes this
          // path.
          if (y < y_start || y > y_end) {
            for (std::int64_t x = 0; x < w; ++x) edge_pixel(x, y, row_out + x * 4);
            continue;
          }
          for (std::int64_t x = 0; x < c0; ++x) edge_pixel(x, y, row_out + x * 4);
          for (std::int64_t x = c0; x < c1; ++x) {
            const std::uint8_t* base = src + y * stride + x * 4;
            std::uint64_t sr = 0, sg = 0, sb = 0, sa = 0;
            for (std::size_t i = 0; i < cell_count; ++i) {
              const std::uint8_t* p = base + offsets[i];
              const std::uint64_t aw = p[3] * weights[i];
              sr += p[0] * aw;
              sg += p[1] * aw;
              sb += p[2] * aw;
              sa += aw;
            }
            write_motion_blur_pixel(row_out + x * 4, sr, sg, sb, sa, divisor);
          }
          for (std::int64_t x = c1; x < w; ++x) edge_pixel(x, y, row_out + x * 4);
        }
      },
      job.available_workers);
}

}  // namespace kestro
