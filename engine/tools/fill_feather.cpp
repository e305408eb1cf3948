// The chamfer-distance feather plane shared by the area fills.
#include "tools/detail/fill_feather.h"

#include <algorithm>
#include <cmath>

#include "model/render_bounds.h"

namespace kestro::render_detail {

// Gives each inside pixel its approximate distance to the nearest outside pixel of the grid, in
// two sweeps, then turns distances into weights from 0 to 1. Only outside pixels within the grid
// count, and `feather` must be positive because it divides the distance.
std::vector<float> compute_fill_feather(const std::function<bool(int x, int y)>& inside,
                                        Rect grid, double feather) {
  const int w = grid.width, h = grid.height;
  if (w < 1 || h < 1) return {};
  constexpr float kFar = 1e9f;
  constexpr float kDiagonal = 1.4142135f;
  std::vector<float> d(std::size_t(w) * std::size_t(h));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) d[std::size_t(r) * w + c] = inside(grid.x + c, grid.y + r) ? kFar : 0.0f;
  }
  const auto at = [&](int c, int r) -> float& { return d[std::size_t(r) * w + c]; };
  // The first sweep reads the left neighbour and the row above, already updated in this order; the
  // second runs backwards to bring in distances from the right and below.
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      float& v = at(c, r);
      if (v == 0.0f) continue;
      if (c > 0) v = std::min(v, at(c - 1, r) + 1.0f);
      if (r > 0) {
        v = std::min(v, at(c, r - 1) + 1.0f);
        if (c > 0) v = std::min(v, at(c - 1, r - 1) + kDiagonal);
        if (c + 1 < w) v = std::min(v, at(c + 1, r - 1) + kDiagonal);
      }
    }
  }
  for (int r = h - 1; r >= 0; --r) {
    for (int c = w - 1; c >= 0; --c) {
      float& v = at(c, r);
      if (v == 0.0f) continue;
      if (c + 1 < w) v = std::min(v, at(c + 1, r) + 1.0f);
      if (r + 1 < h) {
        v = std::min(v, at(c, r + 1) + 1.0f);
        if (c + 1 < w) v = std::min(v, at(c + 1, r + 1) + kDiagonal);
        if (c > 0) v = std::min(v, at(c - 1, r + 1) + kDiagonal);
      }
    }
  }
  const float f = float(feather);
  for (float& v : d) {
    const float t = std::clamp(v / f, 0.0f, 1.0f);
    // A smooth curve, flat at both ends: with a feather of 4, distance 1 gives about 0.10,
    // distance 2 gives 0.5, and 4 or more gives 1.
    v = t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
  }
  return d;
}

int fill_feather_margin(double feather) {
  // The comparison is made before the cast, so a huge feather takes the cap instead of overflowing
  // an int.
  const double reach = std::ceil(feather);
  return (reach < kMaxFeatherReach ? int(reach) : kMaxFeatherReach) + 1;
}

FillFeather fill_feather(const EditOptions& options, Rect area,
                         const std::function<bool(int x, int y)>& region) {
  FillFeather feather;
  if (!(options.feather >= 1.0)) return feather;
  // The grid reaches past the area so that the unselected pixels around it are there to measure
  // from.
  feather.grid = outset_rect(area, fill_feather_margin(options.feather));
  const auto inside = [&options, &region](int x, int y) {
    if (region && !region(x, y)) return false;
    // Partial coverage counts as inside from one half upwards.
    if (options.selection_coverage) return std::min(options.selection_coverage(x, y), 1.0f) >= 0.5f;
    if (options.selection_mask) return options.selection_mask(x, y);
    if (options.selection_bounds) return options.selection_bounds->contains(x, y);
    return true;
  };
  feather.plane = compute_fill_feather(inside, feather.grid, options.feather);
  return feather;
}

}  // namespace kestro::render_detail
