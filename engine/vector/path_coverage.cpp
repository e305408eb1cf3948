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

struct Group {
  std::size_t first = 0;
  std::size_t end = 0;
  std::uint8_t operation = 1;
};

// Every anchor and control point of the group's finite subpaths: from floor(min) to
// ceil(max) + 1 in each axis (one pixel more than the curve can reach on the right and
// bottom), clamped to the 32-bit range.
Rect group_pixel_bounds(const VectorPath& path, std::size_t first, std::size_t end) {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool any = false;
  for (std::size_t i = first; i < end; ++i) {
    const PathSubpath& subpath = path.subpaths[i];
    if (!render_detail::subpath_is_finite(subpath)) continue;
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
  static constexpr double kLimit = 4.0e18;
  const auto whole = [](double v) {
    return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
  };
  const std::int64_t x0 = whole(std::floor(min_x));
  const std::int64_t y0 = whole(std::floor(min_y));
  const std::int64_t x1 = whole(std::ceil(max_x)) + 1;
  const std::int64_t y1 = whole(std::ceil(max_y)) + 1;
  return render_detail::rect_from_bounds(x0, y0, x1, y1).value_or(Rect{});
}

// The group's coverage over rect (even-odd over all its subpaths). Curves are flattened
// ever more coarsely while the edges do not fit the budget.
CoverageBuffer fill_group(const VectorPath& path, const Group& group, Rect rect) {
  CoverageBuffer buffer = render_detail::blank_coverage(rect);
  EdgeList edges(rect.width, rect.height, render_detail::kMaxRasterEdges);
  const FixedPoint origin{std::int64_t{rect.x} * 256, std::int64_t{rect.y} * 256};
  for (const int max_depth : {8, 4, 2, 0}) {
    edges.clear();
    for (std::size_t i = group.first; i < group.end; ++i) {
      const PathSubpath& subpath = path.subpaths[i];
      if (!render_detail::subpath_is_finite(subpath)) continue;
      if (!render_detail::append_fill_edges(subpath, origin, max_depth, edges)) break;
    }
    if (!edges.overflowed()) break;
  }
  if (edges.overflowed()) throw std::length_error("Vector path has too many edges to rasterise");
  render_detail::rasterize_edges(edges.edges(), rect.width, rect.height,
                                 render_detail::WindingRule::even_odd,
                                 buffer.coverage.mutable_bytes().data(),
                                 std::size_t(rect.width));
  return buffer;
}

std::uint8_t scaled(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

}  // namespace

namespace render_detail {

PathFillTest::PathFillTest(const VectorPath& path) {
  for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
    const PathSubpath& subpath = path.subpaths[i];
    if (i == 0 || subpath.shape_group != path.subpaths[i - 1].shape_group) {
      groups_.push_back({{}, subpath.operation});
    }
    if (!subpath_is_finite(subpath)) continue;
    std::vector<DPoint> ring = subpath_polyline(subpath);
    points_ += ring.size();
    groups_.back().rings.push_back(std::move(ring));
  }
}

bool PathFillTest::contains(DPoint p) const {
  bool inside = false;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    // Even-odd: crossings of a ray to the right, each edge taken half-open in y.
    bool odd = false;
    for (const std::vector<DPoint>& ring : groups_[g].rings) {
      for (std::size_t k = 0, j = ring.size() - 1; k < ring.size(); j = k++) {
        const DPoint& a = ring[j];
        const DPoint& b = ring[k];
        if ((a.y > p.y) != (b.y > p.y) &&
            p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
          odd = !odd;
        }
      }
    }
    const std::uint8_t op = groups_[g].operation;
    if (g == 0) {
      inside = op == 2 ? !odd : odd;
    } else if (op == 0) {
      inside = inside != odd;
    } else if (op == 1) {
      inside = inside || odd;
    } else if (op == 2) {
      inside = inside && !odd;
    } else if (op == 3) {
      inside = inside && odd;
    }
  }
  return inside;
}

}  // namespace render_detail

CoverageBuffer rasterize_vector_path(const VectorPath& path, const VectorRasterOptions& options) {
  const Rect clip = options.clip;
  if (clip.empty()) return {};
  if (path.empty()) return render_detail::full_coverage(clip);

  std::vector<Group> groups;
  for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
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
    const Rect bounds = group_pixel_bounds(path, group.first, group.end);
    const Rect rect = bounds.empty() ? Rect{} : intersect_rect(bounds, clip);
    rects.push_back(rect.empty() ? Rect{} : rect);
    if (!rects.back().empty()) result_rect = unite_rect(result_rect, rects.back());
  }
  const bool subtract_first = groups.front().operation == 2;
  if (subtract_first) result_rect = clip;
  if (result_rect.empty()) return {};
  CoverageBuffer result = render_detail::blank_coverage(result_rect);
  std::uint8_t* out = result.coverage.mutable_bytes().data();
  const auto width = static_cast<std::size_t>(result_rect.width);

  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    const Rect rect = rects[g];
    CoverageBuffer d;
    if (!rect.empty()) d = fill_group(path, group, rect);
    const std::uint8_t* in = d.coverage.empty() ? nullptr : d.coverage.const_bytes().data();
    const auto group_byte = [&](int x, int y) -> int {  // result-relative pixel
      if (in == nullptr) return 0;
      const std::int64_t gx = std::int64_t{result_rect.x} + x - rect.x;
      const std::int64_t gy = std::int64_t{result_rect.y} + y - rect.y;
      if (gx < 0 || gy < 0 || gx >= rect.width || gy >= rect.height) return 0;
      return in[std::size_t(gy) * std::size_t(rect.width) + std::size_t(gx)];
    };
    if (g == 0) {
      for (int y = 0; y < result_rect.height; ++y) {
        std::uint8_t* row = out + std::size_t(y) * width;
        for (int x = 0; x < result_rect.width; ++x) {
          const int dv = group_byte(x, y);
          row[x] = static_cast<std::uint8_t>(subtract_first ? 255 - dv : dv);
        }
      }
      continue;
    }
    if (group.operation == 3) {
      for (int y = 0; y < result_rect.height; ++y) {
        std::uint8_t* row = out + std::size_t(y) * width;
        for (int x = 0; x < result_rect.width; ++x) row[x] = scaled(row[x], group_byte(x, y));
      }
      continue;
    }
    if (group.operation > 2 || in == nullptr) continue;
    const Rect overlap = intersect_rect(rect, result_rect);
    if (overlap.empty()) continue;
    for (int y = overlap.y; y < overlap.y + overlap.height; ++y) {
      std::uint8_t* row = out + std::size_t(y - result_rect.y) * width;
      const std::uint8_t* src = in + std::size_t(y - rect.y) * std::size_t(rect.width);
      for (int x = overlap.x; x < overlap.x + overlap.width; ++x) {
        const int s = row[x - result_rect.x];
        const int dv = src[x - rect.x];
        const int u = scaled(s, dv);
        int v = s;
        if (group.operation == 0) v = s + dv - 2 * u;
        if (group.operation == 1) v = s + dv - u;
        if (group.operation == 2) v = s - u;
        row[x - result_rect.x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
  }
  render_detail::trim_coverage(result);
  return result;
}

}  // namespace kestro
