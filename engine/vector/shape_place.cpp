// The place of a shape layer drawn by the engine, from its outline where its drawing is cut.
#include "vector/shape_place.h"

#include "model/vector_layer.h"
#include "model/vector_shape_content.h"

namespace kestro {

std::optional<Rect> vector_shape_place(const Layer& layer) {
  const VectorShapeContent* shape = layer.vector_shape().get();
  if (shape == nullptr || shape->raster_area.empty() || !layer_pixels_drawn_from_shape(layer)) return std::nullopt;
  if (shape->raster_place.empty()) return std::nullopt;
  return shape->raster_place;
}

}  // namespace kestro
