// Where a shape layer the engine drew stands, from its outline.
#pragma once

#include <functional>
#include <optional>

#include "model/export.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The place of a shape layer whose pixels the engine drew from its shape when the area its
// drawing is held over cuts the drawing: where the whole drawing stands (the shape's
// `raster_place`), so that a shape parked or lying partly far off the canvas stands where its
// outline puts it, moving with it, however much of it the area holds; for a feathered shape,
// where its drawing can show, cut or not. Nothing for every other layer and for a shape whose
// drawing lies wholly within its area (it stands at its bounds).
std::optional<Rect> vector_shape_place(const Layer& layer);

// A copy of the layer whose pixels are its whole drawing for the canvas
// (layer_with_whole_shape_drawing), drawn too where vector_shape_place puts it past the area the
// drawing is held over, so that a shape parked off the canvas, or reaching far past it, keeps all
// of it when its pixels stand for it (patterns from `patterns`). `take` is asked first whether
// the pixels may cover that rectangle (and may throw): when it says no, the copy holds the whole
// drawing for the canvas alone.
Layer layer_with_shape_drawing_at_place(const Layer& layer, Rect canvas, const PatternStore* patterns,
                                        const std::function<bool(Rect)>& take);

}  // namespace kestro
