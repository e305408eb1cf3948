// The drawing of a shape layer whose fill shows beyond its outline as one colour: the layer's
// pixels hold only what its outline, stroke and feather reach, and the colour the fill shows
// everywhere else in the area they were drawn over is kept beside them. The whole drawing is
// made for the readers that take a layer's pixels as its look.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/path_raster.h"

namespace kestro KESTRO_API {

// The layer's image as a raster drawn from its path: its pixels at its bounds, and over the
// shape's area the colour beyond (an empty area, and no colour, for a layer that is no shape
// or whose pixels were not drawn by the engine).
PathRaster shape_image_raster(const Layer& layer);

// Whether the layer's pixels alone are not its drawing: a shape whose colour beyond shows, or
// whose pixels reach past the area they were drawn for (kept for moves to bring into view).
bool shape_drawing_held_apart(const Layer& layer);

// Whether any layer of the tree is such a layer.
bool any_shape_drawing_held_apart(const std::vector<Layer>& layers);

// The rectangle a layer's whole drawing covers for a canvas: the bounds of its pixels within the
// area the drawing was made over, cut to where they differ from the colour beyond, with, when
// that colour shows, the canvas (within the area).
Rect shape_whole_drawing_rect(const Layer& layer, Rect canvas);

// A copy of the layer whose pixels are its whole drawing over shape_whole_drawing_rect; the
// layer itself when its drawing is not held apart. Copies made for a layer in the
// same state are shared (a small cache for the whole process), so repeated renders neither make
// them again nor see new revisions.
Layer layer_with_whole_shape_drawing(const Layer& layer, Rect canvas);

// Every layer of the tree whose drawing is held apart replaced by the copy above.
void make_shape_drawings_whole(std::vector<Layer>& layers, Rect canvas);

// Whether the layer is a fill that shows everywhere: a shape whose outline is disabled, or
// which has none, and no compound parts, that the engine may edit (no vector lock).
bool shape_fill_shows_everywhere(const Layer& layer);

// Whether the layer is a colour or a gradient that fills all of the canvas: it has no edge and
// no place of its own, as an adjustment layer has none, and a move moves only its masks. (A
// pattern goes with its layer: such a fill is drawn again where its pattern then stands.)
bool shape_fill_without_place(const Layer& layer, Rect canvas);

// The alpha of the layer's drawing at a document pixel, for rgba8 pixels.
std::uint8_t shape_drawing_alpha_at(const Layer& layer, std::int64_t x, std::int64_t y);

}  // namespace kestro
