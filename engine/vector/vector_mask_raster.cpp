// Vector-mask coverage, the feathered mask raster stored on a layer, bounded by what its
// path covers near the canvas, and the raster of a moved mask.
#include "vector/vector_mask_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "model/mask_feather.h"
#include "vector/detail/raster_edges.h"
#include "vector/path_coverage.h"

namespace kestro {

namespace {

// rect grown by b on every side, held to the 32-bit range.
Rect grown(Rect rect, int b) {
  return render_detail::rect_from_bounds(std::int64_t{rect.x} - b, std::int64_t{rect.y} - b,
                                         std::int64_t{rect.x} + rect.width + b,
                                         std::int64_t{rect.y} + rect.height + b)
      .value_or(Rect{});
}

bool inside(Rect inner, Rect outer) {
  return !inner.empty() && intersect_rect(inner, outer) == inner;
}

// Coverage over a window that varies only in `varying` and is `beyond` everywhere else in
// the window.
struct BoundedCoverage {
  CoverageBuffer varying;
  std::uint8_t beyond = 0;
};

// Every pixel a drawing of the path can touch, as the rasteriser bounds each shape.
Rect path_reach(const VectorPath& path) {
  return render_detail::subpaths_pixel_reach(path, 0, path.subpaths.size());
}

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
  return render_detail::coverage_at(c, probe.x, probe.y);
}

// c widened to rect (which holds it), zero where it had no pixel.
CoverageBuffer widened(const CoverageBuffer& c, Rect rect) {
  if (c.bounds == rect) return c;
  CoverageBuffer out = render_detail::blank_coverage(rect);
  if (c.coverage.empty()) return out;
  const std::uint8_t* in = c.coverage.const_bytes().data();
  std::uint8_t* bytes = out.coverage.mutable_bytes().data();
  for (int y = 0; y < c.bounds.height; ++y) {
    std::memcpy(bytes + std::size_t(c.bounds.y - rect.y + y) * std::size_t(rect.width) +
                    std::size_t(c.bounds.x - rect.x),
                in + std::size_t(y) * std::size_t(c.bounds.width), std::size_t(c.bounds.width));
  }
  return out;
}

// A path whose drawing lies within this many pixels of the canvas is drawn whole (over a
// window holding all it reaches), so that its drawing moves with it exactly wherever it
// crosses the canvas's edges; a larger one is drawn over the zone around the canvas only.
constexpr int kDrawnWholeReach = 2048;

// The window the path is drawn over for the canvas: the zone around it grown by the blur's
// reach b, and all the path reaches (and a pixel) when that lies within kDrawnWholeReach (and
// b) of the canvas.
Rect drawing_window(const VectorPath& path, Rect canvas, int b) {
  const Rect zone = vector_mask_raster_zone(canvas);
  const Rect window = b < 1 ? zone : grown(zone, b);
  if (window.empty() || path.empty()) return window;
  const Rect reach = path_reach(path);
  if (reach.empty()) return window;
  const Rect whole = grown(reach, 1);
  const std::int64_t near = std::int64_t{kDrawnWholeReach} + b;
  if (!inside(whole, grown(canvas, static_cast<int>(std::min<std::int64_t>(near, std::numeric_limits<int>::max()))))) {
    return window;
  }
  return unite_rect(window, whole);
}

// The path's coverage over window: what rasterize_vector_path gives over it, drawn only where
// the path reaches, and held over all of that reach and a pixel around it (the pixel keeps the
// reach of a path moved onto the same drawing points within the raster moved along). An empty
// path covers the whole window.
BoundedCoverage path_coverage(const VectorPath& path, Rect window) {
  BoundedCoverage out;
  if (window.empty()) return out;
  if (path.empty()) {
    out.beyond = 255;
    return out;
  }
  const Rect reach = path_reach(path);
  out.beyond = coverage_beyond(path, reach);
  const Rect near = reach.empty() ? Rect{} : intersect_rect(grown(reach, 1), window);
  if (near.empty()) return out;
  // Every shape lies within the reach, so over `near` it is drawn as over the window; the
  // pixels the drawing trimmed away are 0 there.
  out.varying = widened(rasterize_vector_path(path, VectorRasterOptions{near}), near);
  return out;
}

void invert(BoundedCoverage& c) {
  c.beyond = static_cast<std::uint8_t>(255 - c.beyond);
  if (c.varying.coverage.empty()) return;
  for (std::uint8_t& b : c.varying.coverage.mutable_bytes()) b = static_cast<std::uint8_t>(255 - b);
}

// c over window blurred with the three radii (reach b) through a 16-bit plane. The blur
// leaves a uniform value as it is, so only the varying part grown by the reach is worked on;
// beyond it every sample the passes read holds the uniform value, as the whole window's
// plane would, and the window's own edges end the passes as before.
BoundedCoverage feathered(const BoundedCoverage& c, Rect window, const std::array<int, 3>& radii,
                          int b) {
  if (c.varying.coverage.empty()) return c;
  const Rect p = intersect_rect(grown(c.varying.bounds, b), window);
  if (p.empty()) return c;
  const std::size_t width = std::size_t(p.width);
  std::vector<std::uint16_t> plane(width * std::size_t(p.height),
                                   static_cast<std::uint16_t>(c.beyond * 257));
  const Rect v = c.varying.bounds;
  const std::uint8_t* in = c.varying.coverage.const_bytes().data();
  for (int y = 0; y < v.height; ++y) {
    std::uint16_t* row = plane.data() + std::size_t(v.y - p.y + y) * width + std::size_t(v.x - p.x);
    const std::uint8_t* src = in + std::size_t(y) * std::size_t(v.width);
    for (int x = 0; x < v.width; ++x) row[x] = static_cast<std::uint16_t>(src[x] * 257);
  }
  mask_feather_blur(plane, p.width, p.height, radii);
  BoundedCoverage out;
  out.beyond = c.beyond;
  out.varying = render_detail::blank_coverage(p);
  std::uint8_t* bytes = out.varying.coverage.mutable_bytes().data();
  for (std::size_t i = 0; i < plane.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>((plane[i] + 128) / 257);
  }
  return out;
}

// The part of c inside rect, copied; empty when they do not meet.
CoverageBuffer cut_to(const CoverageBuffer& c, Rect rect) {
  if (c.coverage.empty()) return {};
  const Rect part = intersect_rect(c.bounds, rect);
  if (part.empty()) return {};
  if (part == c.bounds) return c;
  CoverageBuffer out = render_detail::blank_coverage(part);
  const std::uint8_t* in = c.coverage.const_bytes().data();
  std::uint8_t* bytes = out.coverage.mutable_bytes().data();
  for (int y = 0; y < part.height; ++y) {
    std::memcpy(bytes + std::size_t(y) * std::size_t(part.width),
                in + std::size_t(part.y - c.bounds.y + y) * std::size_t(c.bounds.width) +
                    std::size_t(part.x - c.bounds.x),
                std::size_t(part.width));
  }
  return out;
}

// The blur's reach of a feather and its radii; 0 without a feather.
int feather_reach(double feather, std::array<int, 3>& radii) {
  radii = {0, 0, 0};
  if (!(feather > 0.05)) return 0;
  radii = mask_feather_box_radii(feather);
  const std::int64_t b = std::int64_t{radii[0]} + radii[1] + radii[2];
  return static_cast<int>(std::min<std::int64_t>(b, std::numeric_limits<int>::max()));
}

// The drawing grid's value of a coordinate (1/256 pixel), as the rasteriser rounds it.
std::int64_t drawn_at(double v) { return render_detail::to_fixed(v); }

// Whether a drawing of the path over a clip reaching to the window's edges draws, inside the
// window, what a drawing over any larger clip draws there. The rasteriser cuts each edge that
// crosses the clip's sides where it crosses them, rounded to its grid, and the pieces' crossings
// of the rows then move by that rounding: only a horizontal or vertical piece is cut exactly.
// So no other piece of the path (its control points' box) may straddle a side of the window.
bool drawn_as_unclipped(const VectorPath& path, Rect window) {
  const std::int64_t left = 256 * std::int64_t{window.x};
  const std::int64_t right = left + 256 * std::int64_t{window.width};
  const std::int64_t top = 256 * std::int64_t{window.y};
  const std::int64_t bottom = top + 256 * std::int64_t{window.height};
  const auto straddles = [](std::int64_t lo, std::int64_t hi, std::int64_t line) {
    return lo < line && hi > line;
  };
  for (const PathSubpath& subpath : path.subpaths) {
    if (!render_detail::subpath_is_finite(subpath)) continue;  // draws nothing
    const std::size_t n = subpath.anchors.size();
    for (std::size_t k = 0; k < n; ++k) {
      const PathAnchor& a = subpath.anchors[k];
      const PathAnchor& b = subpath.anchors[(k + 1) % n];
      const std::array<std::int64_t, 4> xs{drawn_at(a.x), drawn_at(a.out_x), drawn_at(b.in_x),
                                           drawn_at(b.x)};
      const std::array<std::int64_t, 4> ys{drawn_at(a.y), drawn_at(a.out_y), drawn_at(b.in_y),
                                           drawn_at(b.y)};
      const auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
      const auto [y0, y1] = std::minmax_element(ys.begin(), ys.end());
      if (*x0 == *x1 || *y0 == *y1) continue;
      if (straddles(*x0, *x1, left) || straddles(*x0, *x1, right) || straddles(*y0, *y1, top) ||
          straddles(*y0, *y1, bottom)) {
        return false;
      }
    }
  }
  return true;
}

template <typename Visit>
bool each_coordinate_pair(const VectorPath& a, const VectorPath& b, Visit visit) {
  if (a.subpaths.size() != b.subpaths.size()) return false;
  for (std::size_t s = 0; s < a.subpaths.size(); ++s) {
    const PathSubpath& p = a.subpaths[s];
    const PathSubpath& q = b.subpaths[s];
    if (p.anchors.size() != q.anchors.size() || p.closed != q.closed ||
        p.operation != q.operation || p.shape_group != q.shape_group) {
      return false;
    }
    for (std::size_t k = 0; k < p.anchors.size(); ++k) {
      const PathAnchor& m = p.anchors[k];
      const PathAnchor& n = q.anchors[k];
      if (!visit(m.x, n.x, true) || !visit(m.y, n.y, false) || !visit(m.in_x, n.in_x, true) ||
          !visit(m.in_y, n.in_y, false) || !visit(m.out_x, n.out_x, true) ||
          !visit(m.out_y, n.out_y, false)) {
        return false;
      }
    }
  }
  return true;
}

// The point the file holds nearest `ideal` whose drawing-grid value is `target`, searched
// within a few of the file's steps around `stored`; `stored` when there is none.
double on_drawing_grid(double stored, double ideal, std::int64_t target, int extent) {
  constexpr int kSteps = 4;
  const std::int64_t fixed = path_coordinate_to_fixed(stored, extent);
  double best = stored;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int k = -kSteps; k <= kSteps; ++k) {
    const std::int64_t f = fixed + k;
    if (k == 0 || f < std::numeric_limits<std::int32_t>::min() ||
        f > std::numeric_limits<std::int32_t>::max()) {
      continue;
    }
    const double candidate = path_coordinate_from_fixed(static_cast<int>(f), extent);
    if (!std::isfinite(candidate) || path_coordinate_to_fixed(candidate, extent) != f ||
        drawn_at(candidate) != target) {
      continue;
    }
    const double distance = std::abs(candidate - ideal);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

CoverageBuffer rasterize_vector_mask_coverage(const LayerVectorMask& mask, Rect rect) {
  CoverageBuffer c = rasterize_vector_path(mask.path, VectorRasterOptions{rect});
  if (!mask.invert) return c;
  CoverageBuffer inverted = render_detail::full_coverage(rect);
  if (inverted.coverage.empty() || c.coverage.empty()) return inverted;
  std::uint8_t* bytes = inverted.coverage.mutable_bytes().data();
  const std::uint8_t* in = c.coverage.const_bytes().data();
  for (int y = 0; y < c.bounds.height; ++y) {
    std::uint8_t* row = bytes + std::size_t(c.bounds.y - rect.y + y) * std::size_t(rect.width) +
                        std::size_t(c.bounds.x - rect.x);
    const std::uint8_t* src = in + std::size_t(y) * std::size_t(c.bounds.width);
    for (int x = 0; x < c.bounds.width; ++x) row[x] = static_cast<std::uint8_t>(255 - src[x]);
  }
  return inverted;
}

Rect vector_mask_raster_zone(Rect canvas) {
  return canvas.empty() ? Rect{} : grown(canvas, kVectorMaskRasterMargin);
}

void update_vector_mask_raster(Layer& layer, Rect rect) {
  if (!layer.vector_mask()) return;
  LayerVectorMask mask = *layer.vector_mask();
  std::array<int, 3> radii{};
  const int b = feather_reach(mask.feather, radii);
  const Rect zone = vector_mask_raster_zone(rect);
  BoundedCoverage c;
  if (!zone.empty()) {
    // The window's edges lie the blur's reach away from every pixel kept.
    const Rect window = drawing_window(mask.path, rect, b);
    c = path_coverage(mask.path, window);
    if (mask.invert) invert(c);
    if (b >= 1) c = feathered(c, window, radii, b);
  }
  const CoverageBuffer kept = cut_to(c.varying, zone);
  mask.raster_bounds = kept.bounds;
  mask.raster = kept.coverage;
  mask.raster_area = rect.empty() ? Rect{} : rect;
  mask.raster_fill = c.beyond;
  layer.set_vector_mask(std::move(mask));
}

bool vector_mask_raster_moves_along(const LayerVectorMask& before, const LayerVectorMask& moved,
                                    int dx, int dy, Rect canvas) {
  // The drawing rounds halves away from 0, so only points that stay on one side of it (as
  // they do on a canvas at the origin) move their drawing exactly.
  if (canvas.empty() || canvas.x < 0 || canvas.y < 0 || before.raster_area != canvas ||
      moved.raster_area != canvas || before.path.empty() || before.invert != moved.invert ||
      before.feather != moved.feather || before.raster_fill != moved.raster_fill) {
    return false;
  }
  const bool exact = each_coordinate_pair(before.path, moved.path, [&](double a, double b, bool x) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    return drawn_at(b) == drawn_at(a) + 256 * std::int64_t{x ? dx : dy};
  });
  if (!exact) return false;
  // Both drawings, the one the raster came from and the moved one, are cut by no side of the
  // window they are drawn over (the raster carried along was drawn so, or it would not have
  // been carried), so the moved one is the other moved by the step.
  std::array<int, 3> radii{};
  const int b = feather_reach(before.feather, radii);
  if (!drawn_as_unclipped(before.path, drawing_window(before.path, canvas, b)) ||
      !drawn_as_unclipped(moved.path, drawing_window(moved.path, canvas, b))) {
    return false;
  }
  // The raster moved with the mask.
  if (before.raster.empty() != moved.raster.empty()) return false;
  if (!before.raster.empty()) {
    const Rect b0 = before.raster_bounds;
    const Rect shifted{static_cast<std::int32_t>(std::int64_t{b0.x} + dx),
                       static_cast<std::int32_t>(std::int64_t{b0.y} + dy), b0.width, b0.height};
    if (moved.raster_bounds != shifted) return false;
  }
  // Each of its pixels is the moved drawing's there; the canvas away from the moved drawing
  // and its blur holds the fill, and the rest of the canvas must lie in the raster.
  const Rect reach = path_reach(moved.path);
  const Rect needed = reach.empty() ? Rect{} : intersect_rect(grown(reach, b), canvas);
  if (needed.empty()) return true;
  return !moved.raster.empty() && inside(needed, moved.raster_bounds);
}

void keep_moved_path_on_drawing_grid(const VectorPath& before, VectorPath& moved, int dx, int dy,
                                     int width, int height) {
  if (width < 1 || height < 1) return;
  if (before.subpaths.size() != moved.subpaths.size()) return;
  for (std::size_t s = 0; s < before.subpaths.size(); ++s) {
    const std::vector<PathAnchor>& from = before.subpaths[s].anchors;
    std::vector<PathAnchor>& to = moved.subpaths[s].anchors;
    if (from.size() != to.size()) return;
    for (std::size_t k = 0; k < from.size(); ++k) {
      const auto settle = [](double old, double& now, int delta, int extent) {
        if (!std::isfinite(old) || !std::isfinite(now)) return;
        const std::int64_t target = drawn_at(old) + 256 * std::int64_t{delta};
        if (drawn_at(now) == target) return;
        now = on_drawing_grid(now, old + delta, target, extent);
      };
      settle(from[k].x, to[k].x, dx, width);
      settle(from[k].y, to[k].y, dy, height);
      settle(from[k].in_x, to[k].in_x, dx, width);
      settle(from[k].in_y, to[k].in_y, dy, height);
      settle(from[k].out_x, to[k].out_x, dx, width);
      settle(from[k].out_y, to[k].out_y, dy, height);
    }
  }
}

}  // namespace kestro
