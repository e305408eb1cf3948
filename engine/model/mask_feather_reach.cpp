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


// Exact reach
// ===========
// Departures are carried in 128 bits: a sum over a plane of 2^31 x 2^31 samples of 65535 times
// a window of 2^32 stays below 2^128, and every bound below is kept within such sums.

using DepartureMass = unsigned __int128;

constexpr std::uint64_t kMostDeparture = 65535;  // one 16-bit sample's from another
constexpr std::int64_t kLongestProfile = std::int64_t{1} << 18;

DepartureMass least(DepartureMass a, DepartureMass b) { return a < b ? a : b; }

// a / b, in 64 bits where both fit (a 128-bit division costs several times more).
DepartureMass quotient(DepartureMass a, DepartureMass b) {
  if ((a >> 64) == 0 && (b >> 64) == 0) return static_cast<std::uint64_t>(a) / static_cast<std::uint64_t>(b);
  return a / b;
}

// A departure of the record as a whole number of at most `most`: departures are whole numbers,
// so a fraction is rounded up, and one that is not a number or passes `most` is taken as `most`.
std::uint64_t whole_departure(double value, std::uint64_t most) {
  if (std::isnan(value) || value >= static_cast<double>(most)) return most;
  if (!(value > 0.0)) return 0;
  return static_cast<std::uint64_t>(std::ceil(value));
}

// Along one axis: for each position of [begin, begin + size) the sum and the most of the
// departures across the plane there (down the column at x for the x axis); none elsewhere.
struct DepartureProfile {
  std::int64_t begin = 0;
  std::vector<std::uint64_t> sums;
  std::vector<std::uint64_t> peaks;

  std::int64_t size() const { return std::int64_t(sums.size()); }
  std::int64_t end() const { return begin + size(); }
  bool empty() const { return sums.empty(); }
};

// Drops the positions at either end that hold no departure.
void trim_profile(DepartureProfile& p) {
  std::size_t first = 0;
  std::size_t last = p.sums.size();
  while (first < last && p.sums[first] == 0) ++first;
  while (last > first && p.sums[last - 1] == 0) --last;
  p.sums.erase(p.sums.begin() + std::ptrdiff_t(last), p.sums.end());
  p.sums.erase(p.sums.begin(), p.sums.begin() + std::ptrdiff_t(first));
  p.peaks.erase(p.peaks.begin() + std::ptrdiff_t(last), p.peaks.end());
  p.peaks.erase(p.peaks.begin(), p.peaks.begin() + std::ptrdiff_t(first));
  p.begin += std::int64_t(first);
}

// The record's lines along one axis, each `length` samples long, as a profile.
DepartureProfile departure_profile(std::int64_t begin, const std::vector<double>& sums, const std::vector<double>& peaks,
                                   std::uint64_t length) {
  DepartureProfile out;
  out.begin = begin;
  out.sums.resize(sums.size());
  out.peaks.resize(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const std::uint64_t sum = whole_departure(sums[i], kMostDeparture * length);
    const std::uint64_t peak = std::min(whole_departure(peaks[i], kMostDeparture), sum);
    out.sums[i] = std::min(sum, peak * length);
    out.peaks[i] = peak;
  }
  trim_profile(out);
  return out;
}

DepartureMass profile_total(const DepartureProfile& p) {
  DepartureMass total = 0;
  for (const std::uint64_t s : p.sums) total += s;
  return total;
}

enum class PassOutcome { kept, gone, too_long };

// One pass of radius r with the profiles carried through it: `positions` along the pass's axis
// (the columns' for a horizontal pass), `lines` across it (the rows', each a line the pass runs
// along), `total` the plane's whole departure. A window at position x of line y holds
// m <= the line's sum, <= its peak times the positions the window covers, <= the positions'
// sums over the window (all lines together), <= their peaks over the window; the result there
// departs by at most floor((m + r) / (2r + 1)), and by nothing where m <= r. Summed down a
// position over the lines left (n of them), the results are at most floor(W / (r + 1)) for the
// window's W of the positions' sums (a result k takes m >= k (r + 1) + (k - 1) r) and at most
// floor((W + n r) / (2r + 1)); along a line of sum s at most floor((2r + 1) s / (r + 1)), as every
// sample of the line lies in 2r + 1 windows, and s + floor(K r / (2r + 1)) over the K positions
// left. Too long when the positions would pass kLongestProfile: nothing is changed then.
PassOutcome profile_pass(DepartureProfile& positions, DepartureProfile& lines, DepartureMass& total, std::int64_t r) {
  const DepartureMass radius = static_cast<DepartureMass>(r);
  const DepartureMass window = 2 * radius + 1;
  const DepartureMass covered = least(window, static_cast<DepartureMass>(positions.size()));
  std::vector<DepartureMass> line_most(lines.sums.size());
  std::uint64_t alive = 0;
  DepartureMass most = 0;
  std::uint64_t line_peak = 0;
  for (std::size_t i = 0; i < line_most.size(); ++i) {
    line_most[i] = least(lines.sums[i], lines.peaks[i] * covered);
    if (line_most[i] <= radius) continue;
    ++alive;
    most = std::max(most, line_most[i]);
    line_peak = std::max(line_peak, lines.peaks[i]);
  }
  if (alive == 0) return PassOutcome::gone;
  if (positions.size() + 2 * r > kLongestProfile) return PassOutcome::too_long;

  const auto n = static_cast<std::size_t>(positions.size());
  DepartureProfile next;
  next.begin = positions.begin - r;
  const std::size_t spread = n + 2 * static_cast<std::size_t>(r);
  next.sums.assign(spread, 0);
  next.peaks.assign(spread, 0);
  std::uint64_t kept = 0;
  DepartureMass peak_sum = 0;
  std::uint64_t peak_most = 0;
  // The positions' windows, in `Sum`: 64 bits where the positions' sums stay below 2^61, so that
  // a window's sum and the lines' n r (below 2^62) add up within 2^63; 128 otherwise.
  const auto spread_positions = [&](auto zero) {
    using Sum = decltype(zero);
    std::vector<Sum> sums(n + 1, 0);
    std::vector<Sum> peaks(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      sums[i + 1] = sums[i] + positions.sums[i];
      peaks[i + 1] = peaks[i] + std::min(positions.peaks[i], line_peak);
    }
    const Sum r_sum = static_cast<Sum>(r);
    const Sum window_sum = 2 * r_sum + 1;
    const Sum alive_r = static_cast<Sum>(alive) * r_sum;
    for (std::size_t j = 0; j < spread; ++j) {  // its window holds the old positions j - 2r .. j
      const std::size_t lo = j >= 2 * static_cast<std::size_t>(r) ? j - 2 * static_cast<std::size_t>(r) : 0;
      const std::size_t hi = std::min(j, n - 1) + 1;
      const Sum held = sums[hi] - sums[lo];
      const Sum m = std::min(std::min(held, peaks[hi] - peaks[lo]), static_cast<Sum>(least(most, held)));
      if (m <= r_sum) continue;
      const auto peak = static_cast<std::uint64_t>(std::min<Sum>((m + r_sum) / window_sum, kMostDeparture));
      // The divisions only where they can give less than the lines' peaks do (the products in
      // 128 bits).
      DepartureMass sum = static_cast<DepartureMass>(alive) * peak;
      if (held < sum * (radius + 1)) sum = held / (r_sum + 1);
      if (held + alive_r < sum * window) sum = (held + alive_r) / window_sum;
      next.sums[j] = static_cast<std::uint64_t>(sum);
      next.peaks[j] = peak;
      ++kept;
      peak_sum += peak;
      peak_most = std::max(peak_most, peak);
    }
  };
  DepartureMass position_total = 0;
  for (const std::uint64_t s : positions.sums) position_total += s;
  if (position_total < (DepartureMass{1} << 61)) {
    spread_positions(std::uint64_t{0});
  } else {
    spread_positions(DepartureMass{0});
  }
  trim_profile(next);
  if (next.empty()) return PassOutcome::gone;

  DepartureMass line_total = 0;
  for (std::size_t i = 0; i < line_most.size(); ++i) {
    if (line_most[i] <= radius) {
      lines.sums[i] = 0;
      lines.peaks[i] = 0;
      continue;
    }
    const DepartureMass s = lines.sums[i];
    const DepartureMass sum = least(least(quotient(window * s, radius + 1), s + quotient(kept * radius, window)),
                                    least(peak_sum, static_cast<DepartureMass>(kMostDeparture) * kept));
    lines.sums[i] = static_cast<std::uint64_t>(sum);
    lines.peaks[i] = static_cast<std::uint64_t>(least(quotient(line_most[i] + radius, window), peak_most));
    line_total += sum;
  }
  trim_profile(lines);
  total = least(least(quotient(window * total, radius + 1), line_total), profile_total(next));
  positions = std::move(next);
  return PassOutcome::kept;
}

// A plane's departures once profiles would grow too long: a rectangle, and bounds that hold for
// every column and row of it.
struct DepartureBounds {
  Extent x;
  Extent y;
  DepartureMass column_most = 0;  // the sum down any column
  DepartureMass row_most = 0;     // the sum along any row
  DepartureMass peak = 0;         // any one sample's
  DepartureMass total = 0;
};

DepartureBounds bounds_of(const DepartureProfile& columns, const DepartureProfile& rows, DepartureMass total) {
  DepartureBounds out;
  out.x = {columns.begin, columns.end()};
  out.y = {rows.begin, rows.end()};
  for (std::size_t i = 0; i < columns.sums.size(); ++i) {
    out.column_most = std::max<DepartureMass>(out.column_most, columns.sums[i]);
    out.peak = std::max<DepartureMass>(out.peak, columns.peaks[i]);
  }
  for (const std::uint64_t s : rows.sums) out.row_most = std::max<DepartureMass>(out.row_most, s);
  out.total = total;
  return out;
}

// One pass of radius r on such bounds, along the axis of `along` (whose positions' sums are
// bounded by position_most) over the lines of `across` (line_most): the bounds of profile_pass
// for the worst position and line. False when every sample comes out uniform.
bool bounds_pass(Extent& along, const Extent& across, DepartureMass& position_most, DepartureMass& line_most,
                 DepartureMass& peak, DepartureMass& total, std::int64_t r) {
  const DepartureMass radius = static_cast<DepartureMass>(r);
  const DepartureMass window = 2 * radius + 1;
  const auto lines = static_cast<DepartureMass>(across.end - across.begin);
  const DepartureMass covered = least(window, static_cast<DepartureMass>(along.end - along.begin));
  const DepartureMass held = least(total, position_most * covered);
  const DepartureMass m = least(least(line_most, peak * covered), held);
  if (m <= radius) return false;
  along = {along.begin - r, along.end + r};
  const auto positions = static_cast<DepartureMass>(along.end - along.begin);
  peak = least((m + radius) / window, kMostDeparture);
  position_most = least(least(held / (radius + 1), (held + lines * radius) / window), lines * peak);
  line_most = least(least(window * line_most / (radius + 1), line_most + positions * radius / window),
                    positions * peak);
  total = least(least(window * total / (radius + 1), lines * line_most), positions * position_most);
  return true;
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
  if (v.empty() || departures.column_sums.size() != std::size_t(v.width) ||
      departures.column_peaks.size() != std::size_t(v.width) || departures.row_sums.size() != std::size_t(v.height) ||
      departures.row_peaks.size() != std::size_t(v.height)) {
    return {};
  }
  DepartureProfile columns = departure_profile(v.x, departures.column_sums, departures.column_peaks, std::uint64_t(v.height));
  DepartureProfile rows = departure_profile(v.y, departures.row_sums, departures.row_peaks, std::uint64_t(v.width));
  if (columns.empty() || rows.empty()) return {};
  DepartureMass total = least(profile_total(columns), profile_total(rows));
  std::optional<DepartureBounds> bounds;
  for (const int r : radii) {
    if (r <= 0) continue;
    for (const bool horizontal : {true, false}) {
      if (!bounds) {
        const PassOutcome outcome =
            horizontal ? profile_pass(columns, rows, total, r) : profile_pass(rows, columns, total, r);
        if (outcome == PassOutcome::gone) return {};
        if (outcome == PassOutcome::kept) continue;
        bounds = bounds_of(columns, rows, total);
      }
      DepartureBounds& b = *bounds;
      const bool left = horizontal ? bounds_pass(b.x, b.y, b.column_most, b.row_most, b.peak, b.total, r)
                                   : bounds_pass(b.y, b.x, b.row_most, b.column_most, b.peak, b.total, r);
      if (!left) return {};
    }
  }
  if (bounds) return extent_rect(bounds->x, bounds->y);
  return extent_rect({columns.begin, columns.end()}, {rows.begin, rows.end()});
}

}  // namespace kestro
