// Vector-mask coverage and the feathered mask raster stored on a layer.
#include "vector/vector_mask_raster.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

// c over P blurred with the three radii, through a 16-bit plane.
CoverageBuffer feathered(const CoverageBuffer& c, Rect p, const std::array<int, 3>& radii) {
  const std::size_t width = std::size_t(p.width);
  std::vector<std::uint16_t> plane(width * std::size_t(p.height), 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      plane[std::size_t(y) * width + std::size_t(x)] = static_cast<std::uint16_t>(
          render_detail::coverage_at(c, std::int64_t{p.x} + x, std::int64_t{p.y} + y) * 257);
    }
  }
  mask_feather_blur(plane, p.width, p.height, radii);
  CoverageBuffer out = render_detail::blank_coverage(p);
  std::uint8_t* bytes = out.coverage.mutable_bytes().data();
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

}  // namespace

CoverageBuffer rasterize_vector_mask_coverage(const LayerVectorMask& mask, Rect rect) {
  CoverageBuffer c = rasterize_vector_path(mask.path, VectorRasterOptions{rect});
  if (!mask.invert) return c;
  CoverageBuffer inverted = render_detail::full_coverage(rect);
  if (inverted.coverage.empty()) return inverted;
  std::uint8_t* bytes = inverted.coverage.mutable_bytes().data();
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      bytes[std::size_t(y) * std::size_t(rect.width) + std::size_t(x)] = static_cast<std::uint8_t>(
          255 - render_detail::coverage_at(c, std::int64_t{rect.x} + x, std::int64_t{rect.y} + y));
    }
  }
  return inverted;
}

void update_vector_mask_raster(Layer& layer, Rect rect) {
  if (!layer.vector_mask()) return;
  LayerVectorMask mask = *layer.vector_mask();
  std::array<int, 3> radii{0, 0, 0};
  std::int64_t b = 0;
  if (mask.feather > 0.05) {
    radii = mask_feather_box_radii(mask.feather);
    b = std::int64_t{radii[0]} + radii[1] + radii[2];
  }
  CoverageBuffer c;
  if (b < 1 || rect.empty()) {
    c = rasterize_vector_mask_coverage(mask, rect);
  } else {
    const int reach = static_cast<int>(std::min<std::int64_t>(b, std::numeric_limits<int>::max()));
    const Rect wide = grown(rect, reach);
    c = rasterize_vector_mask_coverage(mask, wide);
    if (!c.coverage.empty()) {
      const Rect p = intersect_rect(grown(c.bounds, reach), wide);
      if (!p.empty()) c = feathered(c, p, radii);
    }
    c = cut_to(c, rect);
  }
  mask.raster_bounds = c.bounds;
  mask.raster = std::move(c.coverage);
  layer.set_vector_mask(std::move(mask));
}

}  // namespace kestro
