// Moving a shape layer's drawing with its shape: the pixels carried along, cut to the area they
// are held over, and the strips of that area newly in reach drawn.
#include "vector/shape_raster_moves.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

// A colour, or a paint that paints nothing.
bool colour_only(const VectorFill& paint) {
  return paint.kind != VectorFillKind::gradient && paint.kind != VectorFillKind::pattern;
}

// A gradient laid over the shape's own bounds without a dither: its colours move with the shape
// while the bounds it spans do.
bool moves_with_bounds(const VectorFill& paint) {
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

// The moved raster with the strips drawn into it: over what the carried pixels held within the
// area and what the strips drew, the colour beyond where neither holds a pixel. Nothing when a
// strip's drawing does not fit the raster (a colour beyond of its own).
std::optional<PathRaster> with_strips(const PathRaster& carried, const std::vector<ShapeRasterResult>& strips) {
  Rect bounds = path_raster_held_bounds(carried);
  for (const ShapeRasterResult& strip : strips) {
    if (strip.beyond != carried.beyond) return std::nullopt;
    if (!strip.bounds.empty() && !strip.image.empty()) bounds = unite_rect(bounds, strip.bounds);
  }
  PathRaster out{carried.area, bounds, PixelBuffer(), carried.beyond};
  if (bounds.empty()) return out;
  out.pixels = path_raster_pixels_over(PathRaster{carried.area, Rect{}, PixelBuffer(), carried.beyond}, bounds);
  path_raster_copy_into(carried, carried.area, out);
  for (const ShapeRasterResult& strip : strips) {
    if (strip.image.empty()) continue;
    path_raster_copy_into(PathRaster{carried.area, strip.bounds, strip.image, carried.beyond}, strip.window, out);
  }
  return out;
}

}  // namespace

void move_vector_shape_raster(Layer& layer, const VectorShapeContent& before, int dx, int dy, Rect canvas,
                              const PatternStore* patterns) {
  if ((dx == 0 && dy == 0) || !layer.vector_shape()) return;
  VectorShapeContent moved = *layer.vector_shape();
  keep_moved_path_on_drawing_grid(before.path, moved.path, dx, dy, canvas.width, canvas.height);
  const Rect area = vector_shape_raster_area(layer, moved, canvas);
  // A drawing held whole (nothing of it beyond the area) moves without strips to draw; a gradient
  // spans the bounds of what is drawn, so it moves along only between two whole drawings.
  const std::optional<Rect> reach_before = vector_shape_reach(before);
  const std::optional<Rect> reach_after = vector_shape_reach(moved);
  const bool whole_before = reach_before && holds(before.raster_area, *reach_before);
  const bool whole_after = reach_after && holds(area, *reach_after);
  const bool exact = before.raster_area == area && !area.empty() && same_look(before, moved) &&
                     path_moves_exactly(before.path, moved.path, dx, dy) &&
                     (all_paints(moved, colour_only) ||
                      (whole_before && whole_after && all_paints(moved, moves_with_bounds)));
  if (!(moved.path == layer.vector_shape()->path)) layer.set_vector_shape_translated(moved);
  if (!exact) {
    update_vector_shape_raster(layer, canvas, patterns);
    return;
  }
  PathRaster carried = shape_image_raster(layer);
  carried.area = area;
  std::vector<ShapeRasterResult> strips;
  if (!whole_before) {
    // What the old drawing covered, moved: the area moved by the step. The rest of the area
    // lies in reach of the moved drawing only there.
    const VectorPaintBounds paint_bounds = vector_shape_paint_bounds(layer, moved, canvas);
    for (const Rect strip : rect_outside(area, offset(area, dx, dy))) {
      ShapeRasterResult drawn = draw_vector_shape(moved, strip, patterns, &layer, &paint_bounds);
      // A strip the drawing does not reach holds the colour beyond, as the raster has it there.
      if (drawn.image.empty() && drawn.beyond == carried.beyond) continue;
      strips.push_back(std::move(drawn));
    }
  }
  std::optional<PathRaster> raster = strips.empty() ? std::optional<PathRaster>(carried) : with_strips(carried, strips);
  if (!raster) {
    update_vector_shape_raster(layer, canvas, patterns);
    return;
  }
  const Rect kept = path_raster_held_bounds(*raster);
  if (!(kept == raster->bounds) || !strips.empty()) *raster = path_raster_trimmed(std::move(*raster));
  // The whole drawing moved by the step stands where the old one stood moved as much.
  const Rect place = whole_after                    ? Rect{}
                     : !before.raster_place.empty() ? offset(before.raster_place, dx, dy)
                                                    : vector_shape_cut_place(layer, moved, area, canvas, patterns);
  const bool pixels_changed = !(raster->bounds == layer.bounds()) ||
                              raster->pixels.storage_identity() != std::as_const(layer).pixels().storage_identity();
  if (pixels_changed) {
    layer.set_pixels(std::move(raster->pixels));
    layer.set_bounds(raster->bounds);
  }
  if (pixels_changed || !(place == layer.vector_shape()->raster_place)) {
    VectorShapeContent drawn = *layer.vector_shape();
    drawn.drawn_pixels = layer.pixel_revision();
    drawn.raster_place = place;
    layer.set_vector_shape_translated(std::move(drawn));
  }
}

}  // namespace kestro
