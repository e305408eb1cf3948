// The one rule by which a raster drawn from a path moves with it: a path moved by whole pixels
// whose every point lands exactly on the moved point of the drawing grid draws its drawing
// moved by as much, at every edge of the canvas, so its raster moves along and only what comes
// into view is drawn.
#pragma once

#include <vector>

#include "model/export.h"
#include "model/rect.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {

// Whether `moved` is `before` moved by (dx, dy) whole pixels as the rasteriser sees it: the same
// subpaths, and every anchor and control point on the drawing grid (1/256 pixel) exactly the
// step away from its old one. A drawing over any window being the part of a larger one that it
// holds, the moved path's drawing over a window is then the old drawing over that window moved
// back, wherever the points lie.
bool path_moves_exactly(const VectorPath& before, const VectorPath& moved, int dx, int dy);

// Each point of `moved` (the points of `before` moved by (dx, dy) and then kept as a file
// of a width x height document holds them) that the file does not hold exactly moved goes to
// the point the file holds nearest the drawing grid's point (1/256 pixel) its old one's moved by
// whole pixels, when that lies on it (the file's step is far below the grid's unless a side
// reaches 65,536 pixels). The drawing of the path then moves by exactly the step, so its raster
// can move along, the points stay the file's own, and a path dragged in many steps stands on
// the points one move to the same place gives.
void keep_moved_path_on_drawing_grid(const VectorPath& before, VectorPath& moved, int dx, int dy,
                                     int width, int height);

// The parts of `rect` outside `held`: at most four rectangles (the rows above and below it, then
// the columns left and right of it beside it), none when `held` holds all of `rect`.
std::vector<Rect> rect_outside(Rect rect, Rect held);

}  // namespace kestro
