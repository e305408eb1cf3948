// How far the feather blur carries a plane's departures from its uniform value before its
// rounded means bring them back within a tolerance: the rectangle a feathered drawing can show
// in, bounded from the box radii and the rounding rather than worked out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A plane that holds its uniform value at every sample outside `varying`, told by how far its
// samples there depart from that value: for each column of `varying` (left to right) the sum and
// the largest of the departures down it, for each row (top to bottom) the same along it. The
// departures are absolute differences of 16-bit samples.
struct PlaneDepartures {
  Rect varying;
  std::vector<double> column_sums;
  std::vector<double> column_peaks;
  std::vector<double> row_sums;
  std::vector<double> row_peaks;
};

// An empty record over `varying` (every departure 0), for add_plane_departure.
PlaneDepartures plane_departures(Rect varying);

// Counts a departure of `departure` at column `column`, row `row` of the varying rectangle.
inline void add_plane_departure(PlaneDepartures& departures, int column, int row, double departure) {
  departures.column_sums[std::size_t(column)] += departure;
  departures.row_sums[std::size_t(row)] += departure;
  if (departure > departures.column_peaks[std::size_t(column)]) departures.column_peaks[std::size_t(column)] = departure;
  if (departure > departures.row_peaks[std::size_t(row)]) departures.row_peaks[std::size_t(row)] = departure;
}

// How far the rounding of the means can move a sample in all: each pass rounds its mean
// (sum + r) / (2r + 1) down, less than (r + 1) / (2r + 1) from the exact mean, and the passes
// after it only average what it moved. The sum over the six passes of the radii above 0.
double feather_rounding_reach(const std::array<int, 3>& radii);

// The smallest rectangle holding every sample that mask_feather_blur with these radii, on an
// unbounded plane (or on any plane over its samples that lie the radii's sum within its edges),
// can leave more than `tolerance` away from the uniform value; empty when it leaves none. The
// blurred departure at a sample is at most the departures averaged by the three boxes' exact
// means (a separable kernel) plus the rounding's reach; down a column it is bounded by the
// column's sum times the kernel's peak and by its largest departure times the most the kernel
// holds over the varying rows, and the bound along each axis is that averaged by the kernel.
// Within the varying rectangle grown by the radii's sum, where the blur can reach at all.
Rect feather_departure_reach(const PlaneDepartures& departures, const std::array<int, 3>& radii, double tolerance);

// The same for a plane known only to depart by at most `peak` at every sample of `varying`.
Rect feather_peak_reach(Rect varying, double peak, const std::array<int, 3>& radii, double tolerance);

// A rectangle outside which mask_feather_blur with these radii, on an unbounded plane (or on any
// plane over its samples that lie the radii's sum within its edges), leaves every sample exactly
// at the uniform value; empty when it leaves them all so (also when the record's lengths do not
// match its rectangle). Worked out from the record, not by blurring, and so a bound that holds
// every sample the blur leaves elsewhere: a pass of radius r leaves a sample at the uniform value
// when its window holds r or less of departure in absolute value, and otherwise moves it by at
// most floor((m + r) / (2r + 1)) for a window holding m; the record's sums and peaks are carried
// pass by pass (for each line and each position, the most they can be), lines and positions whose
// windows cannot hold more than r dropping out. So a drawing the radii outweigh vanishes in a pass
// or two, where feather_departure_reach, bounding the exact means, still reaches the radii's sum
// around it. The work follows the record's lengths grown by the radii; once a pass would carry
// more than 2^18 positions along an axis, the rest is carried as one bound for every line and
// position, the rectangle growing by each radius still to come unless those bounds show a pass
// leaving every sample (clamped to the 32-bit range).
Rect feather_exact_reach(const PlaneDepartures& departures, const std::array<int, 3>& radii);

}  // namespace kestro
