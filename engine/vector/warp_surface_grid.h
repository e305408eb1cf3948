// Warp surface grids: a warp mesh sampled densely through a projective or an affine map,
// the projective-map helpers, and the inversion of one bilinear grid cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/export.h"
#include "vector/warp_mesh.h"

namespace kestro KESTRO_API {

// For every vertex (row-major, row 0 at v = 0, column 0 at u = 0): where it lands in the
// document and which source-image point it carries. Every list holds columns x rows values.
struct WarpSurfaceGrid {
  std::int32_t columns = 0;  // cells across + 1
  std::int32_t rows = 0;     // cells down + 1
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> source_x;
  std::vector<double> source_y;
};

// Fewest cells per direction of a grid.
inline constexpr int kMinWarpGridCells = 8;

// h maps (x, y) to ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w), w = h6 x + h7 y + h8.
// The projective map taking the rectangle's corners to quad's P0 (top-left), P1, P2, P3
// (bottom-left), given as x, y pairs; nothing for a degenerate rectangle or quadrilateral.
std::optional<std::array<double, 9>> homography_from_rect_to_quad(
    double left, double top, double right, double bottom, const std::array<double, 8>& quad);
// A w of magnitude below 1e-12 is taken as +1e-12.
std::pair<double, double> apply_homography(const std::array<double, 9>& h, double x, double y);
// The adjugate over the determinant; nothing for a singular matrix.
std::optional<std::array<double, 9>> invert_homography(const std::array<double, 9>& h);

// The mesh sampled over the quadrilateral: the bounding box of the mesh's control points
// maps onto quad; about one cell per `step` document pixels in each direction, between 8
// and max(max_cells, 8). Source coordinates run over the whole source image. Nothing for
// non-positive sizes or step, a mesh that is not complete, or a map that cannot be made.
std::optional<WarpSurfaceGrid> build_warp_surface_grid(const WarpMeshGrid& mesh,
                                                        const std::array<double, 8>& quad,
                                                        double source_width,
                                                        double source_height, double step,
                                                        int max_cells);
// The mesh's parameter square spans (left, top)-(right, bottom); only the window is sampled
// and placed through the affine map (x, y) -> (a0 x + a1 y + a2, a3 x + a4 y + a5). The
// source coordinates span the whole source image over the window.
std::optional<WarpSurfaceGrid> build_warp_surface_grid_over_window(
    const WarpMeshGrid& mesh, double left, double top, double right, double bottom,
    double window_left, double window_top, double window_right, double window_bottom,
    double source_width, double source_height, const std::array<double, 6>& affine,
    double step, int max_cells);

// Where (x, y) lies in the cell P0 (s, t = 0, 0), P1 (1, 0), P2 (1, 1), P3 (0, 1) of the
// bilinear map; nothing when it lies outside (beyond a 1e-9 tolerance) or the cell is
// degenerate. The result is clamped to 0..1.
std::optional<std::pair<double, double>> invert_bilinear_cell(double x, double y, double x0,
                                                              double y0, double x1, double y1,
                                                              double x2, double y2, double x3,
                                                              double y3);

}  // namespace kestro
