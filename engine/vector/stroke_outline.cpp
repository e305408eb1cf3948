// Stroke outlines: segment rectangles, joins, caps and round fans as closed loops of one
// orientation, filled together with the non-zero rule.
#include "vector/stroke_outline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "vector/detail/centre_stroke.h"
#include "vector/detail/raster_edges.h"
#include "vector/detail/stroke_runs.h"

namespace kestro {

namespace {

using render_detail::DPoint;
using render_detail::EdgeList;
using render_detail::FixedPoint;
using render_detail::StrokeRun;

DPoint operator+(DPoint a, DPoint b) { return {a.x + b.x, a.y + b.y}; }
DPoint operator-(DPoint a, DPoint b) { return {a.x - b.x, a.y - b.y}; }
DPoint operator*(double s, DPoint a) { return {s * a.x, s * a.y}; }
double dot(DPoint a, DPoint b) { return a.x * b.x + a.y * b.y; }
double cross(DPoint a, DPoint b) { return a.x * b.y - b.x * a.y; }
double norm(DPoint a) { return std::hypot(a.x, a.y); }

// The part of convex polygon `subject` inside convex polygon `clip` (both simple, either
// orientation), by clipping against each side of `clip` in turn.
std::vector<DPoint> convex_intersection(std::vector<DPoint> subject, const std::vector<DPoint>& clip) {
  double area = 0.0;
  for (std::size_t i = 0; i < clip.size(); ++i) area += cross(clip[i], clip[(i + 1) % clip.size()]);
  const double side = area > 0.0 ? 1.0 : -1.0;
  std::vector<DPoint> next;
  for (std::size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
    const DPoint a = clip[i];
    const DPoint edge = clip[(i + 1) % clip.size()] - a;
    const auto inside = [&](DPoint q) { return side * cross(edge, q - a) >= 0.0; };
    next.clear();
    for (std::size_t k = 0; k < subject.size(); ++k) {
      const DPoint from = subject[k];
      const DPoint to = subject[(k + 1) % subject.size()];
      const bool in_from = inside(from);
      const bool in_to = inside(to);
      if (in_from) next.push_back(from);
      if (in_from != in_to) {
        const double u = cross(edge, from - a);
        const double v = cross(edge, to - a);
        next.push_back(from + (u / (u - v)) * (to - from));
      }
    }
    subject.swap(next);
  }
  return subject;
}

// Round pieces split while the outer chord is longer than a quarter pixel, at most this
// deep (64 sectors).
constexpr int kMaxFanDepth = 6;

// Sides of a segment that a one-sided outline draws (besides +1 and -1).
constexpr int kBothSides = 2;
constexpr int kNoSide = 0;

struct OutlineSettings {
  double radius = 0.0;
  // The outline stands for a band `radius` wide on each side of the path, of which the
  // fill keeps one (inside and outside alignment): the caps ending a dash then belong to
  // the band, each side getting a cap of the band's own width around the band's middle.
  bool banded = false;
  VectorStrokeCap cap = VectorStrokeCap::butt;
  VectorStrokeJoin join = VectorStrokeJoin::miter;
  double miter_limit = 1.0;
  int fan_depth = kMaxFanDepth;
};

// Builds the outline loops into one edge list, relative to the clip's corner. The points
// handed in are relative to `local` (whole pixels, the path's local origin), so that the
// outline of a path moved by whole pixels is the same one moved by as much. Loops that miss
// the clip are dropped before any edge is made: above, below or right of it they cover
// nothing there, and a closed loop wholly left of it adds no cover to any row. With `band`,
// loops above or below those rows are dropped too (only those rows are then worked out, and
// a loop adds cover only to the rows it crosses).
class OutlineBuilder {
 public:
  OutlineBuilder(Rect clip, FixedPoint local, const OutlineSettings& settings, EdgeList& edges,
                 std::optional<RasterRows> band = std::nullopt)
      : settings_(settings),
        edges_(edges),
        left_(double(clip.x) - double(local.x)),
        top_((band ? std::max<double>(clip.y, band->first) : double(clip.y)) - double(local.y)),
        right_(double(clip.x) + clip.width - double(local.x)),
        bottom_((band ? std::min<double>(double(clip.y) + clip.height, band->end)
                      : double(clip.y) + clip.height) -
                double(local.y)),
        origin_{(std::int64_t{clip.x} - local.x) * 256, (std::int64_t{clip.y} - local.y) * 256} {}

  bool overflowed() const { return edges_.overflowed(); }

  // Whether a convex piece with these points lies wholly where loop() drops it.
  bool misses(const std::vector<DPoint>& points) const {
    if (points.empty()) return true;
    double min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
    for (const DPoint& p : points) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    return max_x <= left_ || min_x >= right_ || max_y <= top_ || min_y >= bottom_;
  }

  // Adds a closed loop; a hole is turned the other way, taking one from the winding.
  void loop(const std::vector<DPoint>& points, bool hole = false) {
    if (points.size() < 3 || edges_.overflowed()) return;
    double min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
    double area = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const DPoint& a = points[i];
      const DPoint& b = points[(i + 1) % points.size()];
      if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
      min_x = std::min(min_x, a.x);
      max_x = std::max(max_x, a.x);
      min_y = std::min(min_y, a.y);
      max_y = std::max(max_y, a.y);
      area += a.x * b.y - a.y * b.x;
    }
    if (max_x <= left_ || min_x >= right_ || max_y <= top_ || min_y >= bottom_) return;
    // One orientation for every loop, so that overlapping loops add up under the
    // non-zero rule.
    const std::size_t n = points.size();
    const bool reversed = (area > 0.0) != hole;
    const auto at = [&](std::size_t i) {
      const DPoint& p = reversed ? points[n - 1 - i] : points[i];
      const FixedPoint f = render_detail::to_fixed(p.x, p.y);
      return FixedPoint{f.x - origin_.x, f.y - origin_.y};
    };
    const FixedPoint first = at(0);
    FixedPoint previous = first;
    for (std::size_t i = 1; i < n; ++i) {
      const FixedPoint next = at(i);
      if (!(next == previous)) {
        edges_.add(previous, next);
        previous = next;
      }
    }
    if (!(previous == first)) edges_.add(previous, first);
  }

  // The sector of the given radius around centre between two unit directions, as one
  // convex loop.
  void fan(DPoint centre, DPoint from, DPoint to, double radius) {
    std::vector<DPoint> loop{centre, centre + radius * from};
    arc(from, to, 0, radius, loop);
    loop.push_back(centre + radius * to);
    this->loop(loop);
  }

  // Segments, joins and caps of one run; `dash` when the run is one dash of a pattern.
  // With `sides` (one per segment of a closed run), only the given side of each segment is
  // outlined: kBothSides, kNoSide, or +1 / -1 for the side its left normal (-d.y, d.x)
  // points to or away from; a join is drawn only where both segments beside it are
  // outlined on the outer side of the turn.
  void run(const StrokeRun& run, bool dash, const std::vector<int>* sides = nullptr) {
    const std::vector<DPoint>& p = run.points;
    const double r = settings_.radius;
    const std::size_t n = p.size();
    if (n < 2 || !(r > 0.0)) return;
    const std::size_t m = run.closed ? n : n - 1;
    const auto side_of = [&](std::size_t j) { return sides != nullptr ? (*sides)[j] : kBothSides; };
    std::vector<DPoint> directions(m);
    std::vector<std::vector<DPoint>> rectangles(m);
    for (std::size_t j = 0; j < m; ++j) {
      const DPoint a = p[j];
      const DPoint b = p[(j + 1) % n];
      const double length = norm(b - a);
      if (length <= 1e-12) continue;
      const DPoint d = (1.0 / length) * (b - a);
      directions[j] = d;
      const DPoint normal{-d.y, d.x};
      const int side = side_of(j);
      if (side == kNoSide) continue;
      const DPoint out = side == kBothSides ? r * normal : (side * r) * normal;
      const DPoint in = side == kBothSides ? -1.0 * r * normal : DPoint{};
      rectangles[j] = {a + out, b + out, b + in, a + in};
      loop(rectangles[j]);
    }
    const std::size_t first_join = run.closed ? 0 : 1;
    const std::size_t end_join = run.closed ? n : n - 1;
    for (std::size_t t = first_join; t < end_join; ++t) {
      const std::size_t before = (t + m - 1) % m;
      if (sides == nullptr || outlined_on_outer_side(directions[before], directions[t % m],
                                                     side_of(before), side_of(t % m))) {
        join(p[t], directions[before], directions[t % m]);
      }
      // The rectangles of two segments meeting at a point overlap on the inside of the
      // turn (wholly, along a reversal). The non-zero rule would still fill the overlap
      // once, but a pixel the overlap only partly covers sums both areas and comes out
      // too dark; taking the overlap away once keeps every pixel at the union's area.
      // The overlap lies within both rectangles: where either is dropped, so is it.
      if (!rectangles[before].empty() && !rectangles[t % m].empty() && !misses(rectangles[before]) &&
          !misses(rectangles[t % m])) {
        const std::vector<DPoint> overlap = convex_intersection(rectangles[before], rectangles[t % m]);
        if (overlap.size() >= 3) loop(overlap, true);
      }
    }
    if (run.closed || settings_.cap == VectorStrokeCap::butt) return;
    const auto nonzero = [](DPoint d) { return d.x != 0.0 || d.y != 0.0; };
    const auto first = std::find_if(directions.begin(), directions.end(), nonzero);
    if (first == directions.end()) return;
    const auto last = std::find_if(directions.rbegin(), directions.rend(), nonzero);
    const bool banded = dash && settings_.banded;
    cap(p.front(), -1.0 * *first, banded);
    cap(p.back(), *last, banded);
  }

 private:
  void arc(DPoint from, DPoint to, int depth, double radius, std::vector<DPoint>& points) {
    if (depth >= settings_.fan_depth || norm(to - from) * radius <= 0.25) return;
    const DPoint sum = from + to;
    const double length = norm(sum);
    const DPoint mid = length <= 1e-12 ? DPoint{-from.y, from.x} : (1.0 / length) * sum;
    arc(from, mid, depth + 1, radius, points);
    points.push_back(points.front() + radius * mid);
    arc(mid, to, depth + 1, radius, points);
  }

  // Whether both segments at a turn are outlined on its outer side, where the join lies.
  static bool outlined_on_outer_side(DPoint in, DPoint out, int side_in, int side_out) {
    const int outer = cross(in, out) > 0.0 ? -1 : 1;
    return (side_in == kBothSides || side_in == outer) && (side_out == kBothSides || side_out == outer);
  }

  void join(DPoint p, DPoint in, DPoint out) {
    // Every join lies within its reach of p (a miter within the limit's multiple of the
    // radius): one wholly outside the clip is dropped before its pieces are made.
    const double reach = settings_.radius * std::max(1.0, settings_.miter_limit) * (1.0 + 1e-9);
    if (!(p.x + reach > left_ && p.x - reach < right_ && p.y + reach > top_ && p.y - reach < bottom_)) return;
    const double turn = cross(in, out);
    if ((in.x == 0.0 && in.y == 0.0) || (out.x == 0.0 && out.y == 0.0) || std::fabs(turn) <= 1e-12) {
      return;
    }
    const double s = turn > 0.0 ? -1.0 : 1.0;
    const DPoint n_in{-s * in.y, s * in.x};
    const DPoint n_out{-s * out.y, s * out.x};
    const double r = settings_.radius;
    switch (settings_.join) {
      case VectorStrokeJoin::round:
        fan(p, n_in, n_out, r);
        return;
      case VectorStrokeJoin::miter: {
        const DPoint b = n_in + n_out;
        const double length = norm(b);
        if (length > 1e-12) {
          const DPoint u = (1.0 / length) * b;
          const double c = dot(n_in, u);
          const double ratio = c > 1e-9 ? 1.0 / c : 1e9;
          if (ratio <= std::max(1.0, settings_.miter_limit)) {
            loop({p, p + r * n_in, p + (ratio * r) * u, p + r * n_out});
            return;
          }
        }
        break;
      }
      default:
        break;
    }
    loop({p, p + r * n_in, p + r * n_out});
  }

  // The cap at end point p of a run leaving in direction d. A centred cap is a half disc
  // (or half square) of the outline's radius around p. A banded one ends each of the two
  // bands with a cap of half the band's width: a half disc around the band's middle line
  // on either side, or the bands drawn on by half their width.
  void cap(DPoint p, DPoint d, bool banded) {
    const DPoint left{-d.y, d.x};
    const DPoint right{d.y, -d.x};
    const double r = settings_.radius;
    const double reach = banded ? r / 2.0 : r;
    if (settings_.cap == VectorStrokeCap::round) {
      if (banded) {
        for (const DPoint centre : {p + reach * left, p + reach * right}) {
          fan(centre, left, d, reach);
          fan(centre, d, right, reach);
        }
      } else {
        fan(p, left, d, r);
        fan(p, d, right, r);
      }
    } else if (settings_.cap == VectorStrokeCap::square) {
      loop({p + r * left, p + r * left + reach * d, p + r * right + reach * d, p + r * right});
    }
  }

  OutlineSettings settings_;
  EdgeList& edges_;
  double left_, top_, right_, bottom_;
  FixedPoint origin_;
};

// The most edges the outline of lines with this many points can make, each point giving a
// segment's rectangle, a join of at most 2 + 2^kMaxFanDepth + 1 points and an overlap of two
// rectangles, and each line two ends of two round caps each; every edge added may be cut
// into three where it crosses the clip's sides.
std::size_t outline_edge_bound(std::size_t points, std::size_t lines) {
  constexpr std::size_t kFanPoints = 3 + (std::size_t{1} << kMaxFanDepth);
  return 3 * (points * (4 + kFanPoints + 8) + lines * 4 * kFanPoints);
}

// The subpath's polyline relative to the local origin (exact: its points lie on the 1/256
// grid).
std::vector<DPoint> local_polyline(const PathSubpath& subpath, FixedPoint local) {
  std::vector<DPoint> line = render_detail::subpath_polyline(subpath);
  const double lx = static_cast<double>(local.x);
  const double ly = static_cast<double>(local.y);
  for (DPoint& p : line) p = {p.x - lx, p.y - ly};
  return line;
}

// The rows an outline may be built for alone: `rows` unless the outline of the whole clip
// could run out of edges, which would change how it is drawn (a band drops loops, so its
// own edge count cannot tell).
std::optional<RasterRows> outline_band(const std::optional<RasterRows>& rows,
                                       const std::vector<std::vector<DPoint>>& lines) {
  if (!rows) return std::nullopt;
  std::size_t points = 0;
  for (const std::vector<DPoint>& line : lines) points += line.size();
  if (outline_edge_bound(points, lines.size()) > render_detail::kMaxRasterEdges) return std::nullopt;
  return rows;
}

// The outline of the whole path into `edges`; false when the budget ran out. With `rows`
// (and no dashes), loops that miss those rows may be left out.
bool build_outline(const VectorPath& path, const std::optional<render_detail::DashPattern>& dashes,
                   Rect clip, const OutlineSettings& settings, EdgeList& edges,
                   const std::optional<RasterRows>& rows = std::nullopt) {
  edges.clear();
  const FixedPoint local = render_detail::path_local_origin(path);
  std::vector<std::vector<DPoint>> lines;
  std::vector<bool> closed;
  for (const PathSubpath& subpath : path.subpaths) {
    if (!render_detail::subpath_is_finite(subpath)) continue;
    std::vector<DPoint> line = local_polyline(subpath, local);
    if (line.size() < 2) continue;
    lines.push_back(std::move(line));
    closed.push_back(subpath.closed);
  }
  OutlineBuilder builder(clip, local, settings, edges, dashes ? std::nullopt : outline_band(rows, lines));
  std::size_t path_splits = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<DPoint>& line = lines[i];
    std::optional<std::vector<StrokeRun>> runs;
    if (dashes) {
      runs = render_detail::dash_runs(line, closed[i], *dashes, path_splits);
      // Too many boundaries in the whole path: the caller draws it solid.
      if (path_splits > render_detail::kMaxDashSplitsPerPath) return false;
    }
    const bool dashed = runs.has_value();
    if (!runs) runs = std::vector<StrokeRun>{{line, closed[i]}};
    for (const StrokeRun& run : *runs) {
      builder.run(run, dashed);
      if (builder.overflowed()) return false;
    }
  }
  return true;
}

// Fills the outline's edges (relative to the clip's corner) with the non-zero rule over
// the rectangle they span within the clip and the options' rows; the empty buffer when
// there is none.
CoverageBuffer outline_coverage(EdgeList& edges, const VectorRasterOptions& options) {
  const Rect clip = options.clip;
  std::vector<render_detail::Edge>& list = edges.edges();
  if (list.empty()) return {};

  std::int64_t min_x = list[0].x0, max_x = min_x, min_y = list[0].y0, max_y = min_y;
  for (const render_detail::Edge& e : list) {
    min_x = std::min({min_x, e.x0, e.x1});
    max_x = std::max({max_x, e.x0, e.x1});
    min_y = std::min({min_y, e.y0, e.y1});
    max_y = std::max({max_y, e.y0, e.y1});
  }
  // The pixels the edges span, within the clip (edges may reach past it).
  const std::int64_t fx0 = std::clamp<std::int64_t>(min_x >> 8, 0, clip.width);
  const std::int64_t fx1 = std::clamp<std::int64_t>((max_x >> 8) + 1, 0, clip.width);
  const std::int64_t fy0 = std::clamp<std::int64_t>(min_y >> 8, 0, clip.height);
  const std::int64_t fy1 = std::clamp<std::int64_t>((max_y >> 8) + 1, 0, clip.height);
  if (fx1 <= fx0 || fy1 <= fy0) return {};
  const Rect rect{clip.x + static_cast<std::int32_t>(fx0), clip.y + static_cast<std::int32_t>(fy0),
                  static_cast<std::int32_t>(fx1 - fx0), static_cast<std::int32_t>(fy1 - fy0)};
  for (render_detail::Edge& e : list) {
    e.x0 -= fx0 * 256;
    e.x1 -= fx0 * 256;
    e.y0 -= fy0 * 256;
    e.y1 -= fy0 * 256;
  }
  const Rect rows = rect_in_rows(rect, options);
  if (rows.empty()) return {};
  CoverageBuffer result = render_detail::blank_coverage(rows);
  std::uint8_t* out = result.coverage.mutable_bytes().data();
  render_detail::rasterize_edge_rows(list, rect.width, rect.height, render_detail::WindingRule::non_zero,
                                     rows.y - rect.y, rows.y - rect.y + rows.height, out,
                                     std::size_t(rect.width));
  return result;
}

}  // namespace

CoverageBuffer rasterize_vector_stroke(const VectorPath& path, const VectorStroke& stroke,
                                       const VectorRasterOptions& options) {
  const Rect clip = options.clip;
  if (clip.empty() || path.empty() || !(stroke.width > 0.0) || !std::isfinite(stroke.width)) {
    return {};
  }
  OutlineSettings settings;
  settings.radius = stroke.alignment == 1 ? stroke.width / 2.0 : stroke.width;
  settings.banded = stroke.alignment != 1;
  settings.cap = stroke.cap;
  settings.join = stroke.join;
  settings.miter_limit = stroke.miter_limit;
  std::optional<render_detail::DashPattern> dashes =
      render_detail::make_dash_pattern(stroke.dash_pattern, stroke.width, stroke.dash_offset);

  // The full outline; then, should it not fit the edge budget, the solid outline; then
  // the solid outline with round pieces of at most four sectors.
  EdgeList edges(clip.width, clip.height, render_detail::kMaxRasterEdges, true);
  bool built = build_outline(path, dashes, clip, settings, edges, options.rows);
  if (!built && dashes) built = build_outline(path, std::nullopt, clip, settings, edges, options.rows);
  if (!built) {
    settings.fan_depth = 2;
    built = build_outline(path, std::nullopt, clip, settings, edges, options.rows);
  }
  if (!built) throw std::length_error("Vector stroke has too many edges to rasterise");
  CoverageBuffer result = outline_coverage(edges, options);
  if (result.coverage.empty()) return {};
  std::uint8_t* out = result.coverage.mutable_bytes().data();
  const Rect rect = result.bounds;

  if (stroke.alignment != 1) {
    const CoverageBuffer fill = rasterize_vector_path(path, options);
    const bool inside = stroke.alignment == 0;
    for (int y = 0; y < rect.height; ++y) {
      std::uint8_t* row = out + std::size_t(y) * std::size_t(rect.width);
      for (int x = 0; x < rect.width; ++x) {
        const int f = render_detail::coverage_at(fill, std::int64_t{rect.x} + x, std::int64_t{rect.y} + y);
        const int keep = inside ? f : 255 - f;
        row[x] = static_cast<std::uint8_t>((keep * row[x] + 127) / 255);
      }
    }
  }
  render_detail::trim_coverage(result);
  return result;
}

namespace render_detail {

std::optional<CoverageBuffer> centre_stroke_outside_fill(const VectorPath& path,
                                                         const VectorStroke& stroke,
                                                         const VectorRasterOptions& options) {
  const Rect clip = options.clip;
  if (clip.empty() || path.empty() || stroke.alignment != 1 || !(stroke.width > 0.0) ||
      !(stroke.width / 2.0 < kWideCentreStrokeRadius) ||
      make_dash_pattern(stroke.dash_pattern, stroke.width, stroke.dash_offset)) {
    return std::nullopt;
  }
  const FixedPoint local = path_local_origin(path);
  std::vector<std::vector<DPoint>> lines;
  for (const PathSubpath& subpath : path.subpaths) {
    if (!subpath_is_finite(subpath)) continue;
    if (!subpath.closed) return std::nullopt;
    lines.push_back(local_polyline(subpath, local));
  }
  // Probes this far either side of a segment's middle tell which side the fill is on.
  constexpr double kProbe = 1.0 / 128.0;
  struct Probes {
    DPoint left, right;
  };
  const auto probes = [](DPoint a, DPoint b) -> std::optional<Probes> {
    const double length = norm(b - a);
    if (length <= 1e-12) return std::nullopt;
    const DPoint middle = 0.5 * (a + b);
    const DPoint normal = (kProbe / length) * DPoint{a.y - b.y, b.x - a.x};
    return Probes{middle + normal, middle - normal};
  };
  const PathFillTest fill(path, local);
  std::size_t work = 0;
  for (const std::vector<DPoint>& line : lines) {
    for (std::size_t j = 0; j < line.size() && line.size() >= 2; ++j) {
      if (const auto p = probes(line[j], line[(j + 1) % line.size()])) {
        work += fill.cost(p->left) + fill.cost(p->right);
        if (work > kMaxFillSideTests) return std::nullopt;
      }
    }
  }

  OutlineSettings settings;
  settings.radius = stroke.width / 2.0;
  settings.cap = stroke.cap;
  settings.join = stroke.join;
  settings.miter_limit = stroke.miter_limit;
  EdgeList edges(clip.width, clip.height, kMaxRasterEdges, true);
  OutlineBuilder builder(clip, local, settings, edges, outline_band(options.rows, lines));
  std::vector<int> sides;
  for (std::vector<DPoint>& line : lines) {
    if (line.size() < 2) continue;
    const std::size_t n = line.size();
    sides.assign(n, kNoSide);
    for (std::size_t j = 0; j < n; ++j) {
      const auto p = probes(line[j], line[(j + 1) % n]);
      if (!p) continue;
      const bool left = fill.contains(p->left);
      const bool right = fill.contains(p->right);
      sides[j] = left == right ? (left ? kNoSide : kBothSides) : (left ? -1 : 1);
    }
    builder.run(StrokeRun{std::move(line), true}, false, &sides);
    if (builder.overflowed()) return std::nullopt;
  }
  CoverageBuffer result = outline_coverage(edges, options);
  trim_coverage(result);
  return result;
}

}  // namespace render_detail

}  // namespace kestro
