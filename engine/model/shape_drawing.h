// The drawing of a shape layer whose pixels are held apart from it: they hold only what its
// outline, stroke and feather reach, with the one colour its fill shows everywhere else in its
// window kept beside them, and may reach past that window. The whole drawing is made for the
// readers that take a layer's pixels as its look.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// Whether the layer's pixels differ from its drawing over its window: a shape whose window
// reaches past its pixels with a colour that is not clear, or whose pixels reach past it.
bool shape_drawing_held_apart(const Layer& layer);

// Whether any layer of the tree is such a layer.
bool any_shape_drawing_held_apart(const std::vector<Layer>& layers);

// A copy of the layer whose pixels (and fill and stroke rasters) are its drawing over its
// window, as a drawing of that window at once makes them (widened with the colour beyond, cut
// to the window); the layer itself when they already are. Copies made for a layer in the same
// state are shared (a small cache for the whole process), so repeated renders neither make
// them again nor see new revisions.
Layer layer_with_whole_shape_drawing(const Layer& layer);

// Every layer of the tree whose drawing is held apart replaced by the copy above.
void make_shape_drawings_whole(std::vector<Layer>& layers);

// The alpha of the layer's drawing at a document pixel, as the copy above holds it; for rgba8
// pixels.
std::uint8_t shape_drawing_alpha_at(const Layer& layer, std::int64_t x, std::int64_t y);

}  // namespace kestro
