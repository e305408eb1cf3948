// WarpMeshGrid: the control net of a Bezier warp patch, its identity net, evaluation and
// degree elevation to a cubic net.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// Control points in row-major order: row 0 is the top edge of the warped box, column 0 its
// left edge. The parameter u runs along a row, v across rows. A mesh made by the engine has
// 2 to 4 points per direction (a patch of degree 1 to 3 each way).
struct WarpMeshGrid {
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  std::vector<double> xs;
  std::vector<double> ys;

  friend bool operator==(const WarpMeshGrid&, const WarpMeshGrid&) = default;
};

// Largest number of control points per direction (a cubic patch).
inline constexpr std::int32_t kMaxWarpMeshOrder = 4;

// True when columns and rows each lie in 1..4 and both lists hold columns x rows points:
// the only meshes the engine evaluates, elevates or samples.
bool warp_mesh_is_complete(const WarpMeshGrid& mesh);

// Evenly spaced points over the box, which the patch maps onto itself. Columns and rows
// are clamped to 2..4.
WarpMeshGrid identity_warp_mesh(double left, double top, double right, double bottom,
                                int columns, int rows);

// The patch point at (u, v): Bernstein weights of the row and column counts (linear for 2
// points, quadratic for 3, cubic otherwise). u and v are not clamped, so values outside
// 0..1 extrapolate. (0, 0) for a mesh that is not complete.
std::pair<double, double> evaluate_warp_mesh(const WarpMeshGrid& mesh, double u, double v);

// The same surface as a 4 x 4 net, by degree elevation along rows and then columns. A mesh
// that is not complete comes back unchanged.
WarpMeshGrid elevate_warp_mesh_to_cubic(const WarpMeshGrid& mesh);

}  // namespace kestro
