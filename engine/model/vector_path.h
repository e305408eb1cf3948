// VectorPath: a Bezier path in document pixels, made of subpaths of knots.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// One knot. A cubic segment runs from a knot's anchor through its leaving control point
// and the next knot's preceding control point to the next knot's anchor.
struct PathAnchor {
  double x = 0.0;
  double y = 0.0;
  double in_x = 0.0;  // preceding control point
  double in_y = 0.0;
  double out_x = 0.0;  // leaving control point
  double out_y = 0.0;
  bool linked = false;  // the two handles are linked

  friend bool operator==(const PathAnchor&, const PathAnchor&) = default;
};

struct PathSubpath {
  std::vector<PathAnchor> anchors;  // drawing order
  bool closed = true;
  // How this subpath's shape group combines with what lies below it: 0 exclude,
  // 1 combine, 2 subtract, 3 intersect.
  std::uint8_t operation = 1;
  std::int32_t shape_group = 0;  // subpaths with equal groups form one shape

  friend bool operator==(const PathSubpath&, const PathSubpath&) = default;
};

struct VectorPath {
  std::vector<PathSubpath> subpaths;  // file order
  // Values of the path's fill-rule and initial-fill records, kept to be written back.
  std::uint16_t fill_rule = 0;
  std::uint16_t initial_fill_rule = 0;

  friend bool operator==(const VectorPath&, const VectorPath&) = default;
};

}  // namespace kestro
