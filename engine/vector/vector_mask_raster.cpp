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

bool inside(Rect inner, Rect outer) {
  return !inner.empty() && intersect_rect(inner, outer) == inner;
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

void update_vector_mask_raster(Layer& layer, Rect rect) {
  if (!layer.vector_mask()) return;
  LayerVectorMask mask = *layer.vector_mask();
  std::array<int, 3> radii{};
  const int b = feather_reach(mask.feather, radii);
  const Rect zone = vector_mask_raster_zone(rect);
  BoundedCoverage c;
  if (!zone.empty()) {
    // The window's edges lie the blur's reach away from every pixel kept, and a drawing over a
    // window is the part of any larger one that it holds.
    const Rect window = b < 1 ? zone : grown_rect(zone, b);
    c = render_detail::bounded_path_coverage(mask.path, window);
    if (mask.invert) render_detail::invert_bounded_coverage(c);
    if (b >= 1) c = render_detail::feather_bounded_coverage(c, window, radii, b);
  }
  const CoverageBuffer kept = cut_to(c.varying, zone);
  mask.raster.bounds = kept.bounds;
  mask.raster.pixels = kept.coverage;
  mask.raster.area = rect.empty() ? Rect{} : rect;
  mask.raster.beyond = {c.beyond, 0, 0, 0};
  layer.set_vector_mask(std::move(mask));
}

bool vector_mask_raster_moves_along(const LayerVectorMask& before, const LayerVectorMask& moved,
                                    int dx, int dy, Rect canvas) {
  if (canvas.empty() || before.raster.area != canvas || moved.raster.area != canvas || before.path.empty() ||
      before.invert != moved.invert || before.feather != moved.feather ||
      before.raster.beyond != moved.raster.beyond) {
    return false;
  }
  if (!path_moves_exactly(before.path, moved.path, dx, dy)) return false;
  // The raster moved with the mask.
  if (before.raster.pixels.empty() != moved.raster.pixels.empty()) return false;
  if (!before.raster.pixels.empty()) {
    const Rect b0 = before.raster.bounds;
    const Rect shifted{static_cast<std::int32_t>(std::int64_t{b0.x} + dx),
                       static_cast<std::int32_t>(std::int64_t{b0.y} + dy), b0.width, b0.height};
    if (moved.raster.bounds != shifted) return false;
  }
  // A drawing over any window is the part of a larger one it holds, and the moved path draws
  // the drawing moved by the step, so each pixel carried along is the moved drawing's there.
  // The canvas away from the moved drawing and its blur holds the fill, and the rest of the
  // canvas must lie in the raster.
  std::array<int, 3> radii{};
  const int b = feather_reach(before.feather, radii);
  const Rect reach = render_detail::path_pixel_reach(moved.path);
  const Rect needed = reach.empty() ? Rect{} : intersect_rect(grown_rect(reach, b), canvas);
  if (needed.empty()) return true;
  return !moved.raster.pixels.empty() && inside(needed, moved.raster.bounds);
}

}  // namespace kestro
