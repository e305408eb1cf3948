// Small path builders shared by the vector tests.
#pragma once

#include <array>
#include <initializer_list>
#include <vector>

#include "model/vector_path.h"

namespace kestro::test {

inline PathAnchor corner(double x, double y) { return {x, y, x, y, x, y, false}; }

// A straight-edged subpath through the points.
inline PathSubpath polygon(std::initializer_list<std::array<double, 2>> points, bool closed = true,
                           std::int32_t group = 0, std::uint8_t operation = 1) {
  PathSubpath subpath;
  for (const auto& p : points) subpath.anchors.push_back(corner(p[0], p[1]));
  subpath.closed = closed;
  subpath.shape_group = group;
  subpath.operation = operation;
  return subpath;
}

inline PathSubpath rectangle(double x0, double y0, double x1, double y1, std::int32_t group = 0,
                             std::uint8_t operation = 1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, group, operation);
}

// The ellipse inscribed in the box, as four cubic quarters (its control points at no grid's
// steps unless the box's are).
inline PathSubpath ellipse(double x0, double y0, double x1, double y1, std::int32_t group = 0,
                           std::uint8_t operation = 1) {
  constexpr double kKappa = 0.5522847498307936;
  const double cx = (x0 + x1) / 2;
  const double cy = (y0 + y1) / 2;
  const double kx = (x1 - x0) / 2 * kKappa;
  const double ky = (y1 - y0) / 2 * kKappa;
  PathSubpath subpath;
  subpath.anchors = {{cx, y0, cx - kx, y0, cx + kx, y0, true},
                     {x1, cy, x1, cy - ky, x1, cy + ky, true},
                     {cx, y1, cx + kx, y1, cx - kx, y1, true},
                     {x0, cy, x0, cy + ky, x0, cy - ky, true}};
  subpath.shape_group = group;
  subpath.operation = operation;
  return subpath;
}

inline VectorPath path_of(std::initializer_list<PathSubpath> subpaths) {
  VectorPath path;
  path.subpaths.assign(subpaths.begin(), subpaths.end());
  return path;
}

}  // namespace kestro::test
