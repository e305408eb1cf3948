// Clipping a line segment to a rectangle, for brush walks and for the work a brush command
// will do.
#pragma once

#include <algorithm>
#include <optional>
#include <utility>

namespace kestro {

// Clips the segment from (x0, y0) to (x1, y1) to the box from (left, top) to (right, bottom):
// the parameter range [t_low, t_high] of its part inside, or nothing when it misses
// (Liang-Barsky).
inline std::optional<std::pair<double, double>> segment_inside(double x0, double y0, double x1,
                                                               double y1, double left, double top,
                                                               double right, double bottom) {
  double t_low = 0.0, t_high = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t_low = std::max(t_low, t);
    } else {
      t_high = std::min(t_high, t);
    }
  }
  if (!(t_low <= t_high)) return std::nullopt;
  return std::make_pair(t_low, t_high);
}

}  // namespace kestro
