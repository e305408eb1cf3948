// An independent exact-area coverage reference for the vector rasterisers: the area of a
// polygon region inside each pixel, computed in doubles from trapezoids between edges.
#pragma once

#include <array>
#include <vector>

#include "model/coverage_buffer.h"
#include "model/rect.h"
#include "model/vector_path.h"

namespace kestro::test {

using Point = std::array<double, 2>;
using Loop = std::vector<Point>;  // closed: the last point joins the first

enum class Rule { even_odd, non_zero };

// Per pixel of rect (row-major), in pixels of area:
// - `region`: the exact fraction of the pixel where the loops' winding number satisfies
//   the rule (the true coverage of the region);
// - `folded`: the exact integral of the winding number over the pixel with the rule
//   applied to that sum, as the rasteriser defines its coverage (the non-zero rule caps the
//   magnitude at 1, the even-odd rule folds it every 2). The two differ only in pixels where
//   regions of different winding numbers meet.
struct ExactCoverage {
  std::vector<double> region;
  std::vector<double> folded;
};
ExactCoverage exact_coverage(const std::vector<Loop>& loops, Rect rect, Rule rule);

// The loops of a path's subpaths with every cubic segment divided into `pieces` straight
// pieces (open subpaths closed by a straight line, subpaths without two knots left out).
std::vector<Loop> path_loops(const VectorPath& path, int pieces);

// A regular polygon approximating a circle closely enough for coverage comparisons.
Loop circle_loop(Point centre, double radius, int pieces = 720);

struct CoverageComparison {
  // Largest per-pixel difference, in 1/255, from the exact coverage rounded to a byte (the
  // best any 8-bit raster can do).
  double max_difference = 0.0;
  double raster_sum = 0.0;      // summed coverage of the raster, in pixels
  double exact_sum = 0.0;       // summed exact coverage, in pixels
};

// The raster (0 outside its bounds) against the exact coverage over rect.
CoverageComparison compare_coverage(const CoverageBuffer& raster,
                                    const std::vector<double>& exact, Rect rect);

}  // namespace kestro::test
