// The one rule by which a raster drawn from a path moves with it: a path moved by whole pixels
// whose every point lands exactly on the moved point of the drawing grid draws its drawing
// moved by as much, at every edge of the canvas, so its raster moves along and only what comes
// into view is drawn.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/path_raster.h"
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

// A drawing over a window: its pixels there where they differ from its colour beyond (bounds
// within the window, none when it holds only that colour), that colour, and the window as area.
using PathRasterDrawing = std::function<PathRaster(Rect window)>;

// How far past the area a raster draws what a move brings into view, so that the moves after it
// carry those pixels along instead of drawing again.
inline constexpr int kPathRasterSlack = 256;

// Runs job(0) .. job(count - 1), each once, on whatever threads it has; returns when all ran.
using PathRasterJobs = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

// The raster of a drawing once its path has moved by (dx, dy) whole pixels and its drawing by as
// much (path_moves_exactly), read over `area`. `raster` holds the drawing before the move: its
// pixels are the drawing over its bounds, and its colour beyond holds over the rest of its area.
// Moved along, it holds the moved drawing over its bounds and its area moved by the step; of the
// rest of `area`, what lies outside `reach` (where the moved drawing may differ from its colour
// beyond; none: anywhere) takes that colour, and the parts within it are drawn by `draw`, each
// `slack` pixels further past `area` within `reach`, and kept with the carried pixels (those
// within `slack` of `area`) in one buffer cut to where it differs from the colour beyond. Nothing
// to draw: the pixels go along as they are, sharing their bytes. Nothing at all (the caller draws
// afresh) when a part drawn has another colour beyond or another format, or a bound leaves the
// 32-bit range. The parts are drawn, and the buffer filled, as jobs of `jobs` (one after another
// when it is empty), so `draw` must then allow calls from several threads at once; the result
// does not depend on it. A drawing that blurs `blur_reach` pixels around every window it draws
// (a feather; 0 for none) has what comes into view drawn at once with the slack around it, in
// whole windows, joined into one where that costs less blurring, and held over all of them, its
// colour beyond too, so that the moves after it carry them along; any other's parts are drawn
// first to find where they vary, and the windows reaching `slack` further then drawn (what those
// drew not again), in pieces of some 64 Ki pixels where four workers or more share them. The
// result does not depend on that either.
std::optional<PathRaster> shifted_path_raster(const PathRaster& raster, int dx, int dy, Rect area,
                                              const std::optional<Rect>& reach, int slack,
                                              const PathRasterDrawing& draw, const PathRasterJobs& jobs = {},
                                              int blur_reach = 0);

// `raster` (a drawing's pixels over its bounds, its colour beyond over the rest of its area)
// holding the drawing over `window` too: the parts of the window outside both its area and its
// pixels, within `reach` (none: anywhere), drawn by `draw` and kept with the pixels held within
// the window in one buffer, cut to where the drawing differs from its colour beyond; its area
// stays. The parts are drawn as jobs of `jobs` (one after another when it is empty), in pieces of
// some 64 Ki pixels (on fewer than four workers, a part whose drawing takes 4 MiB or more whole),
// so `draw` must allow calls from several threads at once; the result does not depend on it. The
// raster as it is, sharing its bytes, when nothing is drawn and no pixel lies outside the window.
// Nothing when a part drawn has another colour beyond or another format.
std::optional<PathRaster> path_raster_over_window(const PathRaster& raster, Rect window,
                                                  const std::optional<Rect>& reach, const PathRasterDrawing& draw,
                                                  const PathRasterJobs& jobs = {});

// Jobs on the engine's workers, for the pieces or windows of a drawing (one after another on the
// calling thread when the engine runs single-threaded).
void run_on_engine_workers(std::size_t count, const std::function<void(std::size_t)>& job);

}  // namespace kestro
