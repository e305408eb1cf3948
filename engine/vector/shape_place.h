// Where a shape layer the engine drew stands, from its outline.
#pragma once

#include <optional>

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The place of a shape layer whose pixels the engine drew from its shape when the area its
// drawing is held over cuts the drawing: where the whole drawing stands (the shape's
// `raster_place`), so that a shape parked or lying partly far off the canvas stands where its
// outline puts it, moving with it, however much of it the area holds. Nothing for every other
// layer and for a shape whose drawing lies wholly within its area (it stands at its bounds).
std::optional<Rect> vector_shape_place(const Layer& layer);

}  // namespace kestro
