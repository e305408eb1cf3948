// Contour lookup tables from piecewise natural cubic splines through the contour's points.
#include "styles/contour_lut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kestro {

namespace {

// Turns a contour's points into a 256-byte table and reads that table back at fractional
// positions. Building first cleans the points into nodes with strictly increasing x, then writes
// the flat ends, then runs one spline per stretch between corners, each filling the whole-number
// inputs it spans. Sampling needs only the finished table, so one build can serve any number of
// lookups.
struct ContourNode {
  double x = 0.0;
  double y = 0.0;
  bool corner = false;
};

// Points are read from files: a coordinate that is not a number counts as 0, so that
// sorting stays well defined.
double clamped_level(float value) {
  if (!(value > 0.0f)) {
    return 0.0;
  }
  return std::min(static_cast<double>(value), 255.0);
}

std::vector<ContourNode> normalized_contour_nodes(const StyleContour& contour) {
  std::vector<ContourNode> nodes;
  nodes.reserve(contour.points.size());
  for (const StyleContourPoint& point : contour.points) {
    nodes.push_back({clamped_level(point.x), clamped_level(point.y), point.corner});
  }
  // The sort must be stable: nodes with equal x keep their stored order, which the merge below
  // relies on to let the last one win.
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const ContourNode& a, const ContourNode& b) { return a.x < b.x; });
  std::vector<ContourNode> merged;
  merged.reserve(nodes.size());
  for (const ContourNode& node : nodes) {
    // The spline divides by differences of x, so equal inputs must not survive. Points (100, 20)
    // and (100, 80) leave only (100, 80), with the later point's corner flag.
    if (!merged.empty() && std::fabs(node.x - merged.back().x) < 1e-9) {
      merged.back() = node;
    } else {
      merged.push_back(node);
    }
  }
  return merged;
}

// A spline can swing outside 0..255 between its nodes, so the value is held to the byte range
// before the cast.
unsigned char to_entry(double y) {
  if (!(y > 0.0)) {
    return 0;
  }
  return static_cast<unsigned char>(std::lround(std::min(y, 255.0)));
}

// A natural cubic spline through nodes[first..last], written into the entries it spans.
void fill_spline_piece(const std::vector<ContourNode>& nodes, std::size_t first, std::size_t last,
                       std::array<unsigned char, 256>& table) {
  const std::size_t m = last - first;
  const auto x = [&](std::size_t j) { return nodes[first + j].x; };
  const auto y = [&](std::size_t j) { return nodes[first + j].y; };
  // y2 ends up holding the second derivative at each node; its zeros at both ends are what makes
  // the spline natural.
  std::vector<double> y2(m + 1, 0.0);
  std::vector<double> u(m + 1, 0.0);
  // Forward elimination of the tridiagonal system, with y2[j] holding a factor until the back
  // substitution. Two nodes skip this loop, leaving zero curvature and thus a straight line.
  for (std::size_t j = 1; j < m; ++j) {
    const double sig = (x(j) - x(j - 1)) / (x(j + 1) - x(j - 1));
    const double p = sig * y2[j - 1] + 2.0;
    y2[j] = (sig - 1.0) / p;
    u[j] = (6.0 * ((y(j + 1) - y(j)) / (x(j + 1) - x(j)) - (y(j) - y(j - 1)) / (x(j) - x(j - 1))) /
                (x(j + 1) - x(j - 1)) -
            sig * u[j - 1]) /
           p;
  }
  y2[m] = 0.0;
  for (std::size_t j = m; j-- > 0;) {
    y2[j] = y2[j] * y2[j + 1] + u[j];
  }
  // Only whole inputs within the piece are written: nodes at 10.5 and 20 fill entries 11 to 20.
  // The 1e-9 absorbs rounding noise in x.
  const int begin = static_cast<int>(std::max(0.0, std::ceil(x(0) - 1e-9)));
  const int end = static_cast<int>(std::min(255.0, std::floor(x(m) + 1e-9)));
  for (int i = begin; i <= end; ++i) {
    const auto at = static_cast<double>(i);
    std::size_t k = 1;
    while (k < m && x(k) < at) {
      ++k;
    }
    const double h = x(k) - x(k - 1);
    double value = y(k - 1);
    if (h > 1e-9) {
      const double a = (x(k) - at) / h;
      const double b = (at - x(k - 1)) / h;
      // At a node one of a and b is 1 and the other 0, so the cubic terms vanish and the curve
      // passes through the point. Pieces meeting at a corner therefore agree on its entry.
      value = a * y(k - 1) + b * y(k) +
              ((a * a * a - a) * y2[k - 1] + (b * b * b - b) * y2[k]) * (h * h) / 6.0;
    }
    table[static_cast<std::size_t>(i)] = to_entry(value);
  }
}

}  // namespace

bool style_contour_is_linear(const StyleContour& contour) {
  const auto& points = contour.points;
  if (points.empty()) {
    return true;
  }
  if (points.size() != 2) {
    return false;
  }
  return std::fabs(points[0].x) < 1e-4f && std::fabs(points[0].y) < 1e-4f &&
         std::fabs(points[1].x - 255.0f) < 1e-4f && std::fabs(points[1].y - 255.0f) < 1e-4f;
}

std::array<unsigned char, 256> build_style_contour_lut(const StyleContour& contour) {
  std::array<unsigned char, 256> table{};
  const std::vector<ContourNode> nodes = normalized_contour_nodes(contour);
  // The count is taken after merging, so several points sharing one input also give the identity.
  if (nodes.size() < 2) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      table[i] = static_cast<unsigned char>(i);
    }
    return table;
  }
  const ContourNode& first = nodes.front();
  const ContourNode& last = nodes.back();
  const unsigned char first_entry = to_entry(static_cast<double>(std::lround(first.y)));
  const unsigned char last_entry = to_entry(static_cast<double>(std::lround(last.y)));
  // With end nodes (50, 10) and (200, 240), entries 0 to 50 become 10 and 200 to 255 become 240;
  // the pieces below fill the rest.
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto at = static_cast<double>(i);
    if (first.x >= at) {
      table[i] = first_entry;
    } else if (at >= last.x) {
      table[i] = last_entry;
    }
  }
  std::size_t start = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    // A corner ends one piece and starts the next, so its node belongs to both. The last node
    // closes the final piece whatever its flag.
    if (nodes[i].corner || i + 1 == nodes.size()) {
      fill_spline_piece(nodes, start, i, table);
      start = i;
    }
  }
  return table;
}

float sample_style_contour_lut(const std::array<unsigned char, 256>& table, float t,
                               bool interpolate) {
  const float v = t > 0.0f ? std::min(t, 1.0f) * 255.0f : 0.0f;
  if (interpolate) {
    const auto i = static_cast<std::size_t>(v);
    // At t = 1, i is already 255, so the upper neighbour is held to the last entry.
    const std::size_t j = std::min<std::size_t>(i + 1, 255);
    const float f = v - static_cast<float>(i);
    return (static_cast<float>(table[j]) * f + (1.0f - f) * static_cast<float>(table[i])) / 255.0f;
  }
  return static_cast<float>(table[static_cast<std::size_t>(std::lroundf(v))]) / 255.0f;
}

}  // namespace kestro
