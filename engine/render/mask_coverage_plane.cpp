// Building the mask coverage plane from a layer's vector mask and raster mask.
#include "render/mask_coverage_plane.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "model/layer_vector_mask.h"
#include "model/mask_feather.h"
#include "model/pixel_format.h"
#include "render/detail/kernel_clones.h"
#include "render/scratch_planes.h"

namespace kestro::render_detail {

namespace {

// The columns and rows of `rect` that a gray8 source of src_width x src_height covers when
// placed at (x, y) with a nominal size of placed_width x placed_height: the smaller of the
// two sizes, clipped to `rect`. Computed in 64 bits: placements come from files.
struct SourceArea {
  std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // half open, document coordinates
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

SourceArea source_area(Rect rect, std::int64_t x, std::int64_t y, std::int64_t src_width,
                       std::int64_t src_height, std::int64_t placed_width,
                       std::int64_t placed_height) {
  SourceArea a;
  a.x0 = std::max<std::int64_t>(x, rect.x);
  a.x1 = std::min<std::int64_t>(x + std::min(src_width, placed_width),
                                std::int64_t{rect.x} + rect.width);
  a.y0 = std::max<std::int64_t>(y, rect.y);
  a.y1 = std::min<std::int64_t>(y + std::min(src_height, placed_height),
                                std::int64_t{rect.y} + rect.height);
  return a;
}

bool usable_gray(const PixelBuffer& pixels) {
  return !pixels.empty() && pixels.format() == PixelFormat::gray8();
}

// Stage 1: the vector mask sets every entry.
void apply_vector_mask(const LayerVectorMask& mask, Rect rect, std::vector<float>& plane) {
  const float density = static_cast<float>(mask.density) / 255.0f;
  const float base = mask.path.empty() && !mask.invert ? 1.0f : 0.0f;
  const float outside = base * density + (1.0f - density);
  std::fill(plane.begin(), plane.end(), outside);
  // The area the raster was drawn for holds its fill where the raster has no pixels.
  const Rect filled = intersect_rect(mask.raster.area, rect);
  if (!mask.raster.area.empty() && !filled.empty()) {
    const float fill = static_cast<float>(mask.raster.beyond[0]) / 255.0f * density + (1.0f - density);
    const auto width = static_cast<std::size_t>(rect.width);
    for (std::int64_t y = filled.y; y < std::int64_t{filled.y} + filled.height; ++y) {
      float* out = plane.data() + static_cast<std::size_t>(y - rect.y) * width +
                   static_cast<std::size_t>(filled.x - rect.x);
      std::fill(out, out + filled.width, fill);
    }
  }
  if (mask.raster.bounds.empty() || !usable_gray(mask.raster.pixels)) return;
  // The raster may reach past the area it was drawn for; it is read within the area only.
  const Rect read = mask.raster.area.empty() ? rect : intersect_rect(mask.raster.area, rect);
  if (read.empty()) return;
  const Rect b = mask.raster.bounds;
  const SourceArea area =
      source_area(read, b.x, b.y, mask.raster.pixels.width(), mask.raster.pixels.height(), b.width, b.height);
  if (area.empty()) return;
  const auto width = static_cast<std::size_t>(rect.width);
  for (std::int64_t y = area.y0; y < area.y1; ++y) {
    const std::uint8_t* src =
        mask.raster.pixels.row(static_cast<int>(y - b.y)).data() + static_cast<std::size_t>(area.x0 - b.x);
    float* out = plane.data() + static_cast<std::size_t>(y - rect.y) * width +
                 static_cast<std::size_t>(area.x0 - rect.x);
    for (std::int64_t x = area.x0; x < area.x1; ++x) {
      *out++ = static_cast<float>(*src++) / 255.0f * density + (1.0f - density);
    }
  }
}

// Stage 2: the raster mask multiplies every entry. At full density the product is taken
// before the division by 255, as the mask's own sampling does.
KESTRO_ROW_KERNEL_CLONES void apply_raster_mask(const Layer& layer, const LayerMask& mask,
                                                Rect rect, std::optional<Rect> mask_rect,
                                                std::vector<float>& plane) {
  const Rect placement = mask_rect.value_or(mask.bounds);
  const std::shared_ptr<const FeatheredLayerMask> feathered = feathered_layer_mask(layer);
  const PixelBuffer& source = feathered ? feathered->pixels : mask.pixels;
  const std::int64_t x = std::int64_t{placement.x} + (feathered ? feathered->x : 0);
  const std::int64_t y = std::int64_t{placement.y} + (feathered ? feathered->y : 0);
  const std::int64_t placed_width = feathered ? source.width() : placement.width;
  const std::int64_t placed_height = feathered ? source.height() : placement.height;

  const bool full = mask.density == 255;
  const float density = static_cast<float>(mask.density) / 255.0f;
  const float fallback = static_cast<float>(mask.default_color);
  const auto factor = [&](float plane_value, float v) __attribute__((always_inline)) {
    return full ? plane_value * v / 255.0f
                : plane_value * (v / 255.0f * density + (1.0f - density));
  };

  SourceArea area;
  if (usable_gray(source)) {
    area = source_area(rect, x, y, source.width(), source.height(), placed_width, placed_height);
  }
  const auto width = static_cast<std::size_t>(rect.width);
  for (int row = 0; row < rect.height; ++row) {
    float* out = plane.data() + static_cast<std::size_t>(row) * width;
    const std::int64_t doc_y = std::int64_t{rect.y} + row;
    if (area.empty() || doc_y < area.y0 || doc_y >= area.y1) {
      for (std::size_t c = 0; c < width; ++c) out[c] = factor(out[c], fallback);
      continue;
    }
    // The area lies inside `rect`: the columns before it, in it and after it.
    const auto left = static_cast<std::size_t>(area.x0 - rect.x);
    const auto right = static_cast<std::size_t>(area.x1 - rect.x);
    const std::uint8_t* src =
        source.row(static_cast<int>(doc_y - y)).data() + static_cast<std::size_t>(area.x0 - x);
    for (std::size_t c = 0; c < left; ++c) out[c] = factor(out[c], fallback);
    for (std::size_t c = left; c < right; ++c) {
      out[c] = factor(out[c], static_cast<float>(src[c - left]));
    }
    for (std::size_t c = right; c < width; ++c) out[c] = factor(out[c], fallback);
  }
}

}  // namespace

std::vector<float> build_mask_coverage_plane(const Layer& layer, Rect rect,
                                             std::optional<Rect> mask_rect) {
  if (rect.empty()) return {};
  std::vector<float> plane = take_float_plane(
      static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height), 1.0f);
  const std::shared_ptr<const LayerVectorMask>& vector_mask = layer.vector_mask();
  if (vector_mask && !vector_mask->disabled) apply_vector_mask(*vector_mask, rect, plane);
  const std::optional<LayerMask>& mask = layer.mask();
  if (mask && !mask->disabled) apply_raster_mask(layer, *mask, rect, mask_rect, plane);
  return plane;
}

}  // namespace kestro::render_detail
