// Moving a shape layer's drawing with its shape: whether it can go along, and where the whole
// drawing then stands.
#include "vector/shape_raster_moves.h"

#include <optional>
#include <utility>

#include "model/path_raster.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

// A colour, or a paint that paints nothing.
bool colour_only(const VectorFill& paint) {
  return paint.kind != VectorFillKind::gradient && paint.kind != VectorFillKind::pattern;
}

// A gradient laid over what the shape covers, without a dither: its colours move with the shape.
bool moves_with_shape(const VectorFill& paint) {
  return colour_only(paint) ||
         (paint.kind == VectorFillKind::gradient && paint.gradient.align && !paint.gradient.dither);
}

// Whether every paint of the shape passes the test.
template <typename Test>
bool all_paints(const VectorShapeContent& shape, Test test) {
  if (!test(shape.fill) || !test(shape.stroke.content)) return false;
  for (const VectorShapePart& part : shape.parts) {
    if (!test(part.fill) || !test(part.stroke.content)) return false;
  }
  return true;
}

// The same shape but for its path and where its parts' effects are referenced.
bool same_look(const VectorShapeContent& a, const VectorShapeContent& b) {
  if (a.fill != b.fill || a.stroke != b.stroke || a.density != b.density || a.feather != b.feather ||
      a.invert != b.invert || a.disabled != b.disabled || a.parts.size() != b.parts.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.parts.size(); ++i) {
    const VectorShapePart& p = a.parts[i];
    const VectorShapePart& q = b.parts[i];
    if (p.shape_groups != q.shape_groups || p.source_path_empty != q.source_path_empty ||
        p.disabled != q.disabled || p.invert != q.invert || !(p.fill == q.fill) || !(p.stroke == q.stroke) ||
        p.opacity != q.opacity || p.fill_opacity != q.fill_opacity) {
      return false;
    }
  }
  return true;
}

bool holds(Rect outer, Rect inner) { return !inner.empty() && intersect_rect(inner, outer) == inner; }

Rect offset(Rect r, int dx, int dy) {
  return {static_cast<std::int32_t>(std::int64_t{r.x} + dx), static_cast<std::int32_t>(std::int64_t{r.y} + dy),
          r.width, r.height};
}

}  // namespace

void move_vector_shape_raster(Layer& layer, const VectorShapeContent& before, int dx, int dy, Rect canvas,
                              const PatternStore* patterns) {
  if ((dx == 0 && dy == 0) || !layer.vector_shape()) return;
  VectorShapeContent moved = *layer.vector_shape();
  keep_moved_path_on_drawing_grid(before.path, moved.path, dx, dy, canvas.width, canvas.height);
  const Rect area = vector_shape_raster_area(layer, moved, canvas);
  const std::optional<Rect> reach = vector_shape_reach(moved);
  // Colours go along with the outline anywhere; an aligned gradient spans what a shape drawn
  // from its outline covers (vector_shape_paint_bounds), and so goes along with it too.
  const bool paints_move = all_paints(moved, colour_only) ||
                           (moved.parts.empty() && reach.has_value() && all_paints(moved, moves_with_shape));
  const bool exact = !before.raster_area.empty() && !area.empty() && same_look(before, moved) && paints_move &&
                     path_moves_exactly(before.path, moved.path, dx, dy);
  if (!(moved.path == layer.vector_shape()->path)) layer.set_vector_shape_translated(moved);
  if (!exact) {
    update_vector_shape_raster(layer, canvas, patterns);
    return;
  }
  // The drawing before the move: the layer's pixels where they stood (its bounds were moved with
  // it), over the area they were drawn for.
  const PathRaster held{before.raster_area, offset(layer.bounds(), -dx, -dy), std::as_const(layer).pixels(),
                        before.raster_beyond};
  std::optional<VectorPaintBounds> paint_bounds;
  const std::optional<PathRaster> raster =
      shifted_path_raster(held, dx, dy, area, reach, kPathRasterSlack, [&](Rect window) {
        if (!paint_bounds) paint_bounds = vector_shape_paint_bounds(layer, moved, canvas);
        ShapeRasterResult drawn = draw_vector_shape(moved, window, patterns, &layer, &*paint_bounds);
        return PathRaster{window, drawn.bounds, std::move(drawn.image), drawn.beyond};
      });
  if (!raster) {
    update_vector_shape_raster(layer, canvas, patterns);
    return;
  }
  // The whole drawing moved by the step stands where the old one stood moved as much.
  const bool whole_after = reach && holds(area, *reach);
  const Rect place = whole_after                    ? Rect{}
                     : !before.raster_place.empty() ? offset(before.raster_place, dx, dy)
                                                    : vector_shape_cut_place(layer, moved, area, canvas, patterns);
  const bool pixels_changed = !(raster->bounds == layer.bounds()) ||
                              raster->pixels.storage_identity() != std::as_const(layer).pixels().storage_identity();
  if (pixels_changed) {
    layer.set_pixels(raster->pixels);
    layer.set_bounds(raster->bounds);
  }
  if (pixels_changed || !(place == layer.vector_shape()->raster_place) || !(area == layer.vector_shape()->raster_area)) {
    VectorShapeContent drawn = *layer.vector_shape();
    drawn.drawn_pixels = layer.pixel_revision();
    drawn.raster_place = place;
    drawn.raster_area = area;
    layer.set_vector_shape_translated(std::move(drawn));
  }
}

}  // namespace kestro
