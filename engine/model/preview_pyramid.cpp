// Building reduced preview documents: shrinking layers, masks and effects, and the reuse
// of reduced rasters between builds.
#include "model/preview_pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/effect_padding.h"
#include "model/layer_vector_mask.h"
#include "model/preview_downscale.h"
#include "model/render_bounds.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

constexpr std::size_t kPixelsSlot = 0;
constexpr std::size_t kMaskSlot = 1;
constexpr std::size_t kVectorMaskSlot = 2;

// Shifting by the level divides by 2^level rounding toward minus infinity, for negative
// values too; past 62 the result no longer changes for 32-bit inputs.
int shift_of(int level) { return std::clamp(level, 0, 62); }

std::int64_t floor_scaled(std::int64_t value, int level) { return value >> shift_of(level); }

std::int64_t ceil_scaled(std::int64_t value, int level) { return -((-value) >> shift_of(level)); }

// A rectangle that still covers every source pixel and is never empty (an empty one is
// returned unchanged).
Rect scaled_bounds_endpoints(Rect r, int level) {
  if (r.empty()) return r;
  const std::int64_t x0 = floor_scaled(r.x, level);
  const std::int64_t y0 = floor_scaled(r.y, level);
  const std::int64_t x1 = ceil_scaled(std::int64_t{r.x} + r.width, level);
  const std::int64_t y1 = ceil_scaled(std::int64_t{r.y} + r.height, level);
  return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
          static_cast<std::int32_t>(std::max<std::int64_t>(x1 - x0, 1)),
          static_cast<std::int32_t>(std::max<std::int64_t>(y1 - y0, 1))};
}

// The rectangle of reduced pixels: the source position divided down, the reduced size.
Rect scaled_origin(Rect source, const PixelBuffer& reduced, int level) {
  return {static_cast<std::int32_t>(floor_scaled(source.x, level)),
          static_cast<std::int32_t>(floor_scaled(source.y, level)), reduced.width(),
          reduced.height()};
}

bool same_storage(const PixelBuffer& a, const PixelBuffer& b) {
  return a.storage_identity() == b.storage_identity() && a.width() == b.width() &&
         a.height() == b.height() && a.format() == b.format();
}

PixelBuffer cached_preview_surface(const PixelBuffer& source, int level, PreviewScaleCache* cache,
                                   std::uint64_t layer_id, std::size_t slot) {
  if (cache == nullptr) return downscale_pixel_buffer_by_level(source, level);
  PreviewScaleCache::Surface& surface = cache->surfaces[layer_id][slot];
  if (!same_storage(surface.source, source)) {
    surface.scaled = downscale_pixel_buffer_by_level(source, level);
    surface.source = source;
  }
  return surface.scaled;
}

// A vector mask whose raster stands for all of the area it was drawn for (an inverted mask,
// or one covering the area around its shape) is reduced as that whole area would be: its
// raster (its part in the area, at b) is widened with the fill to the area's blocks of 2^level pixels (or to the area's
// edge), which reduce to what the whole area's do; the fill reduces to itself. Nothing
// for other masks, which are reduced from their own corner.
std::optional<Rect> area_aligned_extent(const LayerVectorMask& mask, Rect b, int level) {
  const Rect area = mask.raster.area;
  if (area.empty() || (!mask.invert && mask.raster.beyond[0] == 0) || b.empty() || mask.raster.pixels.empty() ||
      intersect_rect(b, area) != b) {
    return std::nullopt;
  }
  const auto aligned = [level](std::int64_t origin, std::int64_t start, std::int64_t end,
                               std::int64_t limit) {
    const std::int64_t first = origin + (floor_scaled(start - origin, level) << shift_of(level));
    const std::int64_t blocks = ceil_scaled(end - origin, level);
    const std::int64_t last = std::min(limit, origin + (blocks << shift_of(level)));
    return std::pair{first, last};
  };
  const auto [x0, x1] = aligned(area.x, b.x, std::int64_t{b.x} + b.width, std::int64_t{area.x} + area.width);
  const auto [y0, y1] = aligned(area.y, b.y, std::int64_t{b.y} + b.height, std::int64_t{area.y} + area.height);
  return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
              static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

// The rectangle of the mask's raster that readers take: its part in the area it was drawn
// for (the raster may reach past it).
Rect raster_bounds_in_area(const LayerVectorMask& mask) {
  return mask.raster.area.empty() ? mask.raster.bounds
                                  : intersect_rect(mask.raster.bounds, mask.raster.area);
}

// The mask with its raster cut to what readers take of it, which is all a preview reduces.
LayerVectorMask raster_in_area(const LayerVectorMask& mask) {
  const Rect part = raster_bounds_in_area(mask);
  if (part == mask.raster.bounds || mask.raster.pixels.empty()) return mask;
  LayerVectorMask out = mask;
  out.raster.pixels = {};
  out.raster.bounds = part;
  if (part.empty()) return out;
  out.raster.pixels = PixelBuffer(part.width, part.height, PixelFormat::gray8());
  for (int y = 0; y < part.height; ++y) {
    const std::uint8_t* src = mask.raster.pixels.row(part.y - mask.raster.bounds.y + y).data() +
                              std::size_t(part.x - mask.raster.bounds.x);
    std::copy(src, src + part.width, out.raster.pixels.row(y).data());
  }
  return out;
}

// The mask's raster widened to `extent` (which holds its bounds) with its fill.
PixelBuffer widened_raster(const LayerVectorMask& mask, Rect extent) {
  const Rect b = mask.raster.bounds;
  if (extent == b) return mask.raster.pixels;
  PixelBuffer out(extent.width, extent.height, PixelFormat::gray8());
  std::span<std::uint8_t> bytes = out.mutable_bytes();
  std::fill(bytes.begin(), bytes.end(), mask.raster.beyond[0]);
  const std::size_t rows = std::size_t(std::min(b.height, mask.raster.pixels.height()));
  const std::size_t columns = std::size_t(std::min(b.width, mask.raster.pixels.width()));
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint8_t* src = mask.raster.pixels.row(static_cast<int>(y)).data();
    std::copy(src, src + columns,
              bytes.begin() + std::ptrdiff_t((std::size_t(b.y - extent.y) + y) * std::size_t(extent.width) +
                                             std::size_t(b.x - extent.x)));
  }
  return out;
}

// The area a vector mask's raster was drawn for, reduced as the raster of all of it was.
Rect scaled_area(Rect area, int level) {
  if (area.empty()) return area;
  return {static_cast<std::int32_t>(floor_scaled(area.x, level)),
          static_cast<std::int32_t>(floor_scaled(area.y, level)),
          preview_scaled_dimension(area.width, level), preview_scaled_dimension(area.height, level)};
}

void shrink_style(LayerStyle& style, float d) {
  for (LayerDropShadow& e : style.drop_shadows) {
    e.distance /= d;
    e.size /= d;
  }
  for (LayerInnerShadow& e : style.inner_shadows) {
    e.distance /= d;
    e.size /= d;
  }
  for (LayerOuterGlow& e : style.outer_glows) e.size /= d;
  for (LayerInnerGlow& e : style.inner_glows) e.size /= d;
  for (LayerSatin& e : style.satins) {
    e.distance /= d;
    e.size /= d;
  }
  for (LayerStroke& e : style.strokes) e.size /= d;
  for (LayerBevelEmboss& e : style.bevels) {
    e.size /= d;
    e.soften /= d;
  }
}

void shrink_layer_for_preview(Layer& layer, int level, PreviewScaleCache* cache) {
  const double d = std::ldexp(1.0, level);
  const std::uint64_t id = layer.id();

  const Layer& read = layer;  // reads must not advance revisions
  if (read.kind() == LayerKind::group || read.pixels().empty()) {
    if (read.kind() == LayerKind::group) {
      for (Layer& child : layer.children()) shrink_layer_for_preview(child, level, cache);
    }
    layer.set_bounds(scaled_bounds_endpoints(read.bounds(), level));
  } else {
    const Rect source_bounds = read.bounds();
    PixelBuffer reduced = cached_preview_surface(read.pixels(), level, cache, id, kPixelsSlot);
    const Rect bounds = scaled_origin(source_bounds, reduced, level);
    layer.pixels() = std::move(reduced);  // keeps the layer's kind, unlike set_pixels
    layer.set_bounds(bounds);
  }

  if (read.mask()) {
    std::optional<LayerMask>& mask = layer.mask();
    if (mask->pixels.empty()) {
      mask->bounds = scaled_bounds_endpoints(mask->bounds, level);
    } else {
      mask->pixels = cached_preview_surface(mask->pixels, level, cache, id, kMaskSlot);
      mask->bounds = scaled_origin(mask->bounds, mask->pixels, level);
    }
    mask->feather /= d;
    mask->feather_canvas = scaled_bounds_endpoints(mask->feather_canvas, level);
  }

  if (layer.vector_mask()) {
    LayerVectorMask mask = raster_in_area(*layer.vector_mask());
    if (const std::optional<Rect> extent = area_aligned_extent(mask, mask.raster.bounds, level)) {
      mask.raster.pixels = downscale_pixel_buffer_by_level(widened_raster(mask, *extent), level);
      mask.raster.bounds = scaled_origin(*extent, mask.raster.pixels, level);
    } else if (mask.raster.pixels.empty()) {
      mask.raster.bounds = scaled_bounds_endpoints(mask.raster.bounds, level);
    } else {
      mask.raster.pixels = cached_preview_surface(mask.raster.pixels, level, cache, id, kVectorMaskSlot);
      mask.raster.bounds = scaled_origin(mask.raster.bounds, mask.raster.pixels, level);
    }
    mask.raster.area = scaled_area(mask.raster.area, level);
    mask.feather /= d;
    layer.set_vector_mask(std::move(mask));
  }

  shrink_style(layer.layer_style(), static_cast<float>(d));
}

void prune_cache(const Document& document, PreviewScaleCache& cache) {
  std::erase_if(cache.surfaces, [&document](const auto& entry) {
    return document.find_layer(entry.first) == nullptr;
  });
  for (auto& [id, slots] : cache.surfaces) {
    const Layer& layer = *document.find_layer(id);
    if (layer.pixels().empty()) slots[kPixelsSlot] = {};
    if (!layer.mask() || layer.mask()->pixels.empty()) slots[kMaskSlot] = {};
    if (!layer.vector_mask() || layer.vector_mask()->raster.pixels.empty()) slots[kVectorMaskSlot] = {};
  }
}

}  // namespace

Document build_preview_scaled_document(const Document& document, int level,
                                       PreviewScaleCache* cache) {
  Document preview = document;
  if (level < 1) return preview;
  if (cache != nullptr) {
    if (cache->level != level) cache->surfaces.clear();
    cache->level = level;
    prune_cache(document, *cache);
  }
  // The layers shrink before the canvas: resizing the canvas re-stores the feather canvas
  // of feathered masks, which shrinking would otherwise divide a second time.
  for (Layer& layer : preview.layers()) shrink_layer_for_preview(layer, level, cache);
  preview.resize_canvas(preview_scaled_dimension(document.width(), level),
                        preview_scaled_dimension(document.height(), level));
  return preview;
}

void retarget_preview_scaled_layer_bounds(Layer& preview, const Layer& source, int level) {
  if (level < 1) return;
  if (source.kind() == LayerKind::group || source.pixels().empty()) {
    preview.set_bounds(scaled_bounds_endpoints(source.bounds(), level));
  } else {
    preview.set_bounds(scaled_origin(source.bounds(), preview.pixels(), level));
  }

  if (std::as_const(preview).mask() && source.mask()) {
    const Rect source_bounds = source.mask()->bounds;
    std::optional<LayerMask>& mask = preview.mask();
    mask->bounds = mask->pixels.empty() ? scaled_bounds_endpoints(source_bounds, level)
                                        : scaled_origin(source_bounds, mask->pixels, level);
  }

  if (preview.vector_shape() && source.vector_shape()) {
    preview.set_vector_shape(*source.vector_shape());
  }

  if (preview.vector_mask() && source.vector_mask()) {
    const LayerVectorMask& reduced = *preview.vector_mask();
    LayerVectorMask mask = *source.vector_mask();
    mask.raster.pixels = reduced.raster.pixels;
    mask.feather = reduced.feather;
    const Rect in_area = raster_bounds_in_area(*source.vector_mask());
    const std::optional<Rect> extent = area_aligned_extent(*source.vector_mask(), in_area, level);
    const Rect from = extent.value_or(in_area);
    mask.raster.bounds = reduced.raster.pixels.empty() ? scaled_bounds_endpoints(from, level)
                                                : scaled_origin(from, reduced.raster.pixels, level);
    mask.raster.area = scaled_area(source.vector_mask()->raster.area, level);
    preview.set_vector_mask(std::move(mask));
  }
}

bool layer_style_preview_is_expensive(const Layer& layer, Rect view) {
  const int padding = layer_effect_padding(layer);
  if (padding < 1 || view.empty()) return false;
  if (padding > 95) return true;
  const Rect covered = intersect_rect(view, layer_render_bounds(layer));
  const std::int64_t view_area = std::int64_t{view.width} * view.height;
  return view_area > 0 &&
         4 * std::int64_t{covered.width} * covered.height >= view_area;
}

}  // namespace kestro
