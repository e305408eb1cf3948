// The mark this engine leaves in a file on a shape layer whose stored pixels are its own drawing
// of the shape, so that reading the file takes them as that drawing without drawing it again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/rect.h"
#include "model/unknown_psd_block.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro KESTRO_API {
namespace psd {

// The engine-private tagged block of the mark: a version (u32, 4; a mark of another version is
// not read further), the colour the drawing shows beyond its pixels (4 bytes, straight RGBA), the
// area the drawing is held over, where the whole drawing stands when the area cuts it (empty when
// nothing is cut) and where the written pixels differ from the colour beyond (within the area or
// past it, as far as a move brings into view; four i32 each, an empty rectangle all zeros), and
// a 64-bit digest of the canvas, those rectangles and colour, what the record holds of the shape
// (its outline, fill, stroke and stroke-group blocks byte for byte as the file holds them, the
// density and feather of its mask parameters), the written rectangle and every byte of the
// written pixels (a band of rows at a time). So a file whose outline, paints or pixels another
// program changed (a colour, a gradient stop, a pattern, a pixel) is not taken by its mark; its
// stored pixels are then shown as they are.
inline constexpr const char* kEngineDrawingKey = "kvdr";

// What a mark says of a drawing: the area it is held over, where the whole drawing stands when
// the area cuts it, where the pixels differ from the colour beyond, that colour, and the digest.
struct EngineDrawingMark {
  Rect area;
  Rect place;
  Rect kept;
  std::array<std::uint8_t, 4> beyond{};
  std::uint64_t digest = 0;
};

// The mark a block's payload holds, when it is of this engine's version (read first, and not part
// of the digest) and size, and every value in it fits a record over `canvas` whose pixels are
// held at `held` (empty when it holds none): every rectangle with no negative size, all zeros when
// empty and within 2^30 of the origin; the area the canvas, or the canvas grown evenly by at least
// kShapeRasterMargin and at most the farthest an effect reaches, as vector_shape_raster_area
// makes it; the held pixels within the area grown by kPathRasterSlack and, when the colour beyond
// shows, over all of the canvas; the rectangle of the pixels that differ from that colour within
// the held pixels and, within the area, within the place the mark names; a colour beyond that
// shows nothing all zeros. Nothing otherwise. Whether the digest holds is not looked at.
std::optional<EngineDrawingMark> read_engine_drawing_mark(std::span<const std::uint8_t> payload, Rect canvas,
                                                          Rect held);

// The payload of the block of a mark, as read_engine_drawing_mark reads it.
std::vector<std::uint8_t> engine_drawing_mark_payload(const EngineDrawingMark& mark);

// Whether any layer of the tree is a shape whose pixels the engine drew from it.
bool any_engine_drawn_shape(const std::vector<Layer>& layers);

// Whether the layer is written with the mark of its drawing over a canvas: a shape whose pixels
// the engine drew (rgba8, or none) over an area, its vector data unlocked, whose mark a reader
// takes for the record written (read_engine_drawing_mark).
bool layer_written_with_mark(const Layer& layer, Rect canvas);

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
// its area is written, so the file holds no more pixels than the document. The mark digests the
// vector blocks the writer then writes for the layer (written_vector_blocks, with the document's
// `colors`).
void mark_engine_drawings(std::vector<Layer>& layers, Rect canvas, const CmykColorConverter& colors = {});

// The `kept` rectangle the last mark among a record's blocks names, when it is a mark of this
// version; nothing otherwise. Whether it holds for the pixels is decided only when it is taken.
std::optional<Rect> marked_drawing_kept(const std::vector<UnknownPsdBlock>& blocks);

// Whether the layer's blocks carry a mark.
bool carries_engine_drawing_mark(const Layer& layer);

// Drops the mark from a layer's blocks (the engine writes it afresh).
void drop_engine_drawing_mark(Layer& layer);

// For layers just read over a canvas: each that carries a mark holding for what was read takes
// its stored pixels as the engine's drawing (raster status "kestro_raster", held where the
// drawing differs from the colour beyond, kept beside) without drawing it; whether it did, layer
// by layer. A mark holds when its version is this engine's, every value it holds fits the canvas
// and the record (see the block above: the area as a shape's drawing is held, the pixels within
// it and its slack, the rectangles within the pixels, the colour beyond over the canvas when it
// shows), the pixels outside the rectangle it names are its colour beyond, and its digest is that
// of what was read. The marks are dropped from every layer's blocks either way. The layers'
// pixels are looked at together, on the read's workers.
std::vector<bool> take_marked_engine_drawings(const std::vector<Layer*>& layers, Rect canvas);

}  // namespace psd
}  // namespace kestro
