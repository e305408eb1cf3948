// The mark this engine leaves in a file on a shape layer whose stored pixels are its own drawing
// of the shape, so that reading the file takes them as that drawing without drawing it again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/rect.h"
#include "model/unknown_psd_block.h"

namespace kestro KESTRO_API {
namespace psd {

// The engine-private tagged block of the mark: a version (u32, 3; a mark of another version is
// not taken), the colour the drawing shows beyond its pixels (4 bytes, straight RGBA), the area
// the drawing is held over, where the whole drawing stands when the area cuts it (empty when
// nothing is cut) and the pixels the layer holds within the area, which a reader keeps of those
// written (four i32 each), and a 64-bit digest of the canvas, those rectangles and colour, the
// shape's outline and what decides where its drawing varies, the written rectangle and every
// byte of the written pixels (a band of rows at a time). Its paints are left out: a file holds
// them as it holds them, and whatever a read makes of them, the pixels are what the document
// showed.
inline constexpr const char* kEngineDrawingKey = "kvdr";

// Whether any layer of the tree is a shape whose pixels the engine drew from it.
bool any_engine_drawn_shape(const std::vector<Layer>& layers);

// Whether the layer is written with the mark of its drawing: a shape whose pixels the engine
// drew (rgba8, or none) over an area, its vector data unlocked.
bool layer_written_with_mark(const Layer& layer);

// What a file holds of such a layer's drawing over a canvas: `written`, the rectangle of its
// record, is `kept` (the pixels the layer holds within its drawing's area, which a reader that
// takes the mark keeps) and, when the colour beyond shows, the canvas within the area, laid with
// that colour; a reader decodes all of it before the mark cuts it back to `kept`.
struct MarkedDrawingRects {
  Rect kept;
  Rect written;
};
MarkedDrawingRects marked_drawing_rects(const Layer& layer, Rect canvas);

// Prepares copies of layers for writing over a canvas: every layer_written_with_mark takes its
// drawing over marked_drawing_rects' `written` as its pixels (what it holds within its area, the
// colour beyond laid over the canvas around that where it shows) and the mark of that drawing; a
// mark it already carries (read with the file) is dropped first. Nothing the layer holds past
// its area is written, so the file holds no more pixels than the document.
void mark_engine_drawings(std::vector<Layer>& layers, Rect canvas);

// The `kept` rectangle the last mark among a record's blocks names, when it is a mark of this
// version; nothing otherwise. Whether it holds for the pixels is decided only when it is taken.
std::optional<Rect> marked_drawing_kept(const std::vector<UnknownPsdBlock>& blocks);

// Whether the layer's blocks carry a mark.
bool carries_engine_drawing_mark(const Layer& layer);

// Drops the mark from a layer's blocks (the engine writes it afresh).
void drop_engine_drawing_mark(Layer& layer);

// For layers just read over a canvas: each that carries a mark holding for what was read takes
// its stored pixels as the engine's drawing (raster status "kestro_raster", held over the
// rectangle the mark keeps, the colour beyond kept beside) without drawing it; whether it did,
// layer by layer. The marks are dropped from every layer's blocks either way. The layers' pixels are
// looked at together, on the read's workers.
std::vector<bool> take_marked_engine_drawings(const std::vector<Layer*>& layers, Rect canvas);

}  // namespace psd
}  // namespace kestro
