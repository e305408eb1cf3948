// The outline of a vector-shape layer laid under its pixels for its effects.
#include "compositor/shape_effect_outline.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "model/layer_vector_mask.h"
#include "model/pixel_format.h"
#include "model/vector_shape_content.h"
#include "vector/path_coverage.h"
#include "vector/vector_mask_raster.h"

namespace kestro::render_detail {

namespace {

// Decides whether a shape's fill may let its alpha fade and, if so, rebuilds a solid silhouette
// for the effects by rasterising the path over the pixels' rectangle and lifting alpha to that
// coverage. An empty result tells the caller that no raised copy was made.
bool fill_can_be_translucent(const VectorFill& fill) {
  switch (fill.kind) {
    case VectorFillKind::solid:
      return false;
    case VectorFillKind::pattern:
      return true;
    case VectorFillKind::gradient:
      if (fill.gradient.type == 1) return fill.gradient.noise.transparency;
      return std::any_of(fill.gradient.alpha_stops.begin(), fill.gradient.alpha_stops.end(),
                         [](const GradientAlphaStop& stop) { return !(stop.opacity >= 1.0f); });
  }
  return false;
}

}  // namespace

std::optional<PixelBuffer> shape_effect_pixels(const Layer& layer, const PixelBuffer& pixels,
                                               Rect pixels_rect) {
  if (!layer.vector_shape() || pixels.format() != PixelFormat::rgba8()) return std::nullopt;
  const VectorShapeContent& shape = *layer.vector_shape();
  if (!shape.stroke.fill_enabled || !fill_can_be_translucent(shape.fill) || shape.disabled ||
      shape.feather > 0.05 || !shape.parts.empty() || shape.path.empty()) {
    return std::nullopt;
  }
  // Only the position comes from pixels_rect; the size comes from the buffer itself, so the row
  // and column offsets below stay inside it.
  const Rect rect{pixels_rect.x, pixels_rect.y, pixels.width(), pixels.height()};
  if (rect.empty()) return std::nullopt;
  CoverageBuffer outline;
  try {
    if (shape.invert) {
      // Inversion is a property of the vector mask, so an inverted path is wrapped in one instead
      // of being rasterised directly.
      LayerVectorMask mask;
      mask.path = shape.path;
      mask.invert = true;
      outline = rasterize_vector_mask_coverage(mask, rect);
    } else {
      outline = rasterize_vector_path(shape.path, VectorRasterOptions{rect});
    }
  } catch (const std::length_error&) {
    // A path the rasteriser refuses: the layer's own pixels keep the shape.
    return std::nullopt;
  }
  const Rect covered = intersect_rect(outline.bounds, rect);
  if (covered.empty()) return std::nullopt;
  // Working on a copy leaves the caller's pixels unchanged, and pixels outside the covered
  // rectangle keep their alpha.
  PixelBuffer raised = pixels;
  for (int y = covered.y; y < covered.y + covered.height; ++y) {
    const std::uint8_t* coverage = outline.coverage.row(y - outline.bounds.y).data() +
                                   (covered.x - outline.bounds.x);
    std::uint8_t* p = raised.row(y - rect.y).data() + std::size_t(covered.x - rect.x) * 4;
    // Taking the larger value means alpha is never lowered: 40 under coverage 255 becomes 255,
    // while 200 at an edge with coverage 128 stays 200.
    for (int k = 0; k < covered.width; ++k, p += 4) p[3] = std::max(p[3], coverage[k]);
  }
  return raised;
}

}  // namespace kestro::render_detail
