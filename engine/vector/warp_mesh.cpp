// Warp meshes: identity nets, patch evaluation, degree elevation, and the row builders and
// reflections used by the style warps.
#include "vector/warp_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "vector/detail/warp_mesh_rows.h"

namespace kestro {
namespace {

// Builds and reshapes Bezier control nets, held as two flat row-major coordinate lists, and
// evaluates the patch they define. Evaluation and elevation first ask warp_mesh_is_complete,
// because the index arithmetic relies on columns and rows matching the list lengths; the transpose
// and the mirror make no such check, so their caller must pass a matching net. Elevation works
// along rows only and reaches the other direction by transposing before and after. The append
// functions add four points to the lists and do not touch columns and rows.
std::size_t point_count(const WarpMeshGrid& mesh) {
  return static_cast<std::size_t>(mesh.columns) * static_cast<std::size_t>(mesh.rows);
}

// Bernstein weights of a control polygon of `count` points; counts other than 2 and 3 get
// the cubic weights.
std::array<double, 4> bezier_weights(std::int32_t count, double t) {
  const double s = 1.0 - t;
  if (count == 2) return {s, t, 0.0, 0.0};
  if (count == 3) return {s * s, 2.0 * t * s, t * t, 0.0};
  return {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
}

// The n + 1 control values of the same Bezier curve one degree higher, appended to out.
void elevate_row(const double* values, int count, std::vector<double>& out) {
  // A double, so that i / n below is a fraction and not an integer division.
  const double n = count;
  out.push_back(values[0]);
  for (int i = 1; i < count; ++i) {
    // End points stay put and each inner point blends two old neighbours: {0, 3, 6} has n = 3 and
    // becomes {0, 2, 4, 6}.
    const double f = i / n;
    out.push_back(f * values[i - 1] + (1.0 - f) * values[i]);
  }
  out.push_back(values[count - 1]);
}

// One more control point in every row.
WarpMeshGrid elevate_u(const WarpMeshGrid& mesh) {
  WarpMeshGrid out;
  out.columns = mesh.columns + 1;
  out.rows = mesh.rows;
  out.xs.reserve(point_count(out));
  out.ys.reserve(point_count(out));
  for (std::int32_t r = 0; r < mesh.rows; ++r) {
    const std::size_t start = static_cast<std::size_t>(r) * mesh.columns;
    elevate_row(mesh.xs.data() + start, mesh.columns, out.xs);
    elevate_row(mesh.ys.data() + start, mesh.columns, out.ys);
  }
  return out;
}

}  // namespace

bool warp_mesh_is_complete(const WarpMeshGrid& mesh) {
  // The ranges are tested before point_count, so a negative count is never converted to a huge
  // unsigned size.
  return mesh.columns >= 1 && mesh.columns <= kMaxWarpMeshOrder && mesh.rows >= 1 &&
         mesh.rows <= kMaxWarpMeshOrder && mesh.xs.size() == point_count(mesh) &&
         mesh.ys.size() == mesh.xs.size();
}

WarpMeshGrid identity_warp_mesh(double left, double top, double right, double bottom,
                                int columns, int rows) {
  WarpMeshGrid mesh;
  // At least two points per direction keeps the divisors columns - 1 and rows - 1 below from being
  // zero.
  mesh.columns = std::clamp(columns, 2, int{kMaxWarpMeshOrder});
  mesh.rows = std::clamp(rows, 2, int{kMaxWarpMeshOrder});
  mesh.xs.reserve(point_count(mesh));
  mesh.ys.reserve(point_count(mesh));
  for (std::int32_t i = 0; i < mesh.rows; ++i) {
    const double y = top + (double(i) / (mesh.rows - 1)) * (bottom - top);
    for (std::int32_t j = 0; j < mesh.columns; ++j) {
      mesh.xs.push_back(left + (double(j) / (mesh.columns - 1)) * (right - left));
      mesh.ys.push_back(y);
    }
  }
  return mesh;
}

std::pair<double, double> evaluate_warp_mesh(const WarpMeshGrid& mesh, double u, double v) {
  // The weights cover at most four points per direction, and a list shorter than the
  // declared net must not be read past its end.
  if (!warp_mesh_is_complete(mesh)) return {0.0, 0.0};
  const std::array<double, 4> wu = bezier_weights(mesh.columns, u);
  const std::array<double, 4> wv = bezier_weights(mesh.rows, v);
  double x = 0.0;
  double y = 0.0;
  for (std::int32_t i = 0; i < mesh.rows; ++i) {
    for (std::int32_t j = 0; j < mesh.columns; ++j) {
      // Tensor product weight: for a 2 x 2 net at u = 0.25, v = 0.5 the four weights are 0.375,
      // 0.125, 0.375 and 0.125.
      const double w = wv[i] * wu[j];
      const std::size_t at = static_cast<std::size_t>(i) * mesh.columns + j;
      x += w * mesh.xs[at];
      y += w * mesh.ys[at];
    }
  }
  return {x, y};
}

WarpMeshGrid elevate_warp_mesh_to_cubic(const WarpMeshGrid& mesh) {
  if (!warp_mesh_is_complete(mesh)) return mesh;
  // Each pass adds one point per direction, so 2 becomes 3 and then 4; the completeness test has
  // already ruled out counts above 4.
  WarpMeshGrid out = mesh;
  while (out.columns < kMaxWarpMeshOrder) out = elevate_u(out);
  while (out.rows < kMaxWarpMeshOrder) out = transpose_mesh(elevate_u(transpose_mesh(out)));
  return out;
}

WarpMeshGrid transpose_mesh(const WarpMeshGrid& mesh) {
  WarpMeshGrid out;
  out.columns = mesh.rows;
  out.rows = mesh.columns;
  out.xs.resize(mesh.xs.size());
  out.ys.resize(mesh.ys.size());
  for (std::int32_t r = 0; r < out.rows; ++r) {
    for (std::int32_t c = 0; c < out.columns; ++c) {
      const std::size_t to = static_cast<std::size_t>(r) * out.columns + c;
      // Row r of the result is column r of the source, so the source stride is mesh.columns, not
      // out.columns.
      const std::size_t from = static_cast<std::size_t>(c) * mesh.columns + r;
      out.xs[to] = mesh.xs[from];
      out.ys[to] = mesh.ys[from];
    }
  }
  return out;
}

WarpMeshGrid mirror_mesh_vertically(const WarpMeshGrid& mesh, double height) {
  WarpMeshGrid out = mesh;
  for (std::int32_t r = 0; r < mesh.rows; ++r) {
    const std::size_t to = static_cast<std::size_t>(r) * mesh.columns;
    // Rows are reversed as well as reflected, so a net whose first row is the top edge keeps that
    // order. Reading from mesh, not out, avoids picking up rows already overwritten.
    const std::size_t from = static_cast<std::size_t>(mesh.rows - 1 - r) * mesh.columns;
    for (std::int32_t c = 0; c < mesh.columns; ++c) {
      out.xs[to + c] = mesh.xs[from + c];
      out.ys[to + c] = height - mesh.ys[from + c];
    }
  }
  return out;
}

void append_identity_row(WarpMeshGrid& mesh, double width, double y) {
  // Control points at thirds make x linear in u along the cubic.
  for (const double x : {0.0, width / 3.0, 2.0 * width / 3.0, width}) {
    mesh.xs.push_back(x);
    mesh.ys.push_back(y);
  }
}

void append_arc_row(WarpMeshGrid& mesh, double x0, double x1, double y, double half_angle,
                    bool upward) {
  // Chord x1 - x0 of a circle seen under twice half_angle. The sine must not be zero: a half_angle
  // of 0 gives no finite radius.
  const double radius = (x1 - x0) / (2.0 * std::sin(half_angle));
  // Usual cubic handle length for a circular arc. With x0 = 0, x1 = 200 and a half_angle of 90
  // degrees, the radius is 100 and the handle 133.3, which puts the curve's middle 100 away from
  // the chord.
  const double handle = (4.0 / 3.0) * std::tan(half_angle / 2.0) * radius;
  const double dx = handle * std::cos(half_angle);
  // y grows downwards, so an upward bulge needs a negative offset.
  const double dy = (upward ? -handle : handle) * std::sin(half_angle);
  mesh.xs.insert(mesh.xs.end(), {x0, x0 + dx, x1 - dx, x1});
  mesh.ys.insert(mesh.ys.end(), {y, y + dy, y + dy, y});
}

}  // namespace kestro
