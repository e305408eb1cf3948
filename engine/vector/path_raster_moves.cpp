// Moving a drawing with its path: whether the points moved exactly on the drawing grid, putting
// a file's moved points back onto it, and what of a window a moved raster leaves undrawn.
#include "vector/path_raster_moves.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "model/parallel_jobs.h"
#include "model/pixel_memory.h"
#include "vector/detail/bounded_coverage.h"
#include "vector/detail/raster_edges.h"

namespace kestro {
namespace {

// The drawing grid's value of a coordinate (1/256 pixel), as the rasteriser rounds it.
std::int64_t drawn_at(double v) { return render_detail::to_fixed(v); }

template <typename Visit>
bool each_coordinate_pair(const VectorPath& a, const VectorPath& b, Visit visit) {
  if (a.subpaths.size() != b.subpaths.size()) return false;
  for (std::size_t s = 0; s < a.subpaths.size(); ++s) {
    const PathSubpath& p = a.subpaths[s];
    const PathSubpath& q = b.subpaths[s];
    if (p.anchors.size() != q.anchors.size() || p.closed != q.closed ||
        p.operation != q.operation || p.shape_group != q.shape_group) {
      return false;
    }
    for (std::size_t k = 0; k < p.anchors.size(); ++k) {
      const PathAnchor& m = p.anchors[k];
      const PathAnchor& n = q.anchors[k];
      if (!visit(m.x, n.x, true) || !visit(m.y, n.y, false) || !visit(m.in_x, n.in_x, true) ||
          !visit(m.in_y, n.in_y, false) || !visit(m.out_x, n.out_x, true) ||
          !visit(m.out_y, n.out_y, false)) {
        return false;
      }
    }
  }
  return true;
}

// The point the file holds nearest the drawing grid's point `target` (1/256 pixel) whose
// drawing-grid value is `target`, searched within a few of the file's steps of it; `stored`
// when there is none. It depends on the target alone, so that a path moved in many steps and
// one moved at once to the same place stand on the same points.
double on_drawing_grid(double stored, std::int64_t target, int extent) {
  constexpr int kSteps = 4;
  const double ideal = static_cast<double>(target) / 256.0;
  const std::int64_t fixed = path_coordinate_to_fixed(ideal, extent);
  // Mostly the file holds the grid's point itself (its step is finer than the grid's): no other
  // point is nearer, and no other step reads back as it.
  if (std::isfinite(ideal) && drawn_at(ideal) == target && path_coordinate_from_fixed(int(fixed), extent) == ideal) {
    return ideal;
  }
  double best = stored;
  double best_distance = std::numeric_limits<double>::infinity();
  for (int k = -kSteps; k <= kSteps; ++k) {
    const std::int64_t f = fixed + k;
    if (f < std::numeric_limits<std::int32_t>::min() || f > std::numeric_limits<std::int32_t>::max()) continue;
    const double candidate = path_coordinate_from_fixed(static_cast<int>(f), extent);
    if (!std::isfinite(candidate) || path_coordinate_to_fixed(candidate, extent) != f ||
        drawn_at(candidate) != target) {
      continue;
    }
    const double distance = std::abs(candidate - ideal);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

bool path_moves_exactly(const VectorPath& before, const VectorPath& moved, int dx, int dy) {
  return each_coordinate_pair(before, moved, [&](double a, double b, bool x) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    return drawn_at(b) == drawn_at(a) + 256 * std::int64_t{x ? dx : dy};
  });
}

void keep_moved_path_on_drawing_grid(const VectorPath& before, VectorPath& moved, int dx, int dy,
                                     int width, int height) {
  if (width < 1 || height < 1) return;
  if (before.subpaths.size() != moved.subpaths.size()) return;
  for (std::size_t s = 0; s < before.subpaths.size(); ++s) {
    const std::vector<PathAnchor>& from = before.subpaths[s].anchors;
    std::vector<PathAnchor>& to = moved.subpaths[s].anchors;
    if (from.size() != to.size()) return;
    for (std::size_t k = 0; k < from.size(); ++k) {
      // On a side whose whole pixels are whole numbers of the file's steps (a power of two), the
      // point moves exactly and stays the file's; on any other side it goes to the point for its
      // drawing-grid place alone. Either way points moved by many steps and by one stand alike.
      const auto settle = [](double old, double& now, int delta, int extent) {
        if (!std::isfinite(old) || !std::isfinite(now)) return;
        const std::int64_t target = drawn_at(old) + 256 * std::int64_t{delta};
        const bool steps_move_whole = std::has_single_bit(static_cast<unsigned>(extent)) && extent <= (1 << 24);
        if (steps_move_whole && now == old + delta && drawn_at(now) == target) return;
        now = on_drawing_grid(now, target, extent);
      };
      settle(from[k].x, to[k].x, dx, width);
      settle(from[k].y, to[k].y, dy, height);
      settle(from[k].in_x, to[k].in_x, dx, width);
      settle(from[k].in_y, to[k].in_y, dy, height);
      settle(from[k].out_x, to[k].out_x, dx, width);
      settle(from[k].out_y, to[k].out_y, dy, height);
    }
  }
}

std::vector<Rect> rect_outside(Rect rect, Rect held) {
  std::vector<Rect> parts;
  if (rect.empty()) return parts;
  const Rect inner = held.empty() ? Rect{} : intersect_rect(rect, held);
  if (inner.empty()) {
    parts.push_back(rect);
    return parts;
  }
  const std::int64_t right = std::int64_t{rect.x} + rect.width;
  const std::int64_t bottom = std::int64_t{rect.y} + rect.height;
  const std::int64_t inner_right = std::int64_t{inner.x} + inner.width;
  const std::int64_t inner_bottom = std::int64_t{inner.y} + inner.height;
  const auto add = [&parts](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (x1 > x0 && y1 > y0) {
      parts.push_back({static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                       static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)});
    }
  };
  add(rect.x, rect.y, right, inner.y);
  add(rect.x, inner_bottom, right, bottom);
  add(rect.x, inner.y, inner.x, inner_bottom);
  add(inner_right, inner.y, right, inner_bottom);
  return parts;
}

namespace {

// `r` moved by (dx, dy); nothing when a side leaves the 32-bit range. Empty stays empty.
std::optional<Rect> offset_rect(Rect r, int dx, int dy) {
  if (r.empty()) return Rect{};
  const std::int64_t x = std::int64_t{r.x} + dx;
  const std::int64_t y = std::int64_t{r.y} + dy;
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  if (x < kLow || y < kLow || x + r.width > kHigh || y + r.height > kHigh) return std::nullopt;
  return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), r.width, r.height};
}

Rect within(Rect r, const std::optional<Rect>& reach) { return reach ? intersect_rect(r, *reach) : r; }

// `from`'s pixels within `keep`, on rows [first, end), copied into the rows of `into` (covering
// `into_bounds`, rows `stride` bytes apart) where its bounds hold them.
void copy_pixels(const PixelBuffer& from, Rect from_bounds, Rect keep, std::uint8_t* into, Rect into_bounds,
                 std::size_t stride, std::size_t pixel, std::int64_t first, std::int64_t end) {
  const Rect part = intersect_rect(intersect_rect(from_bounds, keep), into_bounds);
  if (part.empty() || from.empty()) return;
  const std::int64_t top = std::max<std::int64_t>(part.y, first);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{part.y} + part.height, end);
  for (std::int64_t y = top; y < bottom; ++y) {
    std::memcpy(into + stride * std::size_t(y - into_bounds.y) + pixel * std::size_t(part.x - into_bounds.x),
                from.row(static_cast<int>(y - from_bounds.y)).data() + pixel * std::size_t(part.x - from_bounds.x),
                pixel * std::size_t(part.width));
  }
}

// Runs job(first, end) over bands of the rows [0, rows), about a mebibyte of `row_bytes`-byte
// rows each, as jobs of `jobs` (all at once when it is empty).
void in_row_bands(std::int64_t rows, std::size_t row_bytes, const PathRasterJobs& jobs,
                  const std::function<void(std::int64_t, std::int64_t)>& job) {
  constexpr std::size_t kBandBytes = std::size_t{1} << 20;
  const std::int64_t band = std::max<std::int64_t>(1, std::int64_t(kBandBytes / std::max<std::size_t>(1, row_bytes)));
  const auto bands = static_cast<std::size_t>((rows + band - 1) / band);
  if (!jobs || bands < 2) {
    job(0, rows);
    return;
  }
  jobs(bands, [&](std::size_t b) {
    const std::int64_t first = std::int64_t(b) * band;
    job(first, std::min(rows, first + band));
  });
}

// `needed` cut into pieces of about `piece_pixels` pixels each: bands across its longer side.
void add_pieces(Rect needed, std::int64_t piece_pixels, std::vector<Rect>& pieces) {
  const bool tall = needed.height >= needed.width;
  const std::int64_t across = tall ? needed.width : needed.height;
  const std::int64_t along = tall ? needed.height : needed.width;
  const std::int64_t step = std::max<std::int64_t>(1, piece_pixels / across);
  for (std::int64_t at = 0; at < along; at += step) {
    const auto length = static_cast<std::int32_t>(std::min(step, along - at));
    const auto offset = static_cast<std::int32_t>(at);
    pieces.push_back(tall ? Rect{needed.x, needed.y + offset, needed.width, length}
                          : Rect{needed.x + offset, needed.y, length, needed.height});
  }
}

// Pieces of a window drawn apart hold about this many pixels: small enough that a shape drawn
// whole as it first comes into view (a few hundred thousand pixels) is shared out among the
// workers rather than drawn by two or three of them.
constexpr std::int64_t kPiecePixels = 65536;

// Windows are cut into pieces for four workers or more. With fewer, a window whose drawing takes
// a memory block of its own (PixelMemory::kLargePixelBlockBytes) is drawn whole: its pieces would
// each take fresh memory, page by page, and a copy into the joined buffer, which one to three
// workers drawing at once do not win back (a 1,200 x 900 shape coming into view is drawn whole in
// 5 ms, in pieces in 6 to 16 ms on one to three workers and in 4 ms on eight). Smaller windows
// are drawn in pieces, whose memory the heap mostly has at hand.
constexpr std::size_t kMinPieceWorkers = 4;

// `windows` as drawn for `jobs`: in pieces of some kPiecePixels, or whole (above).
std::vector<Rect> pieces_of(const std::vector<Rect>& windows, const PathRasterJobs& jobs) {
  const std::size_t workers =
      jobs ? parallel_workers(0, std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::uint64_t>::max())
           : 1;
  std::vector<Rect> pieces;
  for (const Rect window : windows) {
    const std::uint64_t bytes = 4 * std::uint64_t(window.width) * std::uint64_t(window.height);
    if (workers < kMinPieceWorkers && bytes >= PixelMemory::kLargePixelBlockBytes) {
      pieces.push_back(window);
    } else {
      add_pieces(window, kPiecePixels, pieces);
    }
  }
  return pieces;
}

// Each of `pieces` drawn by `draw`, the drawing's area set to its piece: as jobs of `jobs` when
// they hold a piece's pixels together or more (a thread costs about as much as drawing them),
// else one after another.
std::vector<PathRaster> drawn_pieces(const std::vector<Rect>& pieces, const PathRasterDrawing& draw,
                                     const PathRasterJobs& jobs) {
  std::vector<PathRaster> drawn(pieces.size());
  const auto draw_piece = [&](std::size_t i) {
    drawn[i] = draw(pieces[i]);
    drawn[i].area = pieces[i];
  };
  std::int64_t pixels = 0;
  for (const Rect piece : pieces) pixels += std::int64_t{piece.width} * piece.height;
  if (jobs && pieces.size() > 1 && pixels >= kPiecePixels) {
    jobs(pieces.size(), draw_piece);
  } else {
    for (std::size_t i = 0; i < pieces.size(); ++i) draw_piece(i);
  }
  return drawn;
}

// `out` holding the pixels of `raster` (standing at `carried`) within `kept` and the pieces
// drawn beside them in one buffer, cut to where any of them differs from the colour beyond: they
// lie apart, so that is where the drawing does, and the buffer is made at that size. With `hold`
// (a rectangle holding `kept` and every piece), the buffer spans all of it instead, the colour
// beyond where neither a carried pixel nor a piece's lies, so that the moves after it find every
// pixel of it carried. Nothing when a piece has another format.
std::optional<PathRaster> joined_path_raster(const PathRaster& raster, Rect carried, Rect kept,
                                             std::vector<PathRaster> drawn, PathRaster out,
                                             const PathRasterJobs& jobs, Rect hold = {}) {
  PixelFormat format = raster.pixels.empty() ? PixelFormat::rgba8() : raster.pixels.format();
  bool format_known = !raster.pixels.empty();
  for (const PathRaster& piece : drawn) {
    if (piece.pixels.empty()) continue;
    if (!format_known) {
      format = piece.pixels.format();
      format_known = true;
    }
    if (piece.pixels.format() != format) return std::nullopt;
  }
  if (kept.empty() && drawn.empty() && hold.empty()) {
    out.bounds = Rect{};
    out.pixels = PixelBuffer();
    return out;
  }
  Rect tight = hold;
  if (hold.empty()) {
    tight = path_raster_trimmed_bounds(PathRaster{kept, carried, raster.pixels, raster.beyond});
    for (const PathRaster& piece : drawn) {
      const Rect differs = path_raster_trimmed_bounds(piece);
      if (!differs.empty()) tight = tight.empty() ? differs : unite_rect(tight, differs);
    }
  }
  if (tight.empty()) {
    out.bounds = Rect{};
    out.pixels = PixelBuffer();
    return out;
  }
  // One piece drawn over all of it, with nothing carried: its pixels are the buffer, uncopied.
  if (kept.empty() && drawn.size() == 1 && drawn.front().bounds == tight &&
      intersect_rect(drawn.front().area, tight) == tight) {
    out.bounds = tight;
    out.pixels = std::move(drawn.front().pixels);
    return out;
  }
  const std::size_t pixel = std::size_t(format.channels);
  PixelBuffer pixels(tight.width, tight.height, format);
  const bool shows = pixel == 1 ? raster.beyond[0] != 0 : raster.beyond[3] != 0;
  // Bands of rows are filled on the workers, through one pointer taken here.
  std::uint8_t* const bytes = pixels.mutable_bytes().data();
  const auto stride = static_cast<std::size_t>(pixels.stride_bytes());
  // The colour beyond that shows is laid once along a row, which each row then copies.
  std::vector<std::uint8_t> beyond_row;
  if (shows) {
    beyond_row.resize(stride);
    for (int x = 0; x < tight.width; ++x) {
      std::memcpy(beyond_row.data() + pixel * std::size_t(x), raster.beyond.data(), pixel);
    }
  }
  in_row_bands(tight.height, stride, jobs, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end && shows; ++y) {
      std::memcpy(bytes + stride * std::size_t(y), beyond_row.data(), stride);
    }
    copy_pixels(raster.pixels, carried, kept, bytes, tight, stride, pixel, tight.y + first, tight.y + end);
    for (const PathRaster& piece : drawn) {
      if (piece.pixels.empty()) continue;
      copy_pixels(piece.pixels, piece.bounds, piece.area, bytes, tight, stride, pixel, tight.y + first, tight.y + end);
    }
  });
  out.bounds = tight;
  out.pixels = std::move(pixels);
  return out;
}

}  // namespace

namespace {

// About the samples a blur reaching `blur_reach` around a window works out to draw it: the window
// grown by that reach, within where the drawing can vary grown by it too.
std::int64_t blurred_window_cost(Rect window, int blur_reach, const std::optional<Rect>& reach) {
  Rect worked = render_detail::grown_rect(window, blur_reach);
  if (reach) worked = intersect_rect(worked, render_detail::grown_rect(*reach, blur_reach));
  return std::int64_t{worked.width} * worked.height;
}

// The windows a blurred drawing draws: apart, or as the one rectangle holding them all when that
// costs no more (each window costs the blur's reach around it, so windows near each other are
// cheaper drawn at once).
std::vector<Rect> blurred_windows(std::vector<Rect> windows, int blur_reach, const std::optional<Rect>& reach) {
  if (windows.size() < 2) return windows;
  Rect all = windows.front();
  std::int64_t apart = 0;
  for (const Rect window : windows) {
    all = unite_rect(all, window);
    apart += blurred_window_cost(window, blur_reach, reach);
  }
  if (blurred_window_cost(all, blur_reach, reach) <= apart) return {all};
  return windows;
}

}  // namespace

std::optional<PathRaster> shifted_path_raster(const PathRaster& raster, int dx, int dy, Rect area,
                                              const std::optional<Rect>& reach, int slack,
                                              const PathRasterDrawing& draw, const PathRasterJobs& jobs,
                                              int blur_reach) {
  const std::optional<Rect> known = offset_rect(raster.area, dx, dy);
  const std::optional<Rect> carried = offset_rect(raster.pixels.empty() ? Rect{} : raster.bounds, dx, dy);
  if (!known || !carried) return std::nullopt;
  // The parts of the area neither the moved area (its colour beyond) nor the moved pixels hold,
  // where the moved drawing may differ from that colour.
  std::vector<Rect> missing;
  for (const Rect part : rect_outside(area, *known)) {
    for (const Rect rest : rect_outside(part, *carried)) {
      const Rect needed = within(rest, reach);
      if (!needed.empty()) missing.push_back(needed);
    }
  }
  PathRaster out{area, *carried, raster.pixels, raster.beyond};
  if (out.pixels.empty()) out.bounds = Rect{};
  const Rect limit = within(render_detail::grown_rect(area, slack), reach);
  const Rect kept = intersect_rect(*carried, render_detail::grown_rect(area, slack));
  if (blur_reach > 0) {
    // A blurred drawing costs the blur's reach around every window it draws, however thin: what
    // comes into view is drawn at once with the slack around it, in as few windows as cost least.
    if (missing.empty()) return out;
    Rect bounds = kept;
    for (const Rect part : missing) bounds = unite_rect(bounds, intersect_rect(render_detail::grown_rect(part, slack), limit));
    std::vector<Rect> windows;
    for (const Rect part : rect_outside(bounds, kept)) {
      const Rect window = within(part, reach);
      if (!window.empty()) windows.push_back(window);
    }
    // Held over all that is drawn, its colour beyond too, as a blurred drawing is when drawn
    // afresh: cut to where it differs, the next move would find the rims it cut away missing
    // again, and draw them at the blur's whole cost, move after move.
    Rect hold = kept;
    for (const Rect window : windows) hold = hold.empty() ? window : unite_rect(hold, window);
    if (hold.empty()) return out;
    std::vector<PathRaster> drawn;
    bool any_pixels = !raster.pixels.empty();
    for (PathRaster& piece : drawn_pieces(blurred_windows(std::move(windows), blur_reach, reach), draw, jobs)) {
      if (piece.beyond != raster.beyond) return std::nullopt;
      any_pixels = any_pixels || !piece.pixels.empty();
      drawn.push_back(std::move(piece));
    }
    // Nothing but the colour beyond, and no pixels to tell the buffer's format: nothing is held.
    if (!any_pixels) return out;
    return joined_path_raster(raster, *carried, kept, std::move(drawn), std::move(out), jobs, hold);
  }
  // Drawn, most of them hold only the colour beyond (the rims of the reach beside the pixels):
  // the carried pixels then stay as they are. Those that vary are kept, with where they do.
  std::vector<PathRaster> drawn;
  std::vector<Rect> differs;
  for (PathRaster& piece : drawn_pieces(missing, draw, jobs)) {
    if (piece.beyond != raster.beyond) return std::nullopt;
    const Rect part = path_raster_trimmed_bounds(piece);
    if (part.empty()) continue;
    drawn.push_back(std::move(piece));
    differs.push_back(part);
  }
  if (drawn.empty()) return out;

  // One buffer over the carried pixels near the area and what is drawn, each part that varies
  // drawn reaching `slack` further; every pixel of it outside the carried ones is drawn or lies
  // outside reach. What the missing parts drew is not drawn again: a pixel's drawing does not
  // depend on the window it is drawn in (and where they drew the colour beyond alone, that is
  // what the buffer holds where nothing else lies).
  Rect bounds = kept;
  for (const Rect part : differs) {
    bounds = unite_rect(bounds, intersect_rect(render_detail::grown_rect(part, slack), limit));
  }
  std::vector<Rect> undrawn;
  for (const Rect part : rect_outside(bounds, kept)) {
    const Rect window = within(part, reach);
    if (!window.empty()) undrawn.push_back(window);
  }
  for (const Rect done : missing) {
    std::vector<Rect> rest;
    for (const Rect window : undrawn) {
      for (const Rect part : rect_outside(window, done)) rest.push_back(part);
    }
    undrawn = std::move(rest);
  }
  for (PathRaster& piece : drawn_pieces(pieces_of(undrawn, jobs), draw, jobs)) {
    if (piece.beyond != raster.beyond) return std::nullopt;
    if (!piece.pixels.empty()) drawn.push_back(std::move(piece));
  }
  return joined_path_raster(raster, *carried, kept, std::move(drawn), std::move(out), jobs);
}

std::optional<PathRaster> path_raster_over_window(const PathRaster& raster, Rect window,
                                                  const std::optional<Rect>& reach, const PathRasterDrawing& draw,
                                                  const PathRasterJobs& jobs) {
  const Rect held = raster.pixels.empty() ? Rect{} : raster.bounds;
  std::vector<Rect> needed;
  for (const Rect part : rect_outside(window, raster.area)) {
    for (const Rect rest : rect_outside(part, held)) {
      const Rect one = within(rest, reach);
      if (!one.empty()) needed.push_back(one);
    }
  }
  std::vector<PathRaster> varying;
  for (PathRaster& piece : drawn_pieces(pieces_of(needed, jobs), draw, jobs)) {
    if (piece.beyond != raster.beyond) return std::nullopt;
    if (!path_raster_trimmed_bounds(piece).empty()) varying.push_back(std::move(piece));
  }
  const Rect kept = intersect_rect(held, window);
  if (varying.empty() && kept == held) return raster;
  return joined_path_raster(raster, held, kept, std::move(varying),
                            PathRaster{raster.area, held, raster.pixels, raster.beyond}, jobs);
}

void run_on_engine_workers(std::size_t count, const std::function<void(std::size_t)>& job) {
  run_parallel_jobs(count, parallel_workers(0, count, std::uint64_t(count) << 20), job);
}

}  // namespace kestro
