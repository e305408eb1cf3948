// The place of a shape layer drawn by the engine, from its outline where its drawing is cut.
#include "vector/shape_place.h"

#include <utility>

#include "model/path_raster.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "vector/shape_raster_moves.h"

namespace kestro {

std::optional<Rect> vector_shape_place(const Layer& layer) {
  const VectorShapeContent* shape = layer.vector_shape().get();
  if (shape == nullptr || shape->raster_area.empty() || !layer_pixels_drawn_from_shape(layer)) return std::nullopt;
  if (shape->raster_place.empty()) return std::nullopt;
  return shape->raster_place;
}

Layer layer_with_shape_drawing_at_place(const Layer& layer, Rect canvas, const PatternStore* patterns,
                                        const std::function<bool(Rect)>& take) {
  Layer whole = layer_with_whole_shape_drawing(layer, canvas);
  const std::optional<Rect> place = vector_shape_place(layer);
  const Rect held = std::as_const(whole).pixels().empty() ? Rect{} : whole.bounds();
  if (!place || place->empty() || intersect_rect(held, *place) == *place) return whole;
  const Rect rect = held.empty() ? *place : unite_rect(held, *place);
  if (!take(rect)) return whole;
  // Over the rectangle the pixels the layer holds are its drawing, and the rest is drawn.
  PathRaster drawn = vector_shape_raster_over_window(layer, canvas, patterns, rect);
  drawn.area = rect;
  whole.set_pixels(path_raster_pixels_over(drawn, rect));
  whole.set_bounds(rect);
  return whole;
}

}  // namespace kestro
