// Choosing a spot-heal source: candidate reflections and translations around a blemish,
// scored by how many blemish pixels they would take from the blemish or from outside the image.
#include "tools/spot_heal_source_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace kestro {
namespace {

constexpr std::uint8_t kTranslation = 0;
constexpr std::uint8_t kReflection = 1;

// The mask over its rect, read in document coordinates.
struct BlemishMask {
  const std::uint8_t* bytes;
  Rect rect;

  bool masked_at(std::int64_t x, std::int64_t y) const {
    if (x < rect.x || y < rect.y || x >= std::int64_t{rect.x} + rect.width ||
        y >= std::int64_t{rect.y} + rect.height) {
      return false;
    }
    return bytes[std::size_t(y - rect.y) * std::size_t(rect.width) + std::size_t(x - rect.x)] != 0;
  }

  // Calls visit(x, y) for every masked pixel in row-major order.
  template <typename Visit>
  void for_each_masked(Visit&& visit) const {
    for (int j = 0; j < rect.height; ++j) {
      const std::uint8_t* row = bytes + std::size_t(j) * std::size_t(rect.width);
      for (int i = 0; i < rect.width; ++i) {
        if (row[i] != 0) visit(rect.x + i, rect.y + j);
      }
    }
  }
};

// The first step t = 0, 1, ... at which the rounded point c + t d leaves the blemish (lies
// outside the rect or on an unmasked pixel); the rect's width plus height when none does.
std::int64_t exit_step(const BlemishMask& mask, double cx, double cy,
                       const SpotHealSourceMap::Vector& d) {
  const std::int64_t limit = std::int64_t{mask.rect.width} + mask.rect.height;
  for (std::int64_t t = 0; t <= limit; ++t) {
    const std::int64_t x = std::llround(cx + double(t) * d.x);
    const std::int64_t y = std::llround(cy + double(t) * d.y);
    if (!mask.masked_at(x, y)) return t;
  }
  return limit;
}

// How many blemish pixels the candidate maps outside the image or onto the blemish.
std::int64_t conflicts(const SpotHealSourceMap& candidate, const BlemishMask& mask, int width,
                       int height) {
  std::int64_t count = 0;
  mask.for_each_masked([&](int x, int y) {
    const auto [sx, sy] = candidate.map(x, y);
    if (sx < 0 || sy < 0 || sx >= width || sy >= height || mask.masked_at(sx, sy)) ++count;
  });
  return count;
}

}  // namespace

std::pair<int, int> SpotHealSourceMap::map(int x, int y) const {
  double sx = 0.0, sy = 0.0;
  if (mode == kReflection) {
    const double s = 2.0 * ((line_point.x - x) * direction.x + (line_point.y - y) * direction.y);
    sx = x + s * direction.x;
    sy = y + s * direction.y;
  } else {
    sx = x + distance * direction.x;
    sy = y + distance * direction.y;
  }
  return {int(std::int32_t(std::llround(sx))), int(std::int32_t(std::llround(sy)))};
}

SpotHealSourceMap spot_heal_source_map(const std::uint8_t* mask, Rect rect, int width, int height,
                                       int margin, int choice) {
  if (width <= 0 || height <= 0 || mask == nullptr || rect.width <= 0 || rect.height <= 0) {
    return {};
  }
  const BlemishMask blemish{mask, rect};

  // The centroid of the blemish.
  std::int64_t sum_x = 0, sum_y = 0, masked = 0;
  blemish.for_each_masked([&](int x, int y) {
    sum_x += x;
    sum_y += y;
    ++masked;
  });
  if (masked == 0) return {};
  const double cx = double(sum_x) / double(masked);
  const double cy = double(sum_y) / double(masked);

  // The nearest unmasked pixel of the rect that is not the centroid itself; the first in
  // row-major order wins ties.
  double nearest = std::numeric_limits<double>::infinity();
  double near_x = 0.0, near_y = 0.0;
  for (int j = 0; j < rect.height; ++j) {
    for (int i = 0; i < rect.width; ++i) {
      if (mask[std::size_t(j) * std::size_t(rect.width) + std::size_t(i)] != 0) continue;
      const double dx = double(rect.x + i) - cx, dy = double(rect.y + j) - cy;
      const double d2 = dx * dx + dy * dy;
      if (d2 > 0.0 && d2 < nearest) {
        nearest = d2;
        near_x = dx;
        near_y = dy;
      }
    }
  }
  if (!std::isfinite(nearest)) return {};
  const double length = std::sqrt(nearest);
  const SpotHealSourceMap::Vector n{near_x / length, near_y / length};
  const SpotHealSourceMap::Vector directions[4] = {{n.x, n.y}, {-n.x, -n.y}, {-n.y, n.x}, {n.y, -n.x}};

  std::vector<SpotHealSourceMap> free;
  SpotHealSourceMap best;
  std::int64_t best_conflicts = std::numeric_limits<std::int64_t>::max();
  const auto consider = [&](const SpotHealSourceMap& candidate) {
    const std::int64_t score = conflicts(candidate, blemish, width, height);
    if (score == 0) {
      free.push_back(candidate);
    } else if (score < best_conflicts) {
      best_conflicts = score;
      best = candidate;
    }
  };
  for (const SpotHealSourceMap::Vector& d : directions) {
    SpotHealSourceMap reflection;
    reflection.valid = true;
    reflection.mode = kReflection;
    reflection.direction = d;
    const double offset = double(exit_step(blemish, cx, cy, d)) + margin;
    reflection.line_point = {cx + offset * d.x, cy + offset * d.y};
    consider(reflection);

    double extent = 0.0;
    blemish.for_each_masked([&](int x, int y) {
      extent = std::max(extent, std::fabs((x - cx) * d.x + (y - cy) * d.y));
    });
    SpotHealSourceMap translation;
    translation.valid = true;
    translation.mode = kTranslation;
    translation.direction = d;
    translation.distance = 2.0 * extent + margin + 1.0;
    consider(translation);
  }

  if (!free.empty()) {
    const std::int64_t k = std::int64_t(free.size());
    SpotHealSourceMap chosen = free[std::size_t(((choice % k) + k) % k)];
    chosen.alternatives = std::int32_t(k);
    return chosen;
  }
  best.alternatives = 1;
  return best;
}

}  // namespace kestro
