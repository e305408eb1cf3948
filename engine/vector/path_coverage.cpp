// Fill coverage of a vector path: its shape groups rasterised one by one over their own
// bounds and combined by their operations.
#include "vector/path_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "vector/detail/raster_edges.h"

namespace kestro {

namespace {

using render_detail::EdgeList;
using render_detail::FixedPoint;

// Turns a vector path into 8-bit coverage and answers whether a single point lies inside one.
// Rasterising splits the subpaths into runs of equal shape group, bounds each run, fills it
// even-odd into its own buffer and folds that buffer into the result in path order. The point test
// keeps the same grouping and operation rules but works on polyline edges sorted into horizontal
// bands, so a query looks at one band only. The two sets of rules have to change together, or a
// point test would disagree with the drawn pixels.
struct Group {
  std::size_t first = 0;
  std::size_t end = 0;
  std::uint8_t operation = 1;
};


// The group's coverage over rect (even-odd over all its subpaths), within the options' rows.
// Curves are flattened ever more coarsely while the edges do not fit the budget.
CoverageBuffer fill_group(const VectorPath& path, const Group& group, Rect rect,
                          const VectorRasterOptions& options) {
  // Only these rows are allocated, yet the edges below are built against the whole rect, so a row
  // comes out the same whichever rows were asked for.
  const Rect rows = rect_in_rows(rect, options);
  if (rows.empty()) return {};
  CoverageBuffer buffer = render_detail::blank_coverage(rows);
  EdgeList edges(rect.width, rect.height, render_detail::kMaxRasterEdges);
  // Edges are relative to the rect's corner in 1/256 pixel: a rect at x = 10 gives an origin of
  // 2560.
  const FixedPoint origin{std::int64_t{rect.x} * 256, std::int64_t{rect.y} * 256};
  // Each retry starts from an empty list. Depth 8 allows up to 256 chords per curve, and depth 0
  // draws each curve as a single chord.
  for (const int max_depth : {8, 4, 2, 0}) {
    edges.clear();
    for (std::size_t i = group.first; i < group.end; ++i) {
      const PathSubpath& subpath = path.subpaths[i];
      if (!render_detail::subpath_is_finite(subpath)) continue;
      // A refused edge leaves only the subpath loop; the overflow check after it decides between a
      // coarser pass and giving up.
      if (!render_detail::append_fill_edges(subpath, origin, max_depth, edges)) break;
    }
    if (!edges.overflowed()) break;
  }
  if (edges.overflowed()) throw std::length_error("Vector path has too many edges to rasterise");
  // Rows are passed relative to the rect: with rect.y = 10 and rows 15 to 19 wanted, the range is
  // 5 to 10, end excluded.
  render_detail::rasterize_edge_rows(edges.edges(), rect.width, rect.height,
                                     render_detail::WindingRule::even_odd, rows.y - rect.y,
                                     rows.y - rect.y + rows.height,
                                     buffer.coverage.mutable_bytes().data(),
                                     std::size_t(rect.width));
  return buffer;
}

// Product of two coverages where 255 means full, rounded to the nearest: 128 and 128 give 16511 /
// 255 = 64, and 255 leaves the other value unchanged.
std::uint8_t scaled(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

}  // namespace

namespace render_detail {

namespace {

// Bands of the point test: at most this many, and at most this many band entries in all
// unless a single band already holds more.
constexpr std::size_t kMaxFillBands = 4096;
constexpr std::size_t kMaxFillBandEntries = std::size_t{1} << 22;

}  // namespace

// Every anchor and control point of the finite subpaths first .. end - 1: from floor(min) to
// ceil(max) + 1 in each axis (one pixel more than the curve can reach on the right and
// bottom), clamped to the 32-bit range.
Rect subpaths_pixel_reach(const VectorPath& path, std::size_t first, std::size_t end) {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  // Without this flag the zero starting values would stretch the bounds to the document's origin.
  bool any = false;
  for (std::size_t i = first; i < end; ++i) {
    const PathSubpath& subpath = path.subpaths[i];
    if (!subpath_is_finite(subpath)) continue;
    for (const PathAnchor& a : subpath.anchors) {
      for (const auto& [x, y] : {std::pair{a.x, a.y}, std::pair{a.in_x, a.in_y},
                                 std::pair{a.out_x, a.out_y}}) {
        if (!any) {
          min_x = max_x = x;
          min_y = max_y = y;
          any = true;
        }
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
  }
  if (!any) return {};
  // Kept below the 64-bit maximum of about 9.2e18, so that the cast is defined and adding 1 to the
  // far sides cannot overflow.
  static constexpr double kLimit = 4.0e18;
  const auto whole = [](double v) {
    return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
  };
  const std::int64_t x0 = whole(std::floor(min_x));
  const std::int64_t y0 = whole(std::floor(min_y));
  const std::int64_t x1 = whole(std::ceil(max_x)) + 1;
  const std::int64_t y1 = whole(std::ceil(max_y)) + 1;
  return rect_from_bounds(x0, y0, x1, y1).value_or(Rect{});
}

// The origin is subtracted from points in pixels, so it is in whole pixels here, not in 1/256 as
// in fill_group. Points given to contains and cost must be relative to the same origin.
PathFillTest::PathFillTest(const VectorPath& path, FixedPoint origin) {
  const DPoint shift{static_cast<double>(origin.x), static_cast<double>(origin.y)};
  for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
    const PathSubpath& subpath = path.subpaths[i];
    // The operation is recorded before the finite check, so a group that draws nothing still takes
    // its turn; an intersecting one then empties the result.
    if (i == 0 || subpath.shape_group != path.subpaths[i - 1].shape_group) {
      operations_.push_back(subpath.operation);
    }
    if (!subpath_is_finite(subpath)) continue;
    std::vector<DPoint> ring = subpath_polyline(subpath);
    for (DPoint& p : ring) p = {p.x - shift.x, p.y - shift.y};
    const auto group = static_cast<std::uint32_t>(operations_.size() - 1);
    // j trails k by one and starts at the last point, which closes the ring for open subpaths too.
    // An empty ring never enters the loop, so the wrapped j is not used.
    for (std::size_t k = 0, j = ring.size() - 1; k < ring.size(); j = k++) {
      // A level edge is never crossed by a level ray.
      if (ring[j].y != ring[k].y) edges_.push_back({ring[j], ring[k], group});
    }
  }
  if (edges_.empty()) return;
  top_ = bottom_ = edges_.front().a.y;
  for (const FillEdge& e : edges_) {
    top_ = std::min({top_, e.a.y, e.b.y});
    bottom_ = std::max({bottom_, e.a.y, e.b.y});
  }
  // As many bands as edges, up to the limits; fewer while tall edges would fill too many.
  std::size_t count = std::min(kMaxFillBands, edges_.size());
  std::vector<std::size_t> sizes;
  // Counts the entries for a given number of bands and halves that number until they fit. An edge
  // is entered in every band it touches, so tall edges are what make the total grow.
  for (;;) {
    band_height_ = (bottom_ - top_) / double(count);
    band_start_.assign(count + 1, 0);
    sizes.assign(count, 0);
    std::size_t entries = 0;
    for (const FillEdge& e : edges_) {
      // An edge is never level, so its upper end lies above bottom_ and always has a band. Its
      // lower end may equal bottom_, which band_of refuses, hence the fallback to the last band.
      const std::size_t first = *band_of(std::min(e.a.y, e.b.y));
      const std::size_t last = band_of(std::max(e.a.y, e.b.y)).value_or(count - 1);
      for (std::size_t k = first; k <= last; ++k) ++sizes[k];
      entries += last - first + 1;
    }
    if (entries <= kMaxFillBandEntries || count == 1) break;
    count /= 2;
  }
  // Running totals mark where each band starts in bands_: sizes 2, 0, 3 give starts 0, 2, 2, 5.
  for (std::size_t k = 0; k < count; ++k) band_start_[k + 1] = band_start_[k] + sizes[k];
  bands_.resize(band_start_.back());
  std::vector<std::size_t> next(band_start_.begin(), band_start_.end() - 1);
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    const FillEdge& e = edges_[i];
    // Must pick the same bands as the counting pass, or entries would spill into the next band's
    // share.
    const std::size_t first = *band_of(std::min(e.a.y, e.b.y));
    const std::size_t last = band_of(std::max(e.a.y, e.b.y)).value_or(count - 1);
    for (std::size_t k = first; k <= last; ++k) bands_[next[k]++] = static_cast<std::uint32_t>(i);
  }
}

std::optional<std::size_t> PathFillTest::band_of(double y) const {
  // The comparisons are negated so that a NaN fails them and gets no band. The range is half-open,
  // like the edge test in contains.
  if (edges_.empty() || !(y >= top_) || !(y < bottom_)) return std::nullopt;
  const std::size_t count = band_start_.size() - 1;
  const double band = std::floor((y - top_) / band_height_);
  if (!(band >= 0.0)) return 0;
  // Rounding can push a y just above bottom_ up to count, so the index is held to the last band.
  // With four bands of 2.5 from 0, y = 6 falls in band 2.
  return std::min(count - 1, static_cast<std::size_t>(std::min(band, double(count))));
}

// The work contains would do for this point: one step per group plus one per edge in its band.
std::size_t PathFillTest::cost(DPoint p) const {
  const std::optional<std::size_t> band = band_of(p.y);
  return operations_.size() + (band ? band_start_[*band + 1] - band_start_[*band] : 0);
}

bool PathFillTest::contains(DPoint p) const {
  // Even-odd per group: crossings of a ray to the right, each edge taken half-open in y.
  std::vector<std::uint8_t> odd(operations_.size(), 0);
  if (const std::optional<std::size_t> band = band_of(p.y)) {
    for (std::size_t k = band_start_[*band]; k < band_start_[*band + 1]; ++k) {
      const FillEdge& e = edges_[bands_[k]];
      // A vertex exactly at p.y counts as not below it, so two edges meeting there are not counted
      // twice where the outline passes through. The test also guarantees a non-zero divisor. For
      // an edge from (0, 0) to (4, 8) and p = (1, 4), the crossing is at x = 2, to the right, and
      // flips the group.
      if ((e.a.y > p.y) != (e.b.y > p.y) &&
          p.x < e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y)) {
        odd[e.group] ^= 1;
      }
    }
  }
  bool inside = false;
  for (std::size_t g = 0; g < operations_.size(); ++g) {
    const bool in_group = odd[g] != 0;
    const std::uint8_t op = operations_[g];
    if (g == 0) {
      // Nothing precedes the first group, so only subtraction matters: it starts from everything
      // and leaves what lies outside the group.
      inside = op == 2 ? !in_group : in_group;
    } else if (op == 0) {
      inside = inside != in_group;
    } else if (op == 1) {
      inside = inside || in_group;
    } else if (op == 2) {
      inside = inside && !in_group;
    } else if (op == 3) {
      inside = inside && in_group;
    }
  }
  return inside;
}

}  // namespace render_detail

Rect rect_in_rows(Rect rect, const VectorRasterOptions& options) {
  if (!options.rows || rect.empty()) return rect;
  const std::int64_t top = std::max<std::int64_t>(rect.y, options.rows->first);
  // The sum is taken in 64 bits because y + height may exceed the 32-bit range. A rect with y = 10
  // and height 20, cut to rows 15 to 24, becomes y = 15 and height 10.
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, options.rows->end);
  if (top >= bottom) return {};
  return Rect{rect.x, static_cast<std::int32_t>(top), rect.width, static_cast<std::int32_t>(bottom - top)};
}

CoverageBuffer rasterize_vector_path(const VectorPath& path, const VectorRasterOptions& options) {
  const Rect clip = options.clip;
  if (clip.empty()) return {};
  if (path.empty()) return render_detail::full_coverage(rect_in_rows(clip, options));

  std::vector<Group> groups;
  for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
    // Only neighbours are compared, so a shape group number that returns after a different one
    // starts a new group.
    if (groups.empty() || path.subpaths[i].shape_group != path.subpaths[groups.back().first].shape_group) {
      groups.push_back({i, i + 1, path.subpaths[i].operation});
    } else {
      groups.back().end = i + 1;
    }
  }

  std::vector<Rect> rects;
  rects.reserve(groups.size());
  Rect result_rect;
  for (const Group& group : groups) {
    const Rect bounds = render_detail::subpaths_pixel_reach(path, group.first, group.end);
    const Rect rect = bounds.empty() ? Rect{} : intersect_rect(bounds, clip);
    // Empty rects are kept as well, so that rects and groups share their indices.
    rects.push_back(rect.empty() ? Rect{} : rect);
    if (!rects.back().empty()) result_rect = unite_rect(result_rect, rects.back());
  }
  const bool subtract_first = groups.front().operation == 2;
  // What a leading subtraction leaves reaches the clip's edges, far beyond the path's own bounds.
  if (subtract_first) result_rect = clip;
  result_rect = rect_in_rows(result_rect, options);
  if (result_rect.empty()) return {};
  const auto width = static_cast<std::size_t>(result_rect.width);
  CoverageBuffer result;
  std::uint8_t* out = nullptr;

  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    CoverageBuffer d;
    if (!rects[g].empty()) d = fill_group(path, group, rects[g], options);
    const Rect rect = d.bounds;
    const std::uint8_t* in = d.coverage.empty() ? nullptr : d.coverage.const_bytes().data();
    const Rect overlap = in == nullptr ? Rect{} : intersect_rect(rect, result_rect);
    // The group's row over the overlap's columns, for a result row within the overlap.
    const auto group_row = [&](int y) {
      return in + std::size_t(y - rect.y) * std::size_t(rect.width) + std::size_t(overlap.x - rect.x);
    };
    const auto result_row = [&](int y) { return out + std::size_t(y - result_rect.y) * width; };
    if (g == 0) {
      // The first group is the result as it stands (inverted when it is taken away from all),
      // nothing beyond its own rows.
      if (!subtract_first && rect == result_rect) {
        result = std::move(d);
        out = result.coverage.mutable_bytes().data();
        continue;
      }
      result = render_detail::blank_coverage(result_rect);
      out = result.coverage.mutable_bytes().data();
      if (subtract_first) result.coverage.clear(255);
      for (int y = overlap.y; y < overlap.y + overlap.height && !overlap.empty(); ++y) {
        const std::uint8_t* src = group_row(y);
        std::uint8_t* row = result_row(y) + std::size_t(overlap.x - result_rect.x);
        if (!subtract_first) {
          std::memcpy(row, src, std::size_t(overlap.width));
          continue;
        }
        for (int x = 0; x < overlap.width; ++x) row[x] = static_cast<std::uint8_t>(255 - src[x]);
      }
      continue;
    }
    // Handled before the empty-overlap skip below, because intersecting with a group that covers
    // nothing must clear the result instead of leaving it.
    if (group.operation == 3) {
      // Intersected: nothing is left beyond the group's coverage.
      for (int y = result_rect.y; y < result_rect.y + result_rect.height; ++y) {
        std::uint8_t* row = result_row(y);
        if (overlap.empty() || y < overlap.y || y >= overlap.y + overlap.height) {
          std::memset(row, 0, width);
          continue;
        }
        const std::uint8_t* src = group_row(y);
        const auto before = std::size_t(overlap.x - result_rect.x);
        std::memset(row, 0, before);
        std::uint8_t* kept = row + before;
        for (int x = 0; x < overlap.width; ++x) kept[x] = scaled(kept[x], src[x]);
        // Clears the columns right of the overlap. For a result 10 wide and an overlap of 4
        // starting at column 3, 3 are cleared, 4 scaled and 3 cleared.
        std::memset(row + before + std::size_t(overlap.width), 0, width - before - std::size_t(overlap.width));
      }
      continue;
    }
    // Operations above 3 leave the result as it was, as they do in contains.
    if (group.operation > 2 || overlap.empty()) continue;
    const auto combine = [&](auto mix) {
      for (int y = overlap.y; y < overlap.y + overlap.height; ++y) {
        std::uint8_t* row = result_row(y) + std::size_t(overlap.x - result_rect.x);
        const std::uint8_t* src = group_row(y);
        for (int x = 0; x < overlap.width; ++x) {
          const int s = row[x];
          const int dv = src[x];
          // mix gets the old result, the group's coverage and their scaled product. The clamp
          // keeps the outcome within a byte.
          row[x] = static_cast<std::uint8_t>(std::clamp(mix(s, dv, int{scaled(s, dv)}), 0, 255));
        }
      }
    };
    // For two coverages of 128 the product is 64, so exclusion gives 128, combination 192 and
    // subtraction 64.
    if (group.operation == 0) combine([](int s, int dv, int u) { return s + dv - 2 * u; });
    if (group.operation == 1) combine([](int s, int dv, int u) { return s + dv - u; });
    if (group.operation == 2) combine([](int s, int, int u) { return s - u; });
  }
  // The result was sized for the union of all groups, including those that only remove coverage,
  // so its rims may be blank.
  render_detail::trim_coverage(result);
  return result;
}

}  // namespace kestro
