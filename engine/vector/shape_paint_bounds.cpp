// Where the gradients of a shape layer are laid out: over the canvas, over what a raster mask
// lets a covering fill show, or over what the whole shape covers, however much of it the area
// its drawing is held over cuts away.
#include <optional>

#include "model/layer.h"
#include "model/layer_mask.h"
#include "vector/drawing_extent.h"
#include "vector/path_coverage.h"
#include "vector/shape_raster.h"
#include "vector/stroke_outline.h"

namespace kestro {
namespace {

bool aligned_gradient(const VectorFill& paint) {
  return paint.kind == VectorFillKind::gradient && paint.gradient.align;
}

// A fill that covers the whole window (no outline, or a disabled one) shows only where the
// layer's mask lets it, when the mask hides what lies outside its pixels: an aligned fill
// gradient spans that extent, as Photoshop lays out a masked gradient fill layer.
std::optional<Rect> masked_fill_extent(const Layer& layer, const VectorShapeContent& content) {
  const bool whole_window = content.disabled || content.path.empty();
  const std::optional<LayerMask>& mask = layer.mask();
  if (!whole_window || content.invert || !mask || mask->disabled || mask->default_color != 0 ||
      mask->density != 255 || mask->bounds.empty()) {
    return std::nullopt;
  }
  return mask->bounds;
}

// The paint bounds; with `named`, an aligned gradient's span is named even when the area holds
// the whole shape (a drawing over the area spans then what it covers, which is the same).
VectorPaintBounds shape_paint_bounds_over(const Layer& layer, const VectorShapeContent& content, Rect canvas, bool named) {
  VectorPaintBounds out{canvas, masked_fill_extent(layer, content), std::nullopt};
  // An aligned gradient of a shape drawn from its outline spans what the shape covers (its fill,
  // and its stroke with it): over a window that cuts the shape, the whole shape's, found from its
  // sides, so that every part of the drawing is the part of one drawing.
  const VectorStroke& stroke = content.stroke;
  const bool strokes = stroke.enabled && stroke.width > 0.0 && stroke.opacity > 0.0 &&
                       stroke.content.kind != VectorFillKind{} && !content.path.empty() && !content.disabled;
  const bool fill_spans = stroke.fill_enabled && aligned_gradient(content.fill);
  const bool stroke_spans = strokes && aligned_gradient(stroke.content);
  if (out.fill_bounds || (!fill_spans && !stroke_spans) || !content.parts.empty()) return out;
  const std::optional<Rect> reach = vector_shape_reach(content);
  const Rect area = vector_shape_raster_area(layer, content, canvas);
  if (!reach || (!named && intersect_rect(*reach, area) == *reach)) return out;
  const Rect outline = !strokes ? Rect{} : drawing_extent(*reach, [&](Rect strip) {
    return rasterize_vector_stroke(content.path, stroke, VectorRasterOptions{strip}).bounds;
  });
  if (fill_spans) {
    const Rect fill = drawing_extent(
        *reach, [&](Rect strip) { return rasterize_vector_path(content.path, VectorRasterOptions{strip}).bounds; });
    out.fill_bounds = strokes ? unite_rect(fill, outline) : fill;
  }
  if (stroke_spans) out.stroke_bounds = outline;
  return out;
}

}  // namespace

VectorPaintBounds vector_shape_paint_bounds(const Layer& layer, const VectorShapeContent& content, Rect canvas) {
  return shape_paint_bounds_over(layer, content, canvas, false);
}

VectorPaintBounds vector_shape_piece_paint_bounds(const Layer& layer, const VectorShapeContent& content, Rect canvas) {
  return shape_paint_bounds_over(layer, content, canvas, true);
}

}  // namespace kestro
