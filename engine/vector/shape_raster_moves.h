// A shape layer's drawing carried along when the layer moves: moved by the one rule of path
// rasters (path_moves_exactly), with what comes into view drawn, or drawn again.
#pragma once

#include "model/export.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/rect.h"
#include "model/vector_shape_content.h"

namespace kestro KESTRO_API {

// The layer holds its shape moved by (dx, dy) whole pixels (its path moved and kept as a file
// of the canvas holds it) and its pixels at bounds offset by the step; `before` is its shape
// before the move, whose drawing the pixels are (raster status "kestro_raster"). Afterwards the
// layer's pixels are what update_vector_shape_raster draws for the moved shape, to the byte:
// where the moved path moves exactly (its points put back on the drawing grid when the file's
// step took them off) and its paints do not depend on where it stands (colours; an aligned
// gradient without dither while nothing of the shape lies beyond the area), the pixels move
// along, cut to the area, and only the strips of the area that the moved drawing did not
// cover are drawn; otherwise the shape is drawn again.
void move_vector_shape_raster(Layer& layer, const VectorShapeContent& before, int dx, int dy, Rect canvas,
                              const PatternStore* patterns);

}  // namespace kestro
