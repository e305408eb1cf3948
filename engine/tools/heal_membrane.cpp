// The multigrid Laplace solver behind healing.
#include "tools/heal_membrane.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kestro {
namespace {

constexpr int kFractionBits = 16;
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;
// The 16-bit value range in fixed point. Over-relaxation overshoots the neighbour mean by
// 70%, which near the ends of the range would leave 32 bits; values are held inside it.
constexpr std::int64_t kLowest = -32768 * kOne;
constexpr std::int64_t kHighest = 32767 * kOne;
// Over-relaxation factor 111411 / 65536 (about 1.7).
constexpr std::int64_t kRelaxation = 111411;
constexpr int kCoarsestSweeps = 400;
constexpr int kFinerSweeps = 32;
// No coarser level is made below this many pixels, or from a level narrower than 3.
constexpr std::int64_t kSmallestPyramidLevel = 64;

// One pyramid level: an unknown flag per pixel and three 16.16 values per pixel.
struct Level {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> unknown;
  std::vector<std::int32_t> values;
};

Level coarser_level(const Level& fine) {
  Level coarse;
  coarse.width = (fine.width + 1) / 2;
  coarse.height = (fine.height + 1) / 2;
  const std::size_t count = std::size_t(coarse.width) * std::size_t(coarse.height);
  coarse.unknown.assign(count, 0);
  coarse.values.assign(count * 3, 0);
  for (int cy = 0; cy < coarse.height; ++cy) {
    for (int cx = 0; cx < coarse.width; ++cx) {
      std::int64_t known_sum[3] = {0, 0, 0}, all_sum[3] = {0, 0, 0};
      int known = 0, all = 0;
      for (int fy = 2 * cy; fy <= 2 * cy + 1 && fy < fine.height; ++fy) {
        for (int fx = 2 * cx; fx <= 2 * cx + 1 && fx < fine.width; ++fx) {
          const std::size_t i = std::size_t(fy) * std::size_t(fine.width) + std::size_t(fx);
          const std::int32_t* v = &fine.values[i * 3];
          for (int c = 0; c < 3; ++c) all_sum[c] += v[c];
          ++all;
          if (!fine.unknown[i]) {
            for (int c = 0; c < 3; ++c) known_sum[c] += v[c];
            ++known;
          }
        }
      }
      const std::size_t i = std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx);
      coarse.unknown[i] = known == 0 ? 1 : 0;
      for (int c = 0; c < 3; ++c) {
        // Integer division truncates toward zero.
        coarse.values[i * 3 + c] =
            std::int32_t(known > 0 ? known_sum[c] / known : all_sum[c] / all);
      }
    }
  }
  return coarse;
}

// One over-relaxed step of a value towards its neighbours' mean. The product needs 64 bits;
// the shift floors (arithmetic shift).
inline void relax_towards(std::int32_t& v, std::int64_t mean) {
  const std::int64_t next = v + (((mean - v) * kRelaxation) >> kFractionBits);
  v = std::int32_t(std::clamp(next, kLowest, kHighest));
}

// The mean of n neighbour values, truncated toward zero; a constant divisor per case keeps
// the division off the hardware divider in the sweeps' inner loop.
inline std::int64_t neighbour_mean(std::int64_t sum, int n) {
  switch (n) {
    case 4: return sum / 4;
    case 3: return sum / 3;
    case 2: return sum / 2;
    default: return sum;
  }
}

// Over-relaxed Gauss-Seidel sweeps in row-major order, updating each unknown pixel in place
// from the mean of its existing four neighbours.
void relax(Level& level, int sweeps) {
  const int w = level.width, h = level.height;
  const std::size_t row = std::size_t(w);
  std::int32_t* values = level.values.data();
  const std::uint8_t* unknown = level.unknown.data();
  for (int sweep = 0; sweep < sweeps; ++sweep) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * row + std::size_t(x);
        if (!unknown[i]) continue;
        std::int32_t* v = values + i * 3;
        if (x > 0 && x + 1 < w && y > 0 && y + 1 < h) {
          const std::int32_t* left = v - 3;
          const std::int32_t* right = v + 3;
          const std::int32_t* up = v - row * 3;
          const std::int32_t* down = v + row * 3;
          for (int c = 0; c < 3; ++c) {
            const std::int64_t sum = std::int64_t{left[c]} + right[c] + up[c] + down[c];
            relax_towards(v[c], sum / 4);
          }
          continue;
        }
        std::size_t neighbours[4];
        int n = 0;
        if (x > 0) neighbours[n++] = i - 1;
        if (x + 1 < w) neighbours[n++] = i + 1;
        if (y > 0) neighbours[n++] = i - row;
        if (y + 1 < h) neighbours[n++] = i + row;
        if (n == 0) continue;
        for (int c = 0; c < 3; ++c) {
          std::int64_t sum = 0;
          for (int k = 0; k < n; ++k) sum += values[neighbours[k] * 3 + std::size_t(c)];
          relax_towards(v[c], neighbour_mean(sum, n));
        }
      }
    }
  }
}

// Nearest integer of a 16.16 value, halves away from zero, within the 16-bit range.
std::int16_t to_int16(std::int32_t v) {
  const std::int64_t rounded = v >= 0 ? (std::int64_t{v} + 32768) >> kFractionBits
                                      : (std::int64_t{v} + 32767) >> kFractionBits;
  return std::int16_t(std::clamp<std::int64_t>(rounded, -32768, 32767));
}

}  // namespace

void solve_heal_membrane(const std::uint8_t* mask, int width, int height, std::int16_t* values) {
  if (mask == nullptr || values == nullptr || width <= 0 || height <= 0) return;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  std::size_t unknown = 0;
  for (std::size_t i = 0; i < count; ++i) unknown += mask[i] != 0 ? 1 : 0;
  if (unknown == 0 || unknown == count) return;

  Level base;
  base.width = width;
  base.height = height;
  base.unknown.resize(count);
  base.values.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    base.unknown[i] = mask[i] != 0 ? 1 : 0;
    for (std::size_t c = 0; c < 3; ++c) {
      base.values[i * 3 + c] = base.unknown[i] ? 0 : std::int32_t(values[i * 3 + c] * kOne);
    }
  }
  std::vector<Level> levels;
  levels.push_back(std::move(base));
  while (true) {
    const Level& last = levels.back();
    if (last.height < 3 || last.width < 3 ||
        std::int64_t{last.width} * last.height <= kSmallestPyramidLevel) {
      break;
    }
    levels.push_back(coarser_level(last));
  }

  relax(levels.back(), kCoarsestSweeps);
  for (std::size_t l = levels.size() - 1; l-- > 0;) {
    Level& fine = levels[l];
    const Level& coarse = levels[l + 1];
    for (int y = 0; y < fine.height; ++y) {
      const int cy = std::min(y / 2, coarse.height - 1);
      for (int x = 0; x < fine.width; ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(fine.width) + std::size_t(x);
        if (!fine.unknown[i]) continue;
        const int cx = std::min(x / 2, coarse.width - 1);
        const std::size_t ci = std::size_t(cy) * std::size_t(coarse.width) + std::size_t(cx);
        for (std::size_t c = 0; c < 3; ++c) fine.values[i * 3 + c] = coarse.values[ci * 3 + c];
      }
    }
    relax(fine, kFinerSweeps);
  }

  const Level& solved = levels.front();
  for (std::size_t i = 0; i < count; ++i) {
    if (!solved.unknown[i]) continue;
    for (std::size_t c = 0; c < 3; ++c) values[i * 3 + c] = to_int16(solved.values[i * 3 + c]);
  }
}

}  // namespace kestro
