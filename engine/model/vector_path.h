// VectorPath: a Bezier path in document pixels, made of subpaths of knots.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

  // True when no subpath holds a knot.
  bool empty() const;
  // min x, min y, max x, max y over every knot's anchor and both control points; nothing
  // without a knot.
  std::optional<std::array<double, 4>> bounds() const;
  // One more than the largest shape group, never below 0.
  std::int32_t next_shape_group() const;

  friend bool operator==(const VectorPath&, const VectorPath&) = default;
};

// Applies m = [a, b, c, d, tx, ty] to every knot's anchor and control points:
// x' = a x + c y + tx, y' = b x + d y + ty.
void transform_vector_path(VectorPath& path, const std::array<double, 6>& m);
void translate_vector_path(VectorPath& path, double dx, double dy);

// PSD path records store a coordinate as a signed 8.24 fixed-point fraction of the
// document's extent in its axis. An extent below 1 gives 0; the result is rounded half
// away from zero and clamped to the 32-bit range (NaN gives 0).
// Reading gives, of the coordinates a fixed value stands for, the one on the coarsest grid
// of 1/2^k pixels (k = 0 .. 8) when one is among them, else the fixed value's own.
std::int32_t path_coordinate_to_fixed(double value, int extent);
double path_coordinate_from_fixed(int fixed, int extent);
// The coordinate a file keeps for `value` (what reading the written value gives); a value
// outside the fixed-point range, or not finite, is kept as it is.
double path_coordinate_as_stored(double value, int extent);
// Every knot's anchor and control points replaced by what a file of a width x height
// document keeps for them, so that a path written and read again is the same path.
void store_path_coordinates(VectorPath& path, int width, int height);

}  // namespace kestro
