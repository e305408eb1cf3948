// The dab walk shared by the clone and heal brushes and by mask painting.
#include "tools/soft_dab_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/brush_tip_shape.h"
#include "tools/detail/brush_walk.h"

namespace kestro {

void walk_soft_dabs(std::span<const std::pair<double, double>> points, const EditOptions& options,
                    Rect area, const SoftDabVisit& visit) {
  if (points.empty() || area.empty()) return;
  const int r = brush_radius(options.size);
  const double reach = std::max(double(r), 0.5);
  const double hard = 1.0 - options.softness / 100.0;
  const double feather = std::max(1.0 - hard, 0.001);
  const double left = area.x, top = area.y;
  const double right = double(area.x) + area.width - 1.0;
  const double bottom = double(area.y) + area.height - 1.0;
  // Squared distances beyond this are past the rim whatever hypot's rounding, so the exact
  // distance is taken only near and inside the dab.
  const double far = reach * reach * (1.0 + 1e-9);

  const auto dab = [&](double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    const double first_u = std::max(std::floor(a - r), left), last_u = std::min(std::ceil(a + r), right);
    const double first_v = std::max(std::floor(b - r), top), last_v = std::min(std::ceil(b + r), bottom);
    if (first_u > last_u || first_v > last_v) return;
    for (int v = int(first_v); v <= int(last_v); ++v) {
      const double dy = v + 0.5 - b;
      for (int u = int(first_u); u <= int(last_u); ++u) {
        const double dx = u + 0.5 - a;
        if (dx * dx + dy * dy > far) continue;
        const double t = std::hypot(dx, dy) / reach;
        if (t > 1.0) continue;
        const double falloff = t <= hard ? 1.0 : (1.0 - t) / feather;
        const float coverage = options.selection_coverage ? options.selection_coverage(u, v) : 1.0f;
        // A pixel outside the selection takes nothing from the dab, however dabs combine.
        if (!(coverage > 0.0f)) continue;
        visit(u - area.x, v - area.y, falloff, coverage);
      }
    }
  };

  dab(points[0].first, points[0].second);
  const double step = std::max(1.0, 0.3 * r);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto [x0, y0] = points[i - 1];
    const auto [x1, y1] = points[i];
    const double count = std::max(1.0, std::ceil(std::hypot(x1 - x0, y1 - y0) / step));
    if (!std::isfinite(count)) continue;
    // Only dabs whose centre lies within reach of the area can touch it; the parameter range
    // of that part of the segment, widened by a dab each way, bounds the dabs walked.
    const auto inside = render_detail::segment_inside(x0, y0, x1, y1, left - r - 2.0, top - r - 2.0,
                                                      right + r + 2.0, bottom + r + 2.0);
    if (!inside) continue;
    const auto first = std::int64_t(std::max(1.0, std::floor(inside->first * count) - 1.0));
    const auto last = std::int64_t(std::min(count, std::ceil(inside->second * count) + 1.0));
    for (std::int64_t k = first; k <= last; ++k) {
      dab(x0 + (x1 - x0) * double(k) / count, y0 + (y1 - y0) * double(k) / count);
    }
  }
}

}  // namespace kestro
