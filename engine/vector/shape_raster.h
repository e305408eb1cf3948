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

// Paints the content inside window. `patterns` may be null (pattern paints then draw
// nothing); `layer` supplies the effects reference point of linked patterns and may be
// null; `paint_bounds` may be null. The layer's own opacities are not applied. Throws what
// the rasterisers throw.
ShapeRasterResult rasterize_vector_shape(const VectorShapeContent& content, Rect window,
                                         const PatternStore* patterns, const Layer* layer,
                                         const VectorPaintBounds* paint_bounds);

// Whether update_vector_shape_raster keeps the shape's drawing bounded: its fill is one colour
// and shows beyond the outline (a density below 255, an inverted or disabled outline, no
// path), and it has neither compound parts nor a feather. Its pixels then hold what the
// outline and the stroke reach, and the shape's `raster_window` and `raster_beyond` the rest.
bool vector_shape_drawn_bounded(const VectorShapeContent& content);

// Re-rasterises the layer's vector shape over rect (the canvas), widened to the shape's
// padded bounds while the widened window stays within 2^29 of the origin and at most
// max(262,144, 4 x the canvas) pixels (past that, a shape clear of the canvas whose density is
// 255, that has no feather and whose padded bounds are within that size is drawn over them
// alone, and any other over the canvas and what lies of it within 256 pixels of the canvas, or
// as far as the layer's effects reach); stores the image as the layer's pixels with its
// bounds, the fill and stroke images in the shape, and "kestro.vector.raster_status" =
// "kestro_raster" (a shape drawn bounded keeps its window and the colour beyond its pixels in
// the shape, see VectorShapeContent). A fill covering the whole window (no outline) of a layer whose raster
// mask hides what lies outside its pixels lays an aligned gradient over the mask's bounds.
// A layer without a shape is left alone; on an exception nothing changes.
void update_vector_shape_raster(Layer& layer, Rect rect, const PatternStore* patterns);

// Whether update_vector_shape_raster(layer, rect, ...), drawing `content`, leaves part of what it can show
// out of its raster: its fill covers the window around the path (an outline switched off,
// inverted or missing, a first shape that subtracts), or its padded path bounds reach past
// the window its drawing is limited to (a shape too large or too far off the canvas for the
// window's size). A move of such a shape draws it again.
bool vector_shape_drawing_cut(const Layer& layer, const VectorShapeContent& content, Rect rect);

// The window of the moved shape's drawing when the raster update_vector_shape_raster drew for
// `before` (at `bounds`, over the canvas `rect`), moved by (dx, dy) whole pixels, is exactly
// what it draws for `moved` (the same shape moved so): the layer's raster was the engine's
// drawing, the shape is a single one painted with colours alone, every point of the moved path
// is drawn at exactly the moved point of the drawing grid (1/256 pixel), on the positive side
// of the origin before and after, and what the drawing reaches lies inside its window, clear
// of its edges, before the move and after it. Nothing otherwise.
std::optional<Rect> vector_shape_raster_moves_along(const Layer& layer, const VectorShapeContent& before,
                                                    const VectorShapeContent& moved, Rect bounds,
                                                    int dx, int dy, Rect rect);

// Rows of what update_vector_shape_raster(layer, rect, patterns) draws, worked out without
// the others, for a drawing whose bounds are `bounds` (which an aligned fill gradient spans):
// every pixel of the rows is the drawing's own when its bounds are `bounds`. The result
// holds the rows' pixels over the bounds of what they cover (empty when nothing). Nothing
// for a shape whose rows depend on other rows or on bounds the rows do not show: a
// compound, feathered, inverted one or one whose density is below 255, and one whose
// stroke is an aligned gradient (which spans the stroke's own bounds).
std::optional<ShapeRasterResult> vector_shape_raster_rows(const Layer& layer, Rect rect,
                                                          const PatternStore* patterns,
                                                          Rect bounds, RasterRows rows);

}  // namespace kestro
