// Coverage held where it varies: drawing a path's coverage over the pixels it reaches, the
// value everywhere else, and inverting, weakening, widening and feathering such coverage.
#include "vector/detail/bounded_coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/mask_feather_reach.h"
#include "model/mask_feather_window.h"
#include "vector/detail/raster_edges.h"
#include "vector/path_coverage.h"

namespace kestro::render_detail {
namespace {

// The longest side of a path's reach whose outline is profiled column by column.
constexpr std::int64_t kMostOutlineProfile = std::int64_t{1} << 20;

// The path's coverage at pixels no shape of it reaches, the same at every such pixel: 0, or
// 255 when its first shape subtracts (cut out of everything) unless a later one intersects.
std::uint8_t coverage_beyond(const VectorPath& path, Rect reach) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  Rect probe{0, 0, 1, 1};
  if (!reach.empty()) {
    const std::int64_t right = std::int64_t{reach.x} + reach.width;
    const std::int64_t bottom = std::int64_t{reach.y} + reach.height;
    if (right < kMax) {
      probe = {static_cast<std::int32_t>(right), reach.y, 1, 1};
    } else if (reach.x > kMin) {
      probe = {reach.x - 1, reach.y, 1, 1};
    } else if (bottom < kMax) {
      probe = {reach.x, static_cast<std::int32_t>(bottom), 1, 1};
    } else if (reach.y > kMin) {
      probe = {reach.x, reach.y - 1, 1, 1};
    } else {
      return 0;  // the reach holds every pixel there is
    }
  }
  const CoverageBuffer c = rasterize_vector_path(path, VectorRasterOptions{probe});
  return coverage_at(c, probe.x, probe.y);
}

// c widened to rect (which holds it), `fill` where it had no pixel.
CoverageBuffer widened(const CoverageBuffer& c, Rect rect, std::uint8_t fill) {
  if (c.bounds == rect && !c.coverage.empty()) return c;
  CoverageBuffer out = blank_coverage(rect);
  if (out.coverage.empty()) return out;
  if (fill != 0) out.coverage.clear(fill);
  if (c.coverage.empty()) return out;
  const Rect part = intersect_rect(c.bounds, rect);
  for (int y = part.y; y < part.y + part.height && !part.empty(); ++y) {
    std::memcpy(out.coverage.row(y - rect.y).data() + std::size_t(part.x - rect.x),
                c.coverage.row(y - c.bounds.y).data() + std::size_t(part.x - c.bounds.x), std::size_t(part.width));
  }
  return out;
}

// The answers of outline_feather_shows kept for the paths (moved by whole pixels to stand by the
// origin) most recently asked about.
constexpr std::size_t kCachedOutlines = 8;

struct OutlineShows {
  VectorPath path;
  std::array<int, 3> radii;
  Rect shows;
};

struct OutlineShowsCache {
  std::mutex mutex;
  std::list<OutlineShows> entries;  // the most recent first
};

OutlineShowsCache& outline_shows_cache() {
  static OutlineShowsCache* cache = new OutlineShowsCache();  // never destroyed: renders may run at exit
  return *cache;
}

// The whole pixel at or left of and above the path's first point, when it has a finite one
// within the 32-bit range.
std::optional<std::array<std::int32_t, 2>> path_whole_origin(const VectorPath& path) {
  for (const PathSubpath& subpath : path.subpaths) {
    for (const PathAnchor& a : subpath.anchors) {
      const double x = std::floor(a.x);
      const double y = std::floor(a.y);
      if (!(std::abs(x) < 1e9) || !(std::abs(y) < 1e9)) continue;
      return std::array<std::int32_t, 2>{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    }
  }
  return std::nullopt;
}

Rect outline_feather_shows(const VectorPath& path, const std::array<int, 3>& radii) {
  const std::int64_t reach_sum = std::int64_t{radii[0]} + radii[1] + radii[2];
  const Rect path_reach = path_pixel_reach(path);
  if (path_reach.empty()) return {};
  const Rect full = grown_rect(path_reach, reach_sum);
  // A pixel around what the outline reaches, and no longer sides than a profile can take.
  const Rect v = grown_rect(path_reach, 1);
  if (v.empty() || v.width > kMostOutlineProfile || v.height > kMostOutlineProfile) return full;
  constexpr double kNone = std::numeric_limits<double>::infinity();
  // The lowest and highest points of the outline in each column of v, and its leftmost and
  // rightmost in each row: every polygon the rasteriser fills lies between them.
  std::vector<double> low(std::size_t(v.width), kNone), high(std::size_t(v.width), -kNone);
  std::vector<double> first(std::size_t(v.height), kNone), last(std::size_t(v.height), -kNone);
  const auto take = [](std::vector<double>& lo, std::vector<double>& hi, std::int64_t origin, double a0,
                       double b0, double a1, double b1) {
    // The segment from (a0, b0) to (a1, b1), a along the profile and b across it.
    if (a1 < a0) {
      std::swap(a0, a1);
      std::swap(b0, b1);
    }
    const std::int64_t from = std::max<std::int64_t>(std::int64_t(std::floor(a0)) - origin, 0);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t(std::floor(a1)) - origin, std::int64_t(lo.size()) - 1);
    for (std::int64_t i = from; i <= to; ++i) {
      const double s = std::max(a0, double(origin + i));
      const double t = std::min(a1, double(origin + i + 1));
      const auto at = [&](double a) { return a1 > a0 ? b0 + (b1 - b0) * (a - a0) / (a1 - a0) : b0; };
      const double u = a1 > a0 ? at(s) : std::min(b0, b1);
      const double w = a1 > a0 ? at(t) : std::max(b0, b1);
      lo[std::size_t(i)] = std::min({lo[std::size_t(i)], u, w});
      hi[std::size_t(i)] = std::max({hi[std::size_t(i)], u, w});
    }
  };
  for (const PathSubpath& subpath : path.subpaths) {
    if (subpath.anchors.size() < 2 || !subpath_is_finite(subpath)) continue;
    const std::vector<std::array<double, 2>> points = flatten_subpath_polyline(subpath);
    for (std::size_t k = 0; k < points.size(); ++k) {
      // Open subpaths are filled closed, as closed ones are.
      const std::array<double, 2>& p = points[k];
      const std::array<double, 2>& q = points[(k + 1) % points.size()];
      take(low, high, v.x, p[0], p[1], q[0], q[1]);
      take(first, last, v.y, p[1], p[0], q[1], q[0]);
    }
  }
  // Every pixel between them, and one more each way, may take the full departure.
  PlaneDepartures departures = plane_departures(v);
  const auto span = [](double lo, double hi, std::int64_t size) {
    if (!(lo <= hi)) return 0.0;
    return double(std::min<std::int64_t>(std::int64_t(std::floor(hi)) - std::int64_t(std::floor(lo)) + 3, size));
  };
  for (std::size_t c = 0; c < low.size(); ++c) {
    const double pixels = span(low[c], high[c], v.height);
    departures.column_sums[c] = 65535.0 * pixels;
    departures.column_peaks[c] = pixels > 0 ? 65535.0 : 0.0;
  }
  for (std::size_t r = 0; r < first.size(); ++r) {
    const double pixels = span(first[r], last[r], v.width);
    departures.row_sums[r] = 65535.0 * pixels;
    departures.row_peaks[r] = pixels > 0 ? 65535.0 : 0.0;
  }
  // Whatever the outline's extents miss (a column between two points of a steep segment), the
  // blur's own reach around the path holds.
  return intersect_rect(feather_departure_reach(departures, radii, 128.0), full);
}

}  // namespace

Rect grown_rect(Rect rect, std::int64_t by) {
  return rect_from_bounds(std::int64_t{rect.x} - by, std::int64_t{rect.y} - by,
                          std::int64_t{rect.x} + rect.width + by, std::int64_t{rect.y} + rect.height + by)
      .value_or(Rect{});
}

Rect path_pixel_reach(const VectorPath& path) { return subpaths_pixel_reach(path, 0, path.subpaths.size()); }

std::uint8_t path_coverage_beyond(const VectorPath& path) {
  return path.empty() ? 255 : coverage_beyond(path, path_pixel_reach(path));
}

BoundedCoverage bounded_path_coverage(const VectorPath& path, Rect window) {
  BoundedCoverage out;
  if (window.empty()) return out;
  if (path.empty()) {
    out.beyond = 255;
    return out;
  }
  const Rect reach = path_pixel_reach(path);
  out.beyond = coverage_beyond(path, reach);
  const Rect near = reach.empty() ? Rect{} : intersect_rect(grown_rect(reach, 1), window);
  if (near.empty()) return out;
  // Every shape lies within the reach, so over `near` it is drawn as over the window; the
  // pixels the drawing trimmed away are 0 there.
  out.varying = widened(rasterize_vector_path(path, VectorRasterOptions{near}), near, 0);
  return out;
}

void invert_bounded_coverage(BoundedCoverage& coverage) {
  coverage.beyond = static_cast<std::uint8_t>(255 - coverage.beyond);
  if (coverage.varying.coverage.empty()) return;
  for (std::uint8_t& b : coverage.varying.coverage.mutable_bytes()) b = static_cast<std::uint8_t>(255 - b);
}

void weaken_bounded_coverage(BoundedCoverage& coverage, std::uint8_t density) {
  if (density == 255) return;
  const int d = density;
  const auto weakened = [d](int v) { return static_cast<std::uint8_t>((v * d + (255 - d) * 255 + 127) / 255); };
  coverage.beyond = weakened(coverage.beyond);
  if (coverage.varying.coverage.empty()) return;
  // Each of the 256 values weakened once, then looked up for every pixel.
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) table[std::size_t(v)] = weakened(v);
  for (std::uint8_t& b : coverage.varying.coverage.mutable_bytes()) b = table[b];
}

void widen_bounded_coverage(BoundedCoverage& coverage, Rect also, Rect window) {
  Rect rect = also.empty() ? Rect{} : intersect_rect(also, window);
  if (rect.empty()) return;
  if (!coverage.varying.coverage.empty()) rect = unite_rect(rect, coverage.varying.bounds);
  if (rect == coverage.varying.bounds) return;
  coverage.varying = widened(coverage.varying, rect, coverage.beyond);
}

Rect path_feather_shows(const VectorPath& path, const std::array<int, 3>& radii) {
  // Worked out for the path moved by whole pixels to stand by the origin, and moved back: the
  // answer then moves with the path exactly, and a path that moved (a drag, the budget's count
  // after it) finds it again instead of profiling its outline afresh.
  const std::optional<std::array<std::int32_t, 2>> origin = path_whole_origin(path);
  if (!origin) return outline_feather_shows(path, radii);
  VectorPath near = path;
  for (PathSubpath& subpath : near.subpaths) {
    for (PathAnchor& a : subpath.anchors) {
      for (double* v : {&a.x, &a.in_x, &a.out_x}) *v -= (*origin)[0];
      for (double* v : {&a.y, &a.in_y, &a.out_y}) *v -= (*origin)[1];
    }
  }
  OutlineShowsCache& cache = outline_shows_cache();
  std::optional<Rect> found;
  {
    const std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->radii != radii || !(it->path == near)) continue;
      found = it->shows;
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      break;
    }
  }
  if (!found) {
    found = outline_feather_shows(near, radii);
    const std::lock_guard lock(cache.mutex);
    cache.entries.push_front(OutlineShows{std::move(near), radii, *found});
    if (cache.entries.size() > kCachedOutlines) cache.entries.pop_back();
  }
  if (found->empty()) return {};
  const std::optional<Rect> moved = rect_from_bounds(std::int64_t{found->x} + (*origin)[0], std::int64_t{found->y} + (*origin)[1],
                                                     std::int64_t{found->x} + found->width + (*origin)[0],
                                                     std::int64_t{found->y} + found->height + (*origin)[1]);
  return moved ? *moved : outline_feather_shows(path, radii);
}

Rect feathered_coverage_shows(const BoundedCoverage& c, const std::array<int, 3>& radii) {
  if (c.varying.coverage.empty()) return {};
  const Rect v = c.varying.bounds;
  PlaneDepartures departures = plane_departures(v);
  for (int y = 0; y < v.height; ++y) {
    const std::span<const std::uint8_t> row = c.varying.coverage.row(y);
    for (int x = 0; x < v.width; ++x) {
      if (row[std::size_t(x)] != c.beyond) {
        add_plane_departure(departures, x, y, 257.0 * std::abs(int{row[std::size_t(x)]} - int{c.beyond}));
      }
    }
  }
  // A 16-bit sample within 128 of the value beyond (v x 257) rounds back to it: (s + 128) / 257.
  return feather_departure_reach(departures, radii, 128.0);
}

BoundedCoverage feather_bounded_coverage(const BoundedCoverage& c, Rect window, const std::array<int, 3>& radii,
                                         int b, Rect kept) {
  if (c.varying.coverage.empty()) return c;
  const Rect p = intersect_rect(grown_rect(c.varying.bounds, b), window);
  if (p.empty()) return c;
  BoundedCoverage out;
  out.beyond = c.beyond;
  // Past where the blur can carry the coverage far enough to show, it rounds to the value beyond.
  const Rect shows = kept.empty() ? Rect{} : feathered_coverage_shows(c, radii);
  const Rect part = shows.empty() ? Rect{} : intersect_rect(intersect_rect(p, kept), shows);
  if (part.empty()) return out;
  // The plane over p, worked out only over the part kept.
  const Rect v = c.varying.bounds;
  const UniformBeyondPlane plane{
      p.width, p.height, {v.x - p.x, v.y - p.y, v.width, v.height}, static_cast<std::uint16_t>(c.beyond * 257),
      [&c](int y, std::uint16_t* samples) {
        for (const std::uint8_t s : c.varying.coverage.row(y)) *samples++ = static_cast<std::uint16_t>(s * 257);
      }};
  out.varying = blank_coverage(part);
  const std::size_t width = std::size_t(part.width);
  std::uint8_t* bytes = out.varying.coverage.mutable_bytes().data();
  mask_feather_blur_window(plane, radii, {part.x - p.x, part.y - p.y, part.width, part.height},
                           [bytes, width](int y, const std::uint16_t* samples) {
                             std::uint8_t* row = bytes + std::size_t(y) * width;
                             for (std::size_t x = 0; x < width; ++x) {
                               row[x] = static_cast<std::uint8_t>((samples[x] + 128) / 257);
                             }
                           });
  return out;
}

}  // namespace kestro::render_detail
