// A vector-shape layer's stroke apart from its fill: the engine's own stroke raster, or the
// stroke's coverage laid over the pixels read from a file.
#include "compositor/shape_stroke_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "model/pixel_format.h"
#include "model/vector_shape_content.h"
#include "styles/effect_frame.h"
#include "vector/stroke_outline.h"

namespace kestro::render_detail {

namespace {

bool paints(const VectorFill& fill) {
  return fill.kind == VectorFillKind::solid || fill.kind == VectorFillKind::gradient ||
         fill.kind == VectorFillKind::pattern;
}

}  // namespace

std::optional<ShapeStrokeRaster> shape_stroke_raster(const Layer& layer, const PixelBuffer& pixels,
                                                     Rect pixels_rect, const PatternStore* patterns) {
  if (!layer.vector_shape() || pixels.format() != PixelFormat::rgba8()) return std::nullopt;
  const VectorShapeContent& shape = *layer.vector_shape();
  const Rect held{pixels_rect.x, pixels_rect.y, pixels.width(), pixels.height()};
  const bool own_pixels = &pixels == &layer.pixels() && held == layer.bounds() && !effect_canvas_context.empty();
  if (own_pixels) {
    if (std::shared_ptr<const ShapeApartImages> apart =
            vector_shape_apart_images(layer, effect_canvas_context, patterns)) {
      ShapeStrokeRaster out;
      out.pixels = apart->stroke;
      out.rect = held;
      out.fill_apart = true;
      out.fill = &apart->fill;
      out.held = apart;
      return out;
    }
  }
  const VectorStroke& stroke = shape.stroke;
  if (!stroke.enabled || !(stroke.width > 0.0) || !(stroke.opacity > 0.0) ||
      !paints(stroke.content) || stroke.blend_mode != BlendMode::normal || shape.disabled ||
      shape.feather > 0.05 || !shape.parts.empty() || shape.path.empty()) {
    return std::nullopt;
  }
  if (held.empty()) return std::nullopt;
  // Where another program moved or changed the outline under the pixels, its stroke no longer
  // lies where theirs does: the pixels show as they are, as the file's other readers show them.
  if (own_pixels && !vector_shape_outline_describes_pixels(layer, effect_canvas_context, patterns)) {
    return std::nullopt;
  }
  CoverageBuffer coverage;
  try {
    coverage = rasterize_vector_stroke(shape.path, stroke, VectorRasterOptions{held});
  } catch (const std::length_error&) {
    // A path the rasteriser refuses: the stroke stays as the pixels hold it.
    return std::nullopt;
  }
  const Rect covered = intersect_rect(coverage.bounds, held);
  if (covered.empty()) return std::nullopt;
  ShapeStrokeRaster out;
  out.pixels = PixelBuffer(covered.width, covered.height, PixelFormat::rgba8());
  out.rect = covered;
  const double opacity = std::min(stroke.opacity, 1.0);
  for (int y = 0; y < covered.height; ++y) {
    const std::uint8_t* c = coverage.coverage.row(covered.y - coverage.bounds.y + y).data() +
                            (covered.x - coverage.bounds.x);
    const std::uint8_t* p = pixels.row(covered.y - held.y + y).data() +
                            std::size_t(covered.x - held.x) * 4;
    std::uint8_t* o = out.pixels.row(y).data();
    for (int x = 0; x < covered.width; ++x, p += 4, o += 4) {
      const auto a = static_cast<std::uint8_t>(std::lround(c[x] * opacity));
      o[0] = p[0];
      o[1] = p[1];
      o[2] = p[2];
      o[3] = std::min(a, p[3]);
    }
  }
  return out;
}

}  // namespace kestro::render_detail
