// Moving a shape layer's drawing with its shape: whether it can go along, and where the whole
// drawing then stands.
#include "vector/shape_raster_moves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "model/effects_reference_point.h"
#include "model/mask_feather.h"
#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "vector/detail/bounded_coverage.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

// A colour, or a paint that paints nothing.
bool colour_only(const VectorFill& paint) {
  return paint.kind != VectorFillKind::gradient && paint.kind != VectorFillKind::pattern;
}

// Where the painter lays a pattern's tile for the layer: its phase through single precision,
// from the layer's effects reference point when it goes with the layer.
std::pair<double, double> pattern_origin(const VectorFill& paint, const Layer& layer) {
  double x = static_cast<float>(paint.pattern_phase_x);
  double y = static_cast<float>(paint.pattern_phase_y);
  if (paint.pattern_align) {
    const auto [rx, ry] = layer_effects_reference_point(layer);
    x += rx;
    y += ry;
  }
  return {x, y};
}

// Whether a paint moved from `before` to `after` by a step paints what it painted moved by the
// step: a colour anywhere; a gradient laid over what the shape covers, its dither with it, where
// the shape spans it (`spans`); a pattern whose tile stands exactly where it stood moved by the
// step (the tile is sampled at the same offsets from it, to the bit).
bool paint_moves(const VectorFill& before, const VectorFill& after, const Layer& layer, int dx, int dy,
                 bool spans) {
  if (colour_only(after)) return true;
  if (after.kind == VectorFillKind::gradient) return spans && after.gradient.align;
  const auto [bx, by] = pattern_origin(before, layer);
  const auto [ax, ay] = pattern_origin(after, layer);
  return std::isfinite(bx) && std::isfinite(by) && ax == bx + dx && ay == by + dy;
}

// Whether every paint of the shape moves with it (compound parts only as colours).
bool paints_move(const VectorShapeContent& before, const VectorShapeContent& after, const Layer& layer, int dx,
                 int dy, bool spans) {
  for (const VectorShapePart& part : after.parts) {
    if (!colour_only(part.fill) || !colour_only(part.stroke.content)) return false;
  }
  return paint_moves(before.fill, after.fill, layer, dx, dy, spans && after.parts.empty()) &&
         paint_moves(before.stroke.content, after.stroke.content, layer, dx, dy, spans && after.parts.empty());
}

// The same paint but for where a pattern's tile stands.
bool same_paint_but_phase(VectorFill a, const VectorFill& b) {
  a.pattern_phase_x = b.pattern_phase_x;
  a.pattern_phase_y = b.pattern_phase_y;
  return a == b;
}

// The same shape but for its path, where its patterns stand and where its parts' effects are
// referenced.
bool same_look(const VectorShapeContent& a, const VectorShapeContent& b) {
  VectorStroke stroke = a.stroke;
  stroke.content = b.stroke.content;
  if (!same_paint_but_phase(a.fill, b.fill) || !same_paint_but_phase(a.stroke.content, b.stroke.content) ||
      !(stroke == b.stroke) || a.density != b.density || a.feather != b.feather || a.invert != b.invert ||
      a.disabled != b.disabled || a.parts.size() != b.parts.size()) {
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

// Where the shape's drawing, held as `held` over its area, differs from its colour beyond: where
// it stands when the area cuts it, else where its pixels within the area differ from that colour.
Rect drawn_shape_shows(const VectorShapeContent& shape, const PathRaster& held) {
  return !shape.raster_place.empty() ? shape.raster_place : path_raster_trimmed_bounds(held);
}

// How far past the area a move draws what it brings into view. The whole drawing, when the
// shape's reach is known and holds no more pixels than the ring the usual slack adds around the
// area: it is then drawn once, as it first comes into view, and the moves after it carry it
// along, and what is held past the area stays within what the slack would hold. Else the slack.
int move_slack(const std::optional<Rect>& reach, Rect area) {
  if (!reach || reach->empty() || area.empty()) return kPathRasterSlack;
  const std::int64_t width = area.width;
  const std::int64_t height = area.height;
  const std::int64_t ring = (width + 2 * kPathRasterSlack) * (height + 2 * kPathRasterSlack) - width * height;
  if (std::int64_t{reach->width} * reach->height > ring) return kPathRasterSlack;
  const std::int64_t beyond =
      std::max({std::int64_t{area.x} - reach->x, std::int64_t{area.y} - reach->y,
                (std::int64_t{reach->x} + reach->width) - (std::int64_t{area.x} + area.width),
                (std::int64_t{reach->y} + reach->height) - (std::int64_t{area.y} + area.height)});
  return static_cast<int>(std::clamp<std::int64_t>(beyond, kPathRasterSlack, std::int64_t{1} << 24));
}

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
  std::optional<Rect> reach = vector_shape_reach(moved);
  // Colours go along with the outline anywhere; an aligned gradient spans what a shape drawn
  // from its outline covers (vector_shape_paint_bounds), and so goes along with it too.
  const bool exact = !before.raster_area.empty() && !area.empty() && same_look(before, moved) &&
                     paints_move(before, moved, layer, dx, dy, reach.has_value()) &&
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
  // Where the whole drawing stood, when the area cut it, moved by the step: nothing beyond it
  // differs from the colour beyond, so nothing there is drawn. A feather carries the drawing far
  // less far than its reach before it rounds back to the colour beyond: the moved drawing differs
  // from it only where the drawing before the move did, moved.
  std::optional<Rect> varies = reach;
  if (reach && !before.raster_place.empty()) varies = intersect_rect(*reach, offset(before.raster_place, dx, dy));
  if (varies && moved.feather > 0.05) varies = intersect_rect(*varies, offset(drawn_shape_shows(before, held), dx, dy));
  // Worked out once, when something is drawn; the pieces may be drawn on several threads.
  std::optional<VectorPaintBounds> paint_bounds;
  std::once_flag paint_bounds_once;
  const std::optional<PathRaster> raster = shifted_path_raster(
      held, dx, dy, area, varies, move_slack(reach, area),
      [&](Rect window) {
        std::call_once(paint_bounds_once,
                       [&] { paint_bounds = vector_shape_piece_paint_bounds(layer, moved, canvas); });
        ShapeRasterResult drawn = draw_vector_shape(moved, window, patterns, &layer, &*paint_bounds, false);
        return PathRaster{window, drawn.bounds, std::move(drawn.image), drawn.beyond};
      },
      run_on_engine_workers, mask_feather_reach(moved.feather));
  if (!raster) {
    update_vector_shape_raster(layer, canvas, patterns);
    return;
  }
  // The whole drawing moved by the step stands where the old one stood moved as much. A drawing
  // without an outline's reach (it varies everywhere) stands where its pixels within the area
  // differ from the colour beyond, not where the pixels kept past the area for later moves end.
  // A drawing the area held whole before the step stands where its pixels then differed from the
  // colour beyond (one that differs from it nowhere is whole in any area).
  const bool whole_after = reach && (reach->empty() || holds(area, *reach));
  const bool whole_before = reach && (reach->empty() || holds(before.raster_area, offset(*reach, -dx, -dy)));
  const bool kept_past = !raster->pixels.empty() && !holds(area, raster->bounds);
  const Rect place = !reach                         ? (kept_past ? path_raster_trimmed_bounds(*raster) : Rect{})
                     : !before.raster_place.empty() ? offset(before.raster_place, dx, dy)
                     : whole_after                  ? Rect{}
                     : whole_before                 ? offset(path_raster_trimmed_bounds(held), dx, dy)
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

PathRaster vector_shape_raster_over_window(const Layer& layer, Rect canvas, const PatternStore* patterns, Rect window,
                                           const PathRasterJobs& jobs) {
  const PathRaster held = shape_image_raster(layer);
  if (held.area.empty() || !layer_pixels_drawn_from_shape(layer)) return held;
  const VectorShapeContent& shape = *layer.vector_shape();
  // Worked out before the pieces are drawn, which may be on several threads.
  const VectorPaintBounds paint_bounds = vector_shape_paint_bounds(layer, shape, canvas);
  std::optional<Rect> reach = vector_shape_reach(shape);
  if (reach && shape.feather > 0.05) reach = intersect_rect(*reach, drawn_shape_shows(shape, held));
  std::optional<PathRaster> grown = path_raster_over_window(
      held, window, reach,
      [&](Rect piece) {
        ShapeRasterResult drawn = draw_vector_shape(shape, piece, patterns, &layer, &paint_bounds, false);
        return PathRaster{piece, drawn.bounds, std::move(drawn.image), drawn.beyond};
      },
      jobs);
  return grown ? std::move(*grown) : held;
}

}  // namespace kestro
