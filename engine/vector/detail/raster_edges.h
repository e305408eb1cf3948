// The pieces shared by the fill and stroke rasterisers: fixed-point conversion, polylines and
// cubic flattening, the clipped and budgeted edge list, the scanline accumulator and the
// coverage-buffer helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/coverage_buffer.h"
#include "model/rect.h"
#include "model/vector_path.h"

namespace kestro::render_detail {

// Coordinates in 1/256 pixel (24.8 fixed point) held in 64 bits. Doubles are clamped to
// +-kMaxFixed before they are rounded, so a finite coordinate of any size converts without
// overflow and every sum or difference of two stays far inside 64 bits.
inline constexpr std::int64_t kMaxFixed = std::int64_t{1} << 50;

struct FixedPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const FixedPoint&, const FixedPoint&) = default;
};

// A directed segment in 1/256 pixel. The direction gives the sign of its contribution.
struct Edge {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t x1 = 0;
  std::int64_t y1 = 0;
};

struct DPoint {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const DPoint&, const DPoint&) = default;
};

enum class WindingRule : std::uint8_t { even_odd = 0, non_zero = 1 };

// llround(v x 256) of a finite v, clamped to +-kMaxFixed.
std::int64_t to_fixed(double v);
FixedPoint to_fixed(double x, double y);

// True when every anchor and control point of the subpath is finite. Subpaths that fail
// draw nothing and widen no bounds.
bool subpath_is_finite(const PathSubpath& subpath);

// The polyline of a subpath as the stroke sees it: anchors and flattened curve points,
// each rounded to the 1/256 grid, consecutive duplicates dropped, and for a closed subpath
// a final point equal to the first removed.
std::vector<DPoint> subpath_polyline(const PathSubpath& subpath);

// The whole pixel at or above and left of the path's first drawn point, where the outlines
// of its strokes are worked out from: outlines worked out from a point that moves with the
// path move with it exactly. (0, 0) for a path that draws nothing.
FixedPoint path_local_origin(const VectorPath& path);

// The cubic segments of a subpath: anchor k to anchor k + 1 (closing back to the first
// anchor when closed) with anchor k's leaving and anchor k + 1's preceding control points.
std::size_t subpath_segment_count(const PathSubpath& subpath);
void subpath_segment(const PathSubpath& subpath, std::size_t k, FixedPoint out[4]);

// P1 == P0 and P2 == P3.
bool segment_is_straight(const FixedPoint p[4]);

// The end points of the edges a cubic flattens into (P0 excluded), in path order:
// one point P3 when the largest second difference is at most 8/256 pixel, otherwise the
// cubic is halved by integer de Casteljau to a depth chosen from that measure, at most
// `max_depth` (8 gives the full subdivision).
void flatten_cubic_points(const FixedPoint p[4], int max_depth, std::vector<FixedPoint>& out);

// The edges of one raster box, counted against a budget. Coordinates are handed in relative
// to the box's top-left corner (document fixed point minus 256 x the box origin) and kept
// whole: each row and column of the box then takes from an edge exactly what the same row
// and column of any larger box takes, so a drawing over a box is the part of a larger
// drawing that the box holds. Edges that add nothing to any pixel of the box (above, below
// or right of it) are dropped (one right of it is kept as a vertical edge on its right side
// while `keep_right` asks for it, so that bounds taken from the edges still see it), and one
// wholly left of it becomes the vertical edge on its left side that adds the same cover to
// every row.
class EdgeList {
 public:
  // The box is width x height pixels. `budget` is the most edges the list may hold.
  EdgeList(std::int64_t width, std::int64_t height, std::size_t budget, bool keep_right = false);

  // Adds a->b; false once the budget is exhausted (the list is then incomplete).
  bool add(FixedPoint a, FixedPoint b);
  bool overflowed() const { return overflowed_; }
  std::int64_t right() const { return right_; }
  std::int64_t bottom() const { return bottom_; }
  const std::vector<Edge>& edges() const { return edges_; }
  std::vector<Edge>& edges() { return edges_; }
  void clear();

 private:
  bool push(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

  std::int64_t right_;   // 256 x width
  std::int64_t bottom_;  // 256 x height
  std::size_t budget_;
  bool keep_right_;
  bool overflowed_ = false;
  std::vector<Edge> edges_;
};

// The most edges one rasterisation holds (32 MiB of edges).
inline constexpr std::size_t kMaxRasterEdges = std::size_t{1} << 20;

// Appends the fill edges of a subpath (closed for filling by a straight edge), shifted by
// the given fixed-point origin. Curves wholly outside the box become their chords, which
// give every pixel of the box the same cover. False when the list overflowed.
bool append_fill_edges(const PathSubpath& subpath, FixedPoint origin, int max_depth,
                       EdgeList& edges);

// Whether a point lies in a path's fill, by the rules its coverage is drawn with: even-odd
// within each shape group (every subpath closed by a straight edge), the groups combined
// by their operations, a first group that subtracts taking the outside of its shape.
// Subpaths with a coordinate that is not finite are left out, as they are when filling.
// The edges are sorted into horizontal bands, so a query looks only at the edges of its
// band.
class PathFillTest {
 public:
  // Points are asked for relative to `origin` (whole pixels): the test of a path moved by
  // whole pixels, asked about points moved with it, answers the same.
  explicit PathFillTest(const VectorPath& path, FixedPoint origin = {});
  bool contains(DPoint p) const;
  // The work of one query at p: the edges it tests and the groups it combines.
  std::size_t cost(DPoint p) const;

 private:
  struct FillEdge {
    DPoint a;
    DPoint b;
    std::uint32_t group = 0;
  };
  // The band holding height y, or nothing above or below every edge.
  std::optional<std::size_t> band_of(double y) const;

  std::vector<FillEdge> edges_;
  std::vector<std::uint8_t> operations_;  // of each group
  double top_ = 0.0;
  double bottom_ = 0.0;
  double band_height_ = 1.0;
  std::vector<std::size_t> band_start_;  // band k's edges: bands_[band_start_[k] .. band_start_[k + 1])
  std::vector<std::uint32_t> bands_;
};

// Writes every byte of a width x height gray8 raster (rows `stride` bytes apart) from edges
// lying inside it, with exact-area anti-aliasing.
void rasterize_edges(const std::vector<Edge>& edges, int width, int height, WindingRule rule,
                     std::uint8_t* out, std::size_t stride);
// The same for rows first_row .. end_row - 1 of the raster only (0 <= first_row <= end_row
// <= height), row r written at out + (r - first_row) x stride: each row holds exactly what
// the whole raster holds there, for a row's coverage depends on the edges alone.
void rasterize_edge_rows(const std::vector<Edge>& edges, int width, int height, WindingRule rule,
                         int first_row, int end_row, std::uint8_t* out, std::size_t stride);

// The rect covered at 255; the empty buffer for an empty rect.
CoverageBuffer full_coverage(Rect rect);
// Crops to the non-zero pixels; no such pixel gives the empty buffer.
void trim_coverage(CoverageBuffer& buffer);
// The coverage byte at a document pixel, 0 outside the buffer.
std::uint8_t coverage_at(const CoverageBuffer& buffer, std::int64_t x, std::int64_t y);
// A zero-filled gray8 buffer over rect. Throws std::length_error when its area exceeds 2^32
// pixels.
CoverageBuffer blank_coverage(Rect rect);

// Document rectangle from 64-bit edges, clamped to the 32-bit range; empty when inverted.
std::optional<Rect> rect_from_bounds(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                     std::int64_t y1);

// Every pixel a drawing of subpaths first .. end - 1 can touch: from floor(min) to
// ceil(max) + 1 over the anchors and control points of the finite ones, clamped to the
// 32-bit range; empty when none is finite.
Rect subpaths_pixel_reach(const VectorPath& path, std::size_t first, std::size_t end);

}  // namespace kestro::render_detail
