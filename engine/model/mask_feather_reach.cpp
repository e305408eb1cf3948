// Bounding where a feather can show: the departures of a plane from its uniform value averaged
// by the three boxes' exact means along each axis, plus what the rounding can add.
#include "model/mask_feather_reach.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace kestro {
namespace {

// The radii above 0, in order.
std::vector<int> live_radii(const std::array<int, 3>& radii) {
  std::vector<int> live;
  for (const int r : radii) {
    if (r > 0) live.push_back(r);
  }
  return live;
}

std::int64_t radii_sum(const std::vector<int>& radii) {
  std::int64_t sum = 0;
  for (const int r : radii) sum += r;
  return sum;
}

// `values` replaced by their means over windows of 2r + 1 centred on each, values past either
// end counting 0.
void box_means(std::vector<double>& values, int r) {
  const std::size_t n = values.size();
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + values[i];
  const double window = 2.0 * r + 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i >= std::size_t(r) ? i - std::size_t(r) : 0;
    const std::size_t hi = std::min(n, i + std::size_t(r) + 1);
    values[i] = (prefix[hi] - prefix[lo]) / window;
  }
}

// The kernel of the three boxes' exact means: 2s + 1 weights summing to 1.
std::vector<double> blur_kernel(const std::vector<int>& radii) {
  const std::int64_t s = radii_sum(radii);
  std::vector<double> kernel(std::size_t(2 * s + 1), 0.0);
  kernel[std::size_t(s)] = 1.0;
  for (const int r : radii) box_means(kernel, r);
  return kernel;
}

// The most the kernel holds over `count` consecutive positions.
double window_mass(const std::vector<double>& kernel, std::int64_t count) {
  if (count >= std::int64_t(kernel.size())) return 1.0;
  std::vector<double> prefix(kernel.size() + 1, 0.0);
  for (std::size_t i = 0; i < kernel.size(); ++i) prefix[i + 1] = prefix[i] + kernel[i];
  double most = 0.0;
  for (std::size_t i = 0; i + std::size_t(count) <= kernel.size(); ++i) {
    most = std::max(most, prefix[i + std::size_t(count)] - prefix[i]);
  }
  return std::min(most, 1.0);
}

// A departure bound of `bound` (plus the rounding's reach) leaves a sample within `tolerance`:
// departures are whole numbers, so one below tolerance + 1 is at most the tolerance. A little
// room is left for the doubles' own rounding.
bool may_pass(double bound, double rounding, double tolerance, double scale) {
  return bound + rounding + 1e-9 * (scale + 1.0) >= std::floor(tolerance) + 1.0;
}

struct Extent {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// Along one axis: the weights of the varying positions (first at `start`) averaged by the kernel,
// and the positions where that may pass the tolerance.
std::optional<Extent> axis_extent(const std::vector<double>& weights, std::int64_t start,
                                  const std::vector<int>& radii, double rounding, double tolerance) {
  const std::int64_t s = radii_sum(radii);
  std::vector<double> profile(weights.size() + std::size_t(2 * s), 0.0);
  double scale = 0.0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    profile[std::size_t(s) + i] = weights[i];
    scale += weights[i];
  }
  for (const int r : radii) box_means(profile, r);
  std::optional<Extent> extent;
  for (std::size_t i = 0; i < profile.size(); ++i) {
    if (!may_pass(profile[i], rounding, tolerance, scale)) continue;
    const std::int64_t at = start - s + std::int64_t(i);
    if (!extent) extent = Extent{at, at + 1};
    extent->end = at + 1;
  }
  return extent;
}

// The rectangle of two extents, empty when it leaves the 32-bit range.
Rect extent_rect(const Extent& x, const Extent& y) {
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  const std::int64_t left = std::max(x.begin, kLow);
  const std::int64_t top = std::max(y.begin, kLow);
  const std::int64_t right = std::min(x.end, kHigh);
  const std::int64_t bottom = std::min(y.end, kHigh);
  if (right <= left || bottom <= top) return {};
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
          static_cast<std::int32_t>(bottom - top)};
}

}  // namespace

PlaneDepartures plane_departures(Rect varying) {
  PlaneDepartures out;
  out.varying = varying;
  if (varying.empty()) return out;
  out.column_sums.assign(std::size_t(varying.width), 0.0);
  out.column_peaks.assign(std::size_t(varying.width), 0.0);
  out.row_sums.assign(std::size_t(varying.height), 0.0);
  out.row_peaks.assign(std::size_t(varying.height), 0.0);
  return out;
}

double feather_rounding_reach(const std::array<int, 3>& radii) {
  double reach = 0.0;
  for (const int r : radii) {
    if (r > 0) reach += 2.0 * (r + 1.0) / (2.0 * r + 1.0);  // a horizontal and a vertical pass
  }
  return reach;
}

Rect feather_departure_reach(const PlaneDepartures& departures, const std::array<int, 3>& radii, double tolerance) {
  const Rect v = departures.varying;
  if (v.empty() || departures.column_sums.size() != std::size_t(v.width) ||
      departures.column_peaks.size() != std::size_t(v.width) || departures.row_sums.size() != std::size_t(v.height) ||
      departures.row_peaks.size() != std::size_t(v.height)) {
    return {};
  }
  const std::vector<int> live = live_radii(radii);
  const std::vector<double> kernel = blur_kernel(live);
  const double peak = *std::max_element(kernel.begin(), kernel.end());
  const double rounding = feather_rounding_reach(radii);
  // Down a column the blur's other axis averages the column's departures with the kernel: at most
  // its sum times the kernel's peak, and at most its largest departure times the most the kernel
  // holds over the varying rows. Likewise along a row.
  const double across_rows = window_mass(kernel, v.height);
  const double across_columns = window_mass(kernel, v.width);
  std::vector<double> columns(std::size_t(v.width));
  for (std::size_t c = 0; c < columns.size(); ++c) {
    columns[c] = std::min(departures.column_sums[c] * peak, departures.column_peaks[c] * across_rows);
  }
  std::vector<double> rows(std::size_t(v.height));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rows[r] = std::min(departures.row_sums[r] * peak, departures.row_peaks[r] * across_columns);
  }
  const std::optional<Extent> x = axis_extent(columns, v.x, live, rounding, tolerance);
  const std::optional<Extent> y = axis_extent(rows, v.y, live, rounding, tolerance);
  if (!x || !y) return {};
  return extent_rect(*x, *y);
}

Rect feather_peak_reach(Rect varying, double peak, const std::array<int, 3>& radii, double tolerance) {
  if (varying.empty()) return {};
  const std::vector<int> live = live_radii(radii);
  const std::vector<double> kernel = blur_kernel(live);
  const double rounding = feather_rounding_reach(radii);
  const std::int64_t s = radii_sum(live);
  // Along each axis the departures are at most the peak times the most the kernel holds over the
  // other axis's varying positions; a side longer than the kernel twice over is worked out on a
  // stretch of that length, whose two ends stand for the side's.
  const auto extent = [&](std::int64_t start, std::int64_t length, std::int64_t other) -> std::optional<Extent> {
    const double weight = peak * window_mass(kernel, other);
    const std::int64_t stretch = 4 * s + 2;
    if (length <= stretch) {
      return axis_extent(std::vector<double>(std::size_t(length), weight), start, live, rounding, tolerance);
    }
    const std::optional<Extent> ends =
        axis_extent(std::vector<double>(std::size_t(stretch), weight), start, live, rounding, tolerance);
    if (!ends) return std::nullopt;
    // The stretch's middle takes the whole kernel, as every position of the side this far in does.
    return Extent{ends->begin, start + length - (ends->begin - start)};
  };
  const std::optional<Extent> x = extent(varying.x, varying.width, varying.height);
  const std::optional<Extent> y = extent(varying.y, varying.height, varying.width);
  if (!x || !y) return {};
  return extent_rect(*x, *y);
}

Rect feather_exact_reach(const PlaneDepartures& departures, const std::array<int, 3>& radii) {
  const Rect v = departures.varying;
  if (v.empty()) return {};
  const bool departs = std::any_of(departures.row_peaks.begin(), departures.row_peaks.end(),
                                   [](double peak) { return peak > 0.0; });
  if (!departs) return {};
  std::int64_t s = 0;
  for (const int r : radii) s += std::max(r, 0);
  return extent_rect({std::int64_t{v.x} - s, std::int64_t{v.x} + v.width + s},
                     {std::int64_t{v.y} - s, std::int64_t{v.y} + v.height + s});
}

}  // namespace kestro
