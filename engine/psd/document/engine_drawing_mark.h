// The mark this engine leaves in a file on a shape layer whose stored pixels are its own drawing
// of the shape, so that reading the file takes them as that drawing without drawing it again.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace psd {

// The engine-private tagged block of the mark: a version (u32, 3; a mark of another version is
// not taken), the colour the drawing shows beyond its pixels (4 bytes, straight RGBA), the area
// the drawing is held over, where the whole drawing stands when the area cuts it (empty when
// nothing is cut) and where the written pixels differ from the colour beyond (within the area or
// past it, as far as a move brings into view; four i32 each), and a 64-bit digest of the canvas,
// those rectangles and colour, the shape's outline and what decides where its drawing varies,
// the written rectangle and every byte of the written pixels (a band of rows at a time). Its
// paints are left out: a file holds them as it holds them, and whatever a read makes of them,
// the pixels are what the document showed.
inline constexpr const char* kEngineDrawingKey = "kvdr";

// Whether any layer of the tree is a shape whose pixels the engine drew from it.
bool any_engine_drawn_shape(const std::vector<Layer>& layers);

// Prepares copies of layers for writing over a canvas: every shape whose pixels the engine drew
// takes its whole drawing as its pixels (a colour beyond them laid over the canvas), with what the
// first moves bring into view from past its area (a 32nd of the canvas's longer side, at most
// kPathRasterSlack; vector_shape_raster_with_slack, its patterns from `patterns`), and the mark
// of that drawing; a mark it already carries (read with the file) is dropped first. The pixels
// kept past the areas add at most `room` bytes of decoded pixels (4 a pixel) to the file, so
// that a document the budget of a read takes in still opens; a drawing whose pixels past its
// area would not fit is written without them.
void mark_engine_drawings(std::vector<Layer>& layers, Rect canvas, const PatternStore* patterns,
                          std::uint64_t& room);

// Drops the mark from a layer's blocks (the engine writes it afresh).
void drop_engine_drawing_mark(Layer& layer);

// For layers just read over a canvas: each that carries a mark holding for what was read takes
// its stored pixels as the engine's drawing (raster status "kestro_raster", held where the
// drawing differs from the colour beyond, kept beside) without drawing it; whether it did, layer
// by layer. The marks are dropped from every layer's blocks either way. The layers' pixels are
// looked at together, on the read's workers.
std::vector<bool> take_marked_engine_drawings(const std::vector<Layer*>& layers, Rect canvas);

}  // namespace psd
}  // namespace kestro
