// The vector-shape case of a pixel layer: a vector-shape layer whose fill effects colour its
// fill raster alone, and the pass that draws its stroke raster again above them.
#pragma once

#include <cstdint>
#include <optional>

#include "color/dissolve.h"
#include "color/special_fill.h"
#include "compositor/layer_compositing.h"
#include "model/layer.h"
#include "model/layer_mask_sampling.h"
#include "model/vector_shape_content.h"
#include "styles/stroke_knockout_plane.h"

namespace kestro::render_detail {

// The shape's stroke and fill rasters when the layer is drawn in the vector-shape case, else
// both null. It is when the style is enabled, nothing renders Blend If, no clip run is
// drawn, the layer's own pixels are drawn and both rasters are not empty and have their
// size, and some pattern overlay, gradient fill or colour overlay would draw.
struct VectorShapeRasters {
  const PixelBuffer* stroke = nullptr;
  const PixelBuffer* fill = nullptr;
};

inline VectorShapeRasters vector_shape_rasters(const Layer& layer, const LayerStyle& style,
                                               bool has_blend_if, const ClipRunContent* clip_run,
                                               const PixelBuffer& source_pixels) {
  if (!style.enabled || has_blend_if || clip_run != nullptr || !layer.vector_shape()) return {};
  const VectorShapeContent& shape = *layer.vector_shape();
  const PixelBuffer& stroke = shape.stroke_raster;
  const PixelBuffer& fill = shape.fill_raster;
  if (stroke.empty() || fill.empty() || &source_pixels != &layer.pixels()) return {};
  const auto same_size = [&source_pixels](const PixelBuffer& raster) {
    return raster.width() == source_pixels.width() && raster.height() == source_pixels.height() &&
           raster.format() == PixelFormat::rgba8();
  };
  if (!same_size(fill) || !same_size(stroke)) return {};
  const auto draws = [](const auto& records) {
    for (const auto& r : records) {
      if (r.enabled && r.opacity > 0.0f) return true;
    }
    return false;
  };
  if (!draws(style.pattern_overlays) && !draws(style.gradient_fills) &&
      !draws(style.color_overlays)) {
    return {};
  }
  return {&stroke, &fill};
}

// Draws the stroke raster (placed at render_bounds) over work_rect with the layer's opacity,
// fill opacity, blend mode and masks, thinned where the stroke knock-out plane says.
template <typename Target>
void run_vector_shape_pass(Target& target, const PixelBuffer& stroke_raster, Rect work_rect,
                           Rect render_bounds, const Layer& layer, std::optional<Rect> mask_rect,
                           const StrokeKnockoutPlane* knockout, float effective_fill) {
  const std::uint8_t* bytes = stroke_raster.data().data();
  const auto stride = static_cast<std::size_t>(stroke_raster.stride_bytes());
  const BlendMode mode = layer.blend_mode();
  const bool special = effective_fill != 1.0f && blend_mode_has_special_fill(mode);
  for (int y = work_rect.y; y < work_rect.y + work_rect.height; ++y) {
    const std::int64_t row = std::int64_t{y} - render_bounds.y;
    if (row < 0 || row >= stroke_raster.height()) continue;
    for (int x = work_rect.x; x < work_rect.x + work_rect.width; ++x) {
      const std::int64_t column = std::int64_t{x} - render_bounds.x;
      if (column < 0 || column >= stroke_raster.width()) continue;
      const std::uint8_t* p = bytes + std::size_t(row) * stride + std::size_t(column) * 4;
      float a = static_cast<float>(p[3]) / 255.0f;
      if (!(a > 0.0f)) continue;
      a *= mask_rect ? layer_mask_alpha_at(layer, x, y, *mask_rect) : layer_mask_alpha_at(layer, x, y);
      if (knockout != nullptr) a *= knockout_factor_at(knockout, x, y);
      const float o = layer.opacity() * a;
      const float t = effective_fill != 1.0f ? o * effective_fill : o;
      if (!(t > 0.0f)) continue;
      const RgbColor color{p[0], p[1], p[2]};
      if (special) {
        target.composite_special_fill_color(x, y, color, a, effective_fill, layer.opacity(), mode);
      } else if (mode != BlendMode::dissolve) {
        target.composite_color(x, y, color, t, mode);
      } else if (dissolve_coverage(x, y, t, DissolveField::layer_content) > 0.0f) {
        target.composite_color(x, y, color, 1.0f, BlendMode::normal);
      }
    }
  }
}

}  // namespace kestro::render_detail
