// Dash patterns: scaling and checking a pattern, and cutting polylines into dash runs.
#include <algorithm>
#include <cmath>

#include "vector/detail/stroke_runs.h"

namespace kestro::render_detail {

// Turns a stroke's dash settings into the separate open runs that are outlined as dashes.
// make_dash_pattern scales the elements by the stroke width and gives nothing when the pattern is
// unusable; its result, with a finite offset and a positive total, is what dash_runs needs.
// dash_runs then walks each polyline once, switching between dash and gap, and adds its cuts to a
// count shared by the path's subpaths.
std::optional<DashPattern> make_dash_pattern(const std::vector<double>& dashes, double width,
                                             double dash_offset) {
  if (dashes.empty()) return std::nullopt;
  DashPattern pattern;
  pattern.lengths.reserve(dashes.size());
  for (const double element : dashes) {
    const double length = element * width;
    if (!std::isfinite(length)) return std::nullopt;
    // Dashes shorter than the raster's precision would only multiply the boundaries.
    const double kept = length > 0.0 ? std::max(length, 1.0 / 256.0) : 0.0;
    pattern.lengths.push_back(kept);
    pattern.total += kept;
  }
  // Finite lengths can still sum to infinity, and all-zero ones to nothing; dash_runs takes a
  // remainder by this total.
  if (!(pattern.total > 0.0) || !std::isfinite(pattern.total)) return std::nullopt;
  const double offset = dash_offset * width;
  pattern.offset = std::isfinite(offset) ? offset : 0.0;
  return pattern;
}

std::optional<std::vector<StrokeRun>> dash_runs(const std::vector<DPoint>& polyline, bool closed,
                                                const DashPattern& pattern,
                                                std::size_t& path_splits) {
  std::vector<StrokeRun> runs;
  std::vector<DPoint> points = polyline;
  if (closed && !points.empty()) points.push_back(points.front());
  const std::vector<double>& lengths = pattern.lengths;
  const std::size_t n = lengths.size();

  // Example: lengths {6, 4} and offset -3 give p = -3, then 7; the first element is skipped, so
  // the line starts in the gap with 3 of it remaining.
  double p = std::fmod(pattern.offset, pattern.total);
  if (p < 0.0) p += pattern.total;
  std::size_t index = 0;
  // p < total, so the skipping ends within one pass over the pattern.
  for (std::size_t guard = 0; guard < n && p >= lengths[index]; ++guard) {
    p -= lengths[index];
    index = (index + 1) % n;
    if (!(p > 0.0)) break;
  }
  bool on = index % 2 == 0;
  double remaining = lengths[index] - p;

  std::vector<DPoint> current;
  if (on) current.push_back(points.front());
  std::size_t splits = 0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    DPoint c = points[k - 1];
    const DPoint end = points[k];
    double length = std::hypot(end.x - c.x, end.y - c.y);
    // A boundary exactly at the segment's end waits for the next segment, so no dash starts at the
    // end of the line. The test also keeps zero-length segments away from the division below.
    while (remaining >= 0.0 && remaining < length) {
      ++path_splits;
      if (++splits > kMaxDashSplitsPerSubpath || path_splits > kMaxDashSplitsPerPath) {
        return std::nullopt;
      }
      const double t = remaining / length;
      c = {c.x + t * (end.x - c.x), c.y + t * (end.y - c.y)};
      // From here length is measured from the cut c, as is the next t.
      length -= remaining;
      if (on) {
        current.push_back(c);
        if (current.size() >= 2) runs.push_back({std::move(current), false});
        current.clear();
      } else {
        current.assign(1, c);
      }
      index = (index + 1) % n;
      on = !on;
      // A zero-length dash keeps this tiny extent so that it still has a direction for its caps.
      remaining = lengths[index] > 0.0 ? lengths[index] : 1e-9;
    }
    if (on) current.push_back(end);
    remaining -= length;
  }
  if (current.size() >= 2) runs.push_back({std::move(current), false});
  return runs;
}

}  // namespace kestro::render_detail
