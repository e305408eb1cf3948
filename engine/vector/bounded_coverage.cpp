// Coverage held where it varies: drawing a path's coverage over the pixels it reaches, the
// value everywhere else, and inverting, weakening, widening and feathering such coverage.
#include "vector/detail/bounded_coverage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "model/mask_feather_reach.h"
#include "model/mask_feather_window.h"
#include "vector/detail/raster_edges.h"
#include "vector/path_coverage.h"

namespace kestro::render_detail {
namespace {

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

}  // namespace

Rect grown_rect(Rect rect, std::int64_t by) {
  return rect_from_bounds(std::int64_t{rect.x} - by, std::int64_t{rect.y} - by,
                          std::int64_t{rect.x} + rect.width + by, std::int64_t{rect.y} + rect.height + by)
      .value_or(Rect{});
}

Rect path_pixel_reach(const VectorPath& path) { return subpaths_pixel_reach(path, 0, path.subpaths.size()); }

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
  for (std::uint8_t& b : coverage.varying.coverage.mutable_bytes()) b = weakened(b);
}

void widen_bounded_coverage(BoundedCoverage& coverage, Rect also, Rect window) {
  Rect rect = also.empty() ? Rect{} : intersect_rect(also, window);
  if (rect.empty()) return;
  if (!coverage.varying.coverage.empty()) rect = unite_rect(rect, coverage.varying.bounds);
  if (rect == coverage.varying.bounds) return;
  coverage.varying = widened(coverage.varying, rect, coverage.beyond);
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
