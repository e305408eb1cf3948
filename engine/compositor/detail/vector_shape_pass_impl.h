// The vector-shape case of a pixel layer: a vector-shape layer whose fill effects colour its
// fill raster alone, and the pass that draws its stroke raster again above them.
#pragma once

#include <cstdint>
#include <optional>

#include "color/dissolve.h"
#include "color/special_fill.h"
#include "compositor/layer_compositing.h"
#include "compositor/shape_stroke_raster.h"
#include "model/layer.h"
#include "model/layer_mask_sampling.h"
#include "model/vector_shape_content.h"
#include "styles/stroke_knockout_plane.h"

namespace kestro::render_detail {

// The shape's stroke (and fill) rasters when the layer is drawn in the vector-shape case,
// else none. It is when the style is enabled, nothing renders Blend If, the layer's own
// pixels are drawn, its shape has a stroke apart from its fill (shape_stroke_raster), and
// either some pattern overlay, gradient fill or colour overlay would draw or a clip run is
// drawn: Photoshop shows a shape's stroke above its fill effects and above the layers
// clipped to it. `fill` is the fill alone when the engine drew the shape with its fill and
// stroke apart, else null (the pixels hold both, and the stroke is drawn again above them).
struct VectorShapeRasters {
  std::optional<ShapeStrokeRaster> stroke;
  const PixelBuffer* fill = nullptr;
};

inline VectorShapeRasters vector_shape_rasters(const Layer& layer, const LayerStyle& style,
                                               bool has_blend_if, const ClipRunContent* clip_run,
                                               const PixelBuffer& source_pixels,
                                               Rect pixels_rect, const PatternStore* patterns) {
  if (!style.enabled || has_blend_if || !layer.vector_shape()) return {};
  if (&source_pixels != &layer.pixels()) return {};
  const auto draws = [](const auto& records) {
    for (const auto& r : records) {
      if (r.enabled && r.opacity > 0.0f) return true;
    }
    return false;
  };
  if (clip_run == nullptr && !draws(style.pattern_overlays) && !draws(style.gradient_fills) &&
      !draws(style.color_overlays)) {
    return {};
  }
  VectorShapeRasters rasters;
  rasters.stroke = shape_stroke_raster(layer, source_pixels, pixels_rect, patterns);
  if (!rasters.stroke) return {};
  if (rasters.stroke->fill_apart) rasters.fill = rasters.stroke->fill;
  return rasters;
}

// Draws the stroke raster (placed at raster_rect) over work_rect with the layer's opacity,
// fill opacity, blend mode and masks, thinned where the stroke knock-out plane says.
template <typename Target>
void run_vector_shape_pass(Target& target, const PixelBuffer& stroke_raster, Rect work_rect,
                           Rect raster_rect, const Layer& layer, std::optional<Rect> mask_rect,
                           const StrokeKnockoutPlane* knockout, float effective_fill) {
  const std::uint8_t* bytes = stroke_raster.data().data();
  const auto stride = static_cast<std::size_t>(stroke_raster.stride_bytes());
  const BlendMode mode = layer.blend_mode();
  const bool special = effective_fill != 1.0f && blend_mode_has_special_fill(mode);
  for (int y = work_rect.y; y < work_rect.y + work_rect.height; ++y) {
    const std::int64_t row = std::int64_t{y} - raster_rect.y;
    if (row < 0 || row >= stroke_raster.height()) continue;
    for (int x = work_rect.x; x < work_rect.x + work_rect.width; ++x) {
      const std::int64_t column = std::int64_t{x} - raster_rect.x;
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
