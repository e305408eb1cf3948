// The exact-area reference: each pixel row is cut into slabs in which no two edges cross,
// and the trapezoids between neighbouring edges whose winding satisfies the rule are
// integrated column by column.
#include "vector/exact_area_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestro::test {

namespace {

// Computes how much of each pixel a set of polygon loops covers, as a yardstick for rasterised
// coverage. Loops come from flattened paths or circles; their edges become downward segments that
// remember their original direction. Each pixel row clips those segments, cuts itself at every end
// and crossing, and adds up the areas between neighbouring edges. The comparison then sets a
// raster's bytes against one of the resulting area lists, which must be row-major over the same
// rectangle.
struct Segment {
  double x0, y0, x1, y1;  // y0 < y1
  int direction;          // +1 when the loop runs down, -1 up
  double x_at(double y) const { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
};

// The antiderivative of clamp(u, 0, 1).
double clamped_integral(double u) {
  if (u <= 0.0) return 0.0;
  if (u <= 1.0) return 0.5 * u * u;
  // The pieces join without a jump: at u = 1 both give 0.5.
  return u - 0.5;
}

// The integral over a slab of height h of clamp(u, 0, 1), u running linearly u0 -> u1.
double slab_integral(double u0, double u1, double h) {
  // A nearly vertical edge would make the division below lose its precision or divide by zero, so
  // the value at the middle stands for the whole slab.
  if (std::fabs(u1 - u0) < 1e-9) {
    return h * std::clamp(0.5 * (u0 + u1), 0.0, 1.0);
  }
  // The mean of the clamped value times the height: u from -1 to 1 over height 1 gives (0.5 - 0) /
  // 2 = 0.25.
  return h * (clamped_integral(u1) - clamped_integral(u0)) / (u1 - u0);
}

}  // namespace

ExactCoverage exact_coverage(const std::vector<Loop>& loops, Rect rect, Rule rule) {
  const std::size_t pixels = std::size_t(rect.width) * std::size_t(rect.height);
  std::vector<double> out(pixels, 0.0);
  std::vector<double> winding_sum(pixels, 0.0);
  std::vector<Segment> all;
  for (const Loop& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point a = loop[i];
      const Point b = loop[(i + 1) % loop.size()];
      // Horizontal edges are dropped because x_at divides by the height; the edges beside them
      // still bound the area.
      if (a[1] == b[1]) continue;
      if (a[1] < b[1]) {
        all.push_back({a[0], a[1], b[0], b[1], 1});
      } else {
        all.push_back({b[0], b[1], a[0], a[1], -1});
      }
    }
  }
  std::vector<Segment> band;
  std::vector<double> cuts;
  std::vector<std::pair<double, const Segment*>> order;
  for (int row = 0; row < rect.height; ++row) {
    const double top = rect.y + row;
    const double bottom = top + 1.0;
    band.clear();
    for (const Segment& s : all) {
      // Edges that merely touch the row are left out, so every clipped piece has a height above
      // zero.
      if (s.y1 <= top || s.y0 >= bottom) continue;
      const double ya = std::max(s.y0, top);
      const double yb = std::min(s.y1, bottom);
      band.push_back({s.x_at(ya), ya, s.x_at(yb), yb, s.direction});
    }
    if (band.empty()) continue;
    cuts.assign({top, bottom});
    for (std::size_t i = 0; i < band.size(); ++i) {
      cuts.push_back(band[i].y0);
      cuts.push_back(band[i].y1);
      for (std::size_t j = i + 1; j < band.size(); ++j) {
        // Where the two lines cross, when both span that height.
        const Segment& a = band[i];
        const Segment& b = band[j];
        const double lo = std::max(a.y0, b.y0);
        const double hi = std::min(a.y1, b.y1);
        if (!(hi > lo)) continue;
        const double da = a.x_at(lo) - b.x_at(lo);
        const double db = a.x_at(hi) - b.x_at(hi);
        // Only a strict change of side needs a new cut. Edges that meet at lo or hi already have
        // one there, as those heights are segment ends.
        if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0)) {
          // Distances of 2 at lo and -6 at hi put the crossing 2 / 8, a quarter of the way down.
          cuts.push_back(lo + (hi - lo) * da / (da - db));
        }
      }
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const double s0 = cuts[k];
      const double s1 = cuts[k + 1];
      // Repeated cuts leave slabs of no height, which are skipped here.
      if (!(s1 - s0 > 1e-12) || s0 < top || s1 > bottom) continue;
      const double mid = 0.5 * (s0 + s1);
      order.clear();
      for (const Segment& s : band) {
        // Every segment end is a cut, so an edge either spans the slab or stays out of it.
        if (s.y0 <= s0 && s.y1 >= s1) order.emplace_back(s.x_at(mid), &s);
      }
      // Edges may meet at the slab's ends but not cross inside it, so their order at the middle
      // holds throughout.
      std::sort(order.begin(), order.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      int winding = 0;
      for (std::size_t e = 0; e + 1 < order.size(); ++e) {
        // Going left to right, this is the winding number between edge e and the next. Two nested
        // loops of the same direction give 1, 2, 1: non-zero fills all three spans, even-odd
        // leaves the middle one empty.
        winding += order[e].second->direction;
        const bool inside = rule == Rule::non_zero ? winding != 0 : (winding & 1) != 0;
        if (winding == 0) continue;
        const Segment& left = *order[e].second;
        const Segment& right = *order[e + 1].second;
        const double l0 = left.x_at(s0), l1 = left.x_at(s1);
        const double r0 = right.x_at(s0), r1 = right.x_at(s1);
        const int first = std::max(rect.x, static_cast<int>(std::floor(std::min(l0, l1))));
        const int last = std::min(rect.x + rect.width - 1,
                                  static_cast<int>(std::floor(std::max(r0, r1))));
        const std::size_t line = std::size_t(row) * std::size_t(rect.width);
        for (int c = first; c <= last; ++c) {
          // Each integral is the part of column c left of an edge. Vertical edges at 2.25 and 2.75
          // in a slab of height 1 give column 2 an area of 0.75 - 0.25 = 0.5.
          const double area = slab_integral(r0 - c, r1 - c, s1 - s0) -
                              slab_integral(l0 - c, l1 - c, s1 - s0);
          if (inside) out[line + std::size_t(c - rect.x)] += area;
          // The sign is kept, so opposite windings within a pixel cancel before the rule is
          // applied.
          winding_sum[line + std::size_t(c - rect.x)] += winding * area;
        }
      }
    }
  }
  for (double& a : winding_sum) {
    a = std::fabs(a);
    if (rule == Rule::non_zero) {
      a = std::min(a, 1.0);
    } else {
      // Folding waits until all slabs are summed: 1.25 becomes 0.75, and 2 becomes 0.
      a = std::fmod(a, 2.0);
      if (a > 1.0) a = 2.0 - a;
    }
  }
  return {std::move(out), std::move(winding_sum)};
}

std::vector<Loop> path_loops(const VectorPath& path, int pieces) {
  std::vector<Loop> loops;
  for (const PathSubpath& subpath : path.subpaths) {
    const std::size_t n = subpath.anchors.size();
    if (n < 2) continue;
    Loop loop;
    const std::size_t segments = subpath.closed ? n : n - 1;
    for (std::size_t k = 0; k < segments; ++k) {
      const PathAnchor& a = subpath.anchors[k];
      const PathAnchor& b = subpath.anchors[(k + 1) % n];
      // t stops short of 1 because the next segment starts with that point; an open subpath has no
      // next one, so its last anchor is added after the loop.
      for (int i = 0; i < pieces; ++i) {
        const double t = double(i) / pieces;
        const double u = 1.0 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        loop.push_back({w0 * a.x + w1 * a.out_x + w2 * b.in_x + w3 * b.x,
                        w0 * a.y + w1 * a.out_y + w2 * b.in_y + w3 * b.y});
      }
    }
    if (!subpath.closed) loop.push_back({subpath.anchors.back().x, subpath.anchors.back().y});
    loops.push_back(std::move(loop));
  }
  return loops;
}

Loop circle_loop(Point centre, double radius, int pieces) {
  Loop loop;
  for (int i = 0; i < pieces; ++i) {
    // The last point stops one step before the full turn, since a loop closes itself.
    const double angle = 2.0 * std::numbers::pi * i / pieces;
    loop.push_back({centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle)});
  }
  return loop;
}

CoverageComparison compare_coverage(const CoverageBuffer& raster, const std::vector<double>& exact,
                                    Rect rect) {
  CoverageComparison result;
  const Rect b = raster.bounds;
  for (int y = 0; y < rect.height; ++y) {
    for (int x = 0; x < rect.width; ++x) {
      const int px = rect.x + x;
      const int py = rect.y + y;
      double value = 0.0;
      if (!raster.coverage.empty() && b.contains(px, py)) {
        value = *raster.coverage.pixel(px - b.x, py - b.y);
      }
      const double expected = exact[std::size_t(y) * std::size_t(rect.width) + std::size_t(x)] * 255.0;
      // The difference uses the rounded value but the sums do not: an exact 0.5 is 127.5, so a
      // byte of 128 differs by 0 yet adds slightly more to its sum.
      result.max_difference = std::max(result.max_difference, std::fabs(value - std::round(expected)));
      result.raster_sum += value / 255.0;
      result.exact_sum += expected / 255.0;
    }
  }
  // Pixels of the raster outside rect count too.
  if (!raster.coverage.empty()) {
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        // Here the exact coverage counts as 0, so rect has to enclose the whole region for a fair
        // result.
        if (!rect.contains(b.x + x, b.y + y)) {
          const double value = *raster.coverage.pixel(x, y);
          result.max_difference = std::max(result.max_difference, value);
          result.raster_sum += value / 255.0;
        }
      }
    }
  }
  return result;
}

}  // namespace kestro::test
