// Turning path coordinates into 24.8 fixed point, flattening cubic segments by integer
// de Casteljau subdivision, and the polylines and fill edges of subpaths.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "vector/detail/raster_edges.h"
#include "vector/path_coverage.h"

namespace kestro {

namespace render_detail {

namespace {

// The subdivision depth for a cubic whose largest second difference is d (1/256 pixel):
// each halving divides the second differences by four, so the pieces end below 3/256.
int flatten_depth(std::int64_t d) {
  constexpr std::int64_t kLimits[] = {12, 48, 192, 768, 3072, 12288, 49152};
  int depth = 1;
  for (const std::int64_t limit : kLimits) {
    if (d < limit) return depth;
    ++depth;
  }
  return 8;
}

// Subdivision keeps 8 more fraction bits than the edges (1/65536 pixel): halving then
// loses at most 1/65536 per level instead of 1/512, and each emitted point is rounded to
// 1/256 once. Halving the 1/256 values directly would round every midpoint towards minus
// infinity, and over eight levels that drags a curve up to 1/25 pixel up and left.
constexpr int kExtraBits = 8;

FixedPoint midpoint(FixedPoint a, FixedPoint b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

// Halves round up, the same way wherever the point lies: a curve moved by whole pixels is
// flattened into the same points moved by as much.
std::int64_t round_extra(std::int64_t v) {
  constexpr std::int64_t kHalf = std::int64_t{1} << (kExtraBits - 1);
  return (v + kHalf) >> kExtraBits;
}

void flatten_recursive(const std::array<FixedPoint, 4>& p, int depth,
                       std::vector<FixedPoint>& out) {
  if (depth == 0) {
    const FixedPoint end{round_extra(p[3].x), round_extra(p[3].y)};
    const FixedPoint start{round_extra(p[0].x), round_extra(p[0].y)};
    if (!(end == start)) out.push_back(end);
    return;
  }
  const FixedPoint p01 = midpoint(p[0], p[1]);
  const FixedPoint p12 = midpoint(p[1], p[2]);
  const FixedPoint p23 = midpoint(p[2], p[3]);
  const FixedPoint p012 = midpoint(p01, p12);
  const FixedPoint p123 = midpoint(p12, p23);
  const FixedPoint mid = midpoint(p012, p123);
  flatten_recursive({p[0], p01, p012, mid}, depth - 1, out);
  flatten_recursive({mid, p123, p23, p[3]}, depth - 1, out);
}

std::int64_t largest_second_difference(const FixedPoint p[4]) {
  const std::int64_t values[] = {
      p[0].x - 2 * p[1].x + p[2].x, p[0].y - 2 * p[1].y + p[2].y,
      p[1].x - 2 * p[2].x + p[3].x, p[1].y - 2 * p[2].y + p[3].y};
  std::int64_t d = 0;
  for (const std::int64_t v : values) d = std::max(d, v < 0 ? -v : v);
  return d;
}

bool finite_anchor(const PathAnchor& a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.in_x) &&
         std::isfinite(a.in_y) && std::isfinite(a.out_x) && std::isfinite(a.out_y);
}

// Every point of the cubic lies in its control points' box: a box wholly above, below or
// right of the raster, or wholly left of it, lets the chord stand in for the curve (the
// curve and its chord enclose no pixel of the box).
bool cubic_misses_box(const FixedPoint p[4], std::int64_t right, std::int64_t bottom) {
  std::int64_t min_x = p[0].x, max_x = p[0].x, min_y = p[0].y, max_y = p[0].y;
  for (int i = 1; i < 4; ++i) {
    min_x = std::min(min_x, p[i].x);
    max_x = std::max(max_x, p[i].x);
    min_y = std::min(min_y, p[i].y);
    max_y = std::max(max_y, p[i].y);
  }
  return max_y <= 0 || min_y >= bottom || min_x >= right || max_x <= 0;
}

}  // namespace

std::int64_t to_fixed(double v) {
  const double scaled = std::clamp(v * 256.0, -static_cast<double>(kMaxFixed),
                                   static_cast<double>(kMaxFixed));
  return std::llround(scaled);
}

FixedPoint to_fixed(double x, double y) { return {to_fixed(x), to_fixed(y)}; }

bool subpath_is_finite(const PathSubpath& subpath) {
  return std::all_of(subpath.anchors.begin(), subpath.anchors.end(), finite_anchor);
}

std::size_t subpath_segment_count(const PathSubpath& subpath) {
  const std::size_t n = subpath.anchors.size();
  if (n == 0) return 0;
  return subpath.closed ? n : n - 1;
}

void subpath_segment(const PathSubpath& subpath, std::size_t k, FixedPoint out[4]) {
  const PathAnchor& a = subpath.anchors[k];
  const PathAnchor& b = subpath.anchors[(k + 1) % subpath.anchors.size()];
  out[0] = to_fixed(a.x, a.y);
  out[1] = to_fixed(a.out_x, a.out_y);
  out[2] = to_fixed(b.in_x, b.in_y);
  out[3] = to_fixed(b.x, b.y);
}

bool segment_is_straight(const FixedPoint p[4]) { return p[1] == p[0] && p[2] == p[3]; }

void flatten_cubic_points(const FixedPoint p[4], int max_depth, std::vector<FixedPoint>& out) {
  const std::int64_t d = largest_second_difference(p);
  if (d <= 8 || max_depth <= 0) {
    if (!(p[3] == p[0])) out.push_back(p[3]);
    return;
  }
  const auto extend = [](FixedPoint f) { return FixedPoint{f.x * 256, f.y * 256}; };
  flatten_recursive({extend(p[0]), extend(p[1]), extend(p[2]), extend(p[3])},
                    std::min(flatten_depth(d), max_depth), out);
}

std::vector<DPoint> subpath_polyline(const PathSubpath& subpath) {
  std::vector<DPoint> line;
  if (subpath.anchors.empty()) return line;
  const auto append = [&line](FixedPoint f) {
    const DPoint point{static_cast<double>(f.x) / 256.0, static_cast<double>(f.y) / 256.0};
    if (line.empty() || !(line.back() == point)) line.push_back(point);
  };
  const PathAnchor& first = subpath.anchors.front();
  append(to_fixed(first.x, first.y));
  std::vector<FixedPoint> points;
  const std::size_t segments = subpath_segment_count(subpath);
  for (std::size_t k = 0; k < segments; ++k) {
    FixedPoint p[4];
    subpath_segment(subpath, k, p);
    if (!segment_is_straight(p)) {
      points.clear();
      flatten_cubic_points(p, 8, points);
      for (const FixedPoint& f : points) append(f);
    }
    append(p[3]);
  }
  if (subpath.closed && line.size() >= 2 && line.back() == line.front()) line.pop_back();
  return line;
}

FixedPoint path_local_origin(const VectorPath& path) {
  for (const PathSubpath& subpath : path.subpaths) {
    if (subpath.anchors.empty() || !subpath_is_finite(subpath)) continue;
    const PathAnchor& first = subpath.anchors.front();
    const FixedPoint f = to_fixed(first.x, first.y);
    return {f.x >> 8, f.y >> 8};
  }
  return {};
}

bool append_fill_edges(const PathSubpath& subpath, FixedPoint origin, int max_depth,
                       EdgeList& edges) {
  const std::size_t n = subpath.anchors.size();
  if (n < 2) return true;
  const auto shifted = [origin](FixedPoint f) { return FixedPoint{f.x - origin.x, f.y - origin.y}; };
  const std::int64_t right = edges.right();
  const std::int64_t bottom = edges.bottom();
  std::vector<FixedPoint> points;
  const std::size_t segments = subpath_segment_count(subpath);
  for (std::size_t k = 0; k < segments; ++k) {
    FixedPoint p[4];
    subpath_segment(subpath, k, p);
    for (FixedPoint& f : p) f = shifted(f);
    if (segment_is_straight(p) || cubic_misses_box(p, right, bottom)) {
      if (p[0].y != p[3].y && !edges.add(p[0], p[3])) return false;
      continue;
    }
    points.clear();
    flatten_cubic_points(p, max_depth, points);
    FixedPoint from = p[0];
    for (const FixedPoint& to : points) {
      if (!edges.add(from, to)) return false;
      from = to;
    }
  }
  if (!subpath.closed) {
    const PathAnchor& last = subpath.anchors.back();
    const PathAnchor& first = subpath.anchors.front();
    const FixedPoint a = shifted(to_fixed(last.x, last.y));
    const FixedPoint b = shifted(to_fixed(first.x, first.y));
    if (a.y != b.y && !edges.add(a, b)) return false;
  }
  return true;
}

}  // namespace render_detail

std::vector<std::array<double, 2>> flatten_subpath_polyline(const PathSubpath& subpath) {
  std::vector<std::array<double, 2>> result;
  if (!render_detail::subpath_is_finite(subpath)) return result;
  const std::vector<render_detail::DPoint> line = render_detail::subpath_polyline(subpath);
  result.reserve(line.size());
  for (const render_detail::DPoint& p : line) result.push_back({p.x, p.y});
  return result;
}

}  // namespace kestro
