// Vector shape layers as pixels: fill and stroke coverage painted with colours, gradients
// or patterns, the stroke composited over the fill, feathering, compound parts stacked, and
// the raster stored back on the layer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/export.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/vector_shape_content.h"
#include "vector/path_coverage.h"

namespace kestro KESTRO_API {

// Where gradients are laid out: `paint_rect` for gradients not aligned with the shape (the
// window without paint bounds); `fill_bounds` / `stroke_bounds` for aligned fill / stroke
// gradients (without them, the rectangle of the fill and stroke together for a fill and the
// stroke's own for a stroke).
struct VectorPaintBounds {
  Rect paint_rect;
  std::optional<Rect> fill_bounds;
  std::optional<Rect> stroke_bounds;
};

// RGBA8 images, straight colour, each the size of `bounds` or empty. `fill_image` and
// `stroke_image` hold the fill alone and the stroke alone (with its opacity) when a shape
// has both and its stroke blends normally. When `window` is not empty, the drawing is
// `beyond` at every other pixel of it (the fill image too; the stroke image is clear there).
struct ShapeRasterResult {
  Rect bounds;
  PixelBuffer image;
  PixelBuffer fill_image;
  PixelBuffer stroke_image;
  Rect window;
  std::array<std::uint8_t, 4> beyond{0, 0, 0, 0};
};

// Paints the content inside window: the whole drawing, every pixel it shows held in the
// images. `patterns` may be null (pattern paints then draw nothing); `layer` supplies the
// effects reference point of linked patterns and may be null; `paint_bounds` may be null.
// The layer's own opacities are not applied. Throws what the rasterisers throw.
ShapeRasterResult rasterize_vector_shape(const VectorShapeContent& content, Rect window,
                                         const PatternStore* patterns, const Layer* layer,
                                         const VectorPaintBounds* paint_bounds);

// The same drawing over `window`, held where it varies: a fill that shows beyond the outline as
// one colour (a density below 255, an inverted or switched-off outline, no path, a first shape
// that subtracts) takes that colour, feathered as the feather leaves it, as the result's
// `beyond` over `window` (`window` is set), and the images hold only what the outline, the
// stroke and the feather reach. A drawing over a window is the part of the drawing over any
// larger window that it holds, so a window drawn in pieces gives the same pixels.
// With `apart` false, a plain shape's fill and stroke are not drawn apart (`fill_image` and
// `stroke_image` stay empty), for callers that take only the image.
ShapeRasterResult draw_vector_shape(const VectorShapeContent& content, Rect window,
                                    const PatternStore* patterns, const Layer* layer,
                                    const VectorPaintBounds* paint_bounds, bool apart = true);

// How far past the canvas a shape's drawing is held: at least this far, and as far as the
// layer's effects reach, so that a move that brings part of the shape into view finds it drawn
// and what the effects show of it on the canvas is there.
inline constexpr int kShapeRasterMargin = 256;

// The area a shape layer's drawing is held over for a canvas: the canvas grown by the margin
// above (or the layer's effects' reach when larger), or the canvas alone for a fill that covers
// everything around its outline (an outline switched off, inverted or missing, a first shape that
// subtracts), whose edges are the canvas's.
Rect vector_shape_raster_area(const Layer& layer, const VectorShapeContent& content, Rect canvas);

// Where gradients of the layer's shape are laid out on a canvas: not aligned ones over the
// canvas; a fill covering everything (no outline) of a layer whose raster mask hides what lies
// outside its pixels lays an aligned gradient over the mask's bounds.
VectorPaintBounds vector_shape_paint_bounds(const Layer& layer, const VectorShapeContent& content, Rect canvas);

// The same for drawing a part of the layer's drawing over a window of its own: an aligned
// gradient's span is named also when the area holds the whole shape, so that the part is the
// whole drawing's there (over a window, the drawing spans only what the window covers).
VectorPaintBounds vector_shape_piece_paint_bounds(const Layer& layer, const VectorShapeContent& content,
                                                  Rect canvas);

// Re-rasterises the layer's vector shape for the canvas `rect`: draw_vector_shape over
// vector_shape_raster_area, its pixels cut to the smallest rectangle holding every pixel that
// differs from the colour beyond (path_raster_trimmed) become the layer's pixels and bounds, the
// shape keeps the area and that colour (`raster_area`, `raster_beyond`) and where it stands
// (`raster_place`, vector_shape_cut_place), and "kestro.vector.raster_status" becomes
// "kestro_raster". A drawing feathered farther than kPathRasterSlack that shows past the area is
// drawn, and held (its colour beyond too), wherever it can show within that slack past it, for
// moves to carry. The fill and stroke apart are drawn
// when a render asks for them (vector_shape_apart_images). A layer without a shape is left
// alone; on an exception nothing changes.
void update_vector_shape_raster(Layer& layer, Rect rect, const PatternStore* patterns);

// Where the whole drawing of the layer's shape stands when its pixels do not tell: for a
// feathered shape, where it can show (feathered_shape_shows, when that tells), whether `area`
// (its drawing's area) cuts it or not; otherwise, when the area cuts the drawing, on each side
// the edge found by drawing strips of what the shape can reach inwards until one holds a pixel
// that differs from the colour beyond (what it can reach, where that is too long to scan). Empty
// when the drawing stands where its pixels do.
Rect vector_shape_cut_place(const Layer& layer, const VectorShapeContent& content, Rect area, Rect canvas,
                            const PatternStore* patterns);

// Where the feathered drawing of the shape (each compound part alone) can differ from its colour
// beyond, bounded from its drawing without the feather (over what that can reach) by how far the
// blur can carry it before it rounds back (feathered bytes whose alpha rounds to 0 are clear);
// empty when it shows nowhere. Nothing for a shape without a feather or without a reach.
std::optional<Rect> feathered_shape_shows(const VectorShapeContent& content, const PatternStore* patterns,
                                          const Layer* layer, const VectorPaintBounds* paint_bounds);

// What the drawing of the shape can reach: its path's bounds grown by 2 pixels, four stroke
// widths and the feather's blur, rounded out; beyond it the drawing is one colour, also for a
// fill covering everything around the outline (inverted, or a first shape that subtracts).
// Nothing when there is no outline (switched off or missing), when a gradient or pattern fill
// shows beyond the outline and so varies everywhere, or when the bounds leave the 32-bit range.
std::optional<Rect> vector_shape_reach(const VectorShapeContent& content);

}  // namespace kestro
