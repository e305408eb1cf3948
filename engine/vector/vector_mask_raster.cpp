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
#include "vector/detail/bounded_coverage.h"
#include "vector/detail/raster_edges.h"
#include "vector/path_raster_moves.h"
#include "vector/path_coverage.h"

namespace kestro {

namespace {

using render_detail::BoundedCoverage;
using render_detail::grown_rect;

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
  return canvas.empty() ? Rect{} : grown_rect(canvas, kVectorMaskRasterMargin);
}

Rect vector_mask_raster_reach(const LayerVectorMask& mask, Rect canvas) {
  if (canvas.empty() || mask.path.empty()) return {};
  const Rect reach = render_detail::path_pixel_reach(mask.path);
  if (reach.empty()) return {};
  // The drawing holds the reach and a pixel around it, which the blur spreads by its reach; a
  // feathered drawing holds no more than where its outline's coverage can show once blurred.
  std::array<int, 3> radii{};
  const int b = feather_reach(mask.feather, radii);
  Rect held = grown_rect(reach, std::int64_t{b} + 1);
  if (b >= 1) held = intersect_rect(held, render_detail::path_feather_shows(mask.path, radii));
  return intersect_rect(held, vector_mask_raster_zone(canvas));
}

namespace {

// The mask's drawing over `window`: its coverage where it varies there, feathered (the blur's
// reach around the window drawn too), and the value it has everywhere else.
PathRaster mask_drawing(const LayerVectorMask& mask, Rect window) {
  std::array<int, 3> radii{};
  const int b = feather_reach(mask.feather, radii);
  BoundedCoverage c;
  if (!window.empty()) {
    // A drawing over a window is the part of any larger one that it holds; one over a window the
    // feathered outline cannot reach holds its value beyond alone, taken without drawing it.
    const bool reached = b < 1 || !intersect_rect(window, render_detail::path_feather_shows(mask.path, radii)).empty();
    const Rect working = b < 1 ? window : grown_rect(window, b);
    if (reached) {
      c = render_detail::bounded_path_coverage(mask.path, working);
    } else {
      c.beyond = render_detail::path_coverage_beyond(mask.path);
    }
    if (mask.invert) render_detail::invert_bounded_coverage(c);
    if (b >= 1 && reached) c = render_detail::feather_bounded_coverage(c, working, radii, b, window);
  }
  const CoverageBuffer kept = cut_to(c.varying, window);
  return PathRaster{window, kept.bounds, kept.coverage, {c.beyond, 0, 0, 0}};
}

}  // namespace

void update_vector_mask_raster(Layer& layer, Rect rect) {
  if (!layer.vector_mask()) return;
  LayerVectorMask mask = *layer.vector_mask();
  PathRaster drawn = mask_drawing(mask, vector_mask_raster_zone(rect));
  drawn.area = rect.empty() ? Rect{} : rect;
  mask.raster = std::move(drawn);
  layer.set_vector_mask(std::move(mask));
}

bool move_vector_mask_raster(Layer& layer, const LayerVectorMask& before, int dx, int dy, Rect canvas) {
  const LayerVectorMask* now = layer.vector_mask().get();
  if (now == nullptr || canvas.empty() || before.raster.area != canvas || before.path.empty() ||
      before.invert != now->invert || before.feather != now->feather ||
      !path_moves_exactly(before.path, now->path, dx, dy)) {
    return false;
  }
  // The moved drawing varies only within its path's reach grown by the blur's, and within that
  // only as far as the blur can carry the path's coverage before it rounds back to the value
  // beyond.
  std::array<int, 3> radii{};
  const int b = feather_reach(now->feather, radii);
  const Rect path_reach = render_detail::path_pixel_reach(now->path);
  const Rect reach = path_reach.empty() ? Rect{}
                     : b >= 1           ? render_detail::path_feather_shows(now->path, radii)
                                        : path_reach;
  std::optional<PathRaster> moved =
      shifted_path_raster(before.raster, dx, dy, canvas, reach, kPathRasterSlack,
                          [&](Rect window) { return mask_drawing(*now, window); }, run_on_engine_workers, b);
  if (!moved) return false;
  if (moved->bounds == now->raster.bounds && moved->area == now->raster.area &&
      moved->pixels.storage_identity() == now->raster.pixels.storage_identity()) {
    return true;
  }
  LayerVectorMask carried = *now;
  carried.raster = std::move(*moved);
  layer.set_vector_mask_translated(std::move(carried));
  return true;
}

}  // namespace kestro
