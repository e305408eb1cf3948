// A shape layer's drawing carried along when the layer moves: moved by the one rule of path
// rasters (shifted_path_raster), with what comes into view drawn, or drawn again.
#pragma once

#include "model/export.h"
#include "model/layer.h"
#include "model/path_raster.h"
#include "model/pattern_store.h"
#include "model/rect.h"
#include "model/vector_shape_content.h"
#include "vector/path_raster_moves.h"

namespace kestro KESTRO_API {

// The layer holds its shape moved by (dx, dy) whole pixels (its path moved and kept as a file
// of the canvas holds it) and its pixels at bounds offset by the step; `before` is its shape
// before the move, whose drawing the pixels are (raster status "kestro_raster"). Afterwards the
// layer's pixels are, over the area its drawing is held over, what update_vector_shape_raster
// draws for the moved shape, to the byte (path_raster_trimmed of shape_image_raster gives those
// very pixels), and what they hold past the area is that drawing there too: where the moved path
// moves exactly (its points put back on the drawing grid when the file's step took them off)
// and its paints go along with it (colours; an aligned gradient without dither of a shape drawn
// from its outline), the pixels move along by the one rule of path rasters
// (shifted_path_raster), drawing only what comes into view; otherwise the shape is drawn again.
void move_vector_shape_raster(Layer& layer, const VectorShapeContent& before, int dx, int dy, Rect canvas,
                              const PatternStore* patterns);

// The layer's drawing (shape_image_raster) over any `window`: the pixels held there already kept
// and the rest drawn within the shape's reach, so that a raster carried into view and one drawn
// there are the same. The parts are drawn as jobs of `jobs` (path_raster_over_window). The raster
// as held when the layer holds no such drawing.
PathRaster vector_shape_raster_over_window(const Layer& layer, Rect canvas, const PatternStore* patterns, Rect window,
                                           const PathRasterJobs& jobs = {});

}  // namespace kestro
