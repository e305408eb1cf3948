// Warp surface grids against models: the mesh evaluated with Bernstein weights written out
// here, the projective map found by solving the four corner correspondences as a linear
// system (not by the closed form), and the windowed grid placed through a turning affine
// map on a box that is not square, so that swapped axes or coefficients land elsewhere.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "vector/style_warp.h"
#include "vector/warp_mesh.h"
#include "vector/warp_surface_grid.h"

namespace kestro {
namespace {

// Checks the grids node by node against models computed a second way. Weights from
// grid_model_bernstein feed grid_model_mesh_point, and grid_model_homography or an affine map then
// places that point where the grid should have it. Each test first asserts the column and row
// counts given by grid_model_cells, because the flat index r * (across + 1) + c names the right
// node only when they agree. After that it compares positions and source coordinates at every
// node, edges included.
double grid_model_bernstein(int n, int i, double t) {
  // The table ends at degree 3, so a net may have at most 4 points along an axis. At t = 0 the
  // weight of i = 0 is pow(0, 0) = 1, so the ends need no special case.
  const double binomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
  return binomial[n][i] * std::pow(t, i) * std::pow(1 - t, n - i);
}

// The net is stored row by row: u runs along the columns and v along the rows, each with a degree
// one less than its count of points. The size of the lists is not checked here, so the mesh must
// be complete.
std::array<double, 2> grid_model_mesh_point(const WarpMeshGrid& m, double u, double v) {
  std::array<double, 2> p{0, 0};
  for (int i = 0; i < m.rows; ++i) {
    for (int j = 0; j < m.columns; ++j) {
      const double w = grid_model_bernstein(m.rows - 1, i, v) * grid_model_bernstein(m.columns - 1, j, u);
      p[0] += w * m.xs[std::size_t(i * m.columns + j)];
      p[1] += w * m.ys[std::size_t(i * m.columns + j)];
    }
  }
  return p;
}

// The projective map with h8 = 1 taking the box corners onto the quadrilateral, by Gaussian
// elimination of the eight equations.
std::array<double, 9> grid_model_homography(double l, double t, double r, double b, const std::array<double, 8>& q) {
  // Corners go round the box in the order of the pairs in q: (l, t), (r, t), (r, b), (l, b).
  // Another order would solve for a twisted map.
  const double src[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  double a[8][9] = {};
  for (int k = 0; k < 4; ++k) {
    const double x = src[k][0], y = src[k][1], X = q[std::size_t(2 * k)], Y = q[std::size_t(2 * k + 1)];
    // X = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), multiplied out, is linear in the eight unknowns.
    // Column 8 holds the right-hand side.
    const double row0[9] = {x, y, 1, 0, 0, 0, -x * X, -y * X, X};
    const double row1[9] = {0, 0, 0, x, y, 1, -x * Y, -y * Y, Y};
    for (int c = 0; c < 9; ++c) a[2 * k][c] = row0[c], a[2 * k + 1][c] = row1[c];
  }
  // The largest entry is swapped onto the diagonal because the natural one can be zero: a[0][0] is
  // l, so a box starting at 0 would divide by zero at once.
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r2 = c + 1; r2 < 8; ++r2) {
      if (std::fabs(a[r2][c]) > std::fabs(a[pivot][c])) pivot = r2;
    }
    for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[pivot][k]);
    // Rows above the pivot are cleared as well as those below, so the system ends up diagonal and
    // each unknown takes a single division.
    for (int r2 = 0; r2 < 8; ++r2) {
      if (r2 == c) continue;
      const double f = a[r2][c] / a[c][c];
      for (int k = c; k < 9; ++k) a[r2][k] -= f * a[c][k];
    }
  }
  std::array<double, 9> h{};
  for (int c = 0; c < 8; ++c) h[std::size_t(c)] = a[c][8] / a[c][c];
  h[8] = 1;
  return h;
}

// The lower limit of 8 wins over a smaller max_cells, which also keeps the bounds given to
// std::clamp in order. An extent of 250 at step 9 gives 28 cells, cut to a maximum of 20.
int grid_model_cells(double extent, double step, int max_cells) {
  return std::clamp(int(std::ceil(extent / step)), 8, std::max(max_cells, 8));
}

TEST(WarpGridValues, QuadrilateralGridMatchesTheSolvedProjection) {
  const WarpMeshGrid mesh = *generate_style_warp_mesh("warpFlag", 35, false, 120, 80);
  const std::array<double, 8> quad = {30, 12, 260, 40, 230, 190, 10, 150};
  const auto grid = build_warp_surface_grid(mesh, quad, 64, 48, 9.0, 20);
  ASSERT_TRUE(grid);
  // The box projected onto the quadrilateral is the bounds of the control points, not the 120 by
  // 80 the mesh was made for.
  double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
  for (std::size_t k = 0; k < mesh.xs.size(); ++k) {
    min_x = std::min(min_x, mesh.xs[k]), max_x = std::max(max_x, mesh.xs[k]);
    min_y = std::min(min_y, mesh.ys[k]), max_y = std::max(max_y, mesh.ys[k]);
  }
  const std::array<double, 9> h = grid_model_homography(min_x, min_y, max_x, max_y, quad);
  // The extents are those of the quadrilateral's bounds, x from 10 to 260 and y from 12 to 190.
  const int across = grid_model_cells(260 - 10, 9.0, 20), down = grid_model_cells(190 - 12, 9.0, 20);
  ASSERT_EQ(grid->columns, across + 1);
  ASSERT_EQ(grid->rows, down + 1);
  for (int r = 0; r <= down; ++r) {
    for (int c = 0; c <= across; ++c) {
      const double u = double(c) / across, v = double(r) / down;
      const auto p = grid_model_mesh_point(mesh, u, v);
      const double w = h[6] * p[0] + h[7] * p[1] + h[8];
      const std::size_t i = std::size_t(r * (across + 1) + c);
      EXPECT_NEAR(grid->x[i], (h[0] * p[0] + h[1] * p[1] + h[2]) / w, 1e-7);
      EXPECT_NEAR(grid->y[i], (h[3] * p[0] + h[4] * p[1] + h[5]) / w, 1e-7);
      // Source coordinates are even fractions of 64 by 48 and depend on neither the mesh nor the
      // projection.
      EXPECT_NEAR(grid->source_x[i], u * 64, 1e-12);
      EXPECT_NEAR(grid->source_y[i], v * 48, 1e-12);
    }
  }
}

TEST(WarpGridValues, WindowGridMatchesTheAffinePlacement) {
  const WarpMeshGrid mesh = *generate_style_warp_mesh("warpRise", -40, false, 150, 60);
  const double left = 5, top = -10, right = 155, bottom = 50;
  const double wl = 30, wt = 0, wr = 120, wb = 45;
  const std::array<double, 6> affine = {0.9, -0.3, 17, 0.25, 1.1, -4};
  const auto grid = build_warp_surface_grid_over_window(mesh, left, top, right, bottom, wl, wt, wr, wb, 70, 33,
                                                        affine, 4.0, 30);
  ASSERT_TRUE(grid);
  // The window as fractions of the box: us = 25 / 150 = 1/6 and uspan = 115 / 150 - 1/6 = 0.6;
  // likewise vs = 1/6 and vspan = 0.75.
  const double us = (wl - left) / (right - left), uspan = (wr - left) / (right - left) - us;
  const double vs = (wt - top) / (bottom - top), vspan = (wb - top) / (bottom - top) - vs;
  const auto place = [&](double u, double v) {
    const auto p = grid_model_mesh_point(mesh, u, v);
    return std::array<double, 2>{affine[0] * p[0] + affine[1] * p[1] + affine[2],
                                 affine[3] * p[0] + affine[4] * p[1] + affine[5]};
  };
  double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
  // The extents that set the cell counts come from 9 by 9 samples of the placed window. The model
  // has to use the same lattice, since a finer one could find a wider extent and so another count.
  for (int k = 0; k <= 8; ++k) {
    for (int i = 0; i <= 8; ++i) {
      const auto p = place(us + uspan * i / 8.0, vs + vspan * k / 8.0);
      min_x = std::min(min_x, p[0]), max_x = std::max(max_x, p[0]);
      min_y = std::min(min_y, p[1]), max_y = std::max(max_y, p[1]);
    }
  }
  const int across = grid_model_cells(max_x - min_x, 4.0, 30), down = grid_model_cells(max_y - min_y, 4.0, 30);
  ASSERT_EQ(grid->columns, across + 1);
  ASSERT_EQ(grid->rows, down + 1);
  for (int r = 0; r <= down; ++r) {
    for (int c = 0; c <= across; ++c) {
      const auto p = place(us + uspan * c / across, vs + vspan * r / down);
      const std::size_t i = std::size_t(r * (across + 1) + c);
      EXPECT_NEAR(grid->x[i], p[0], 1e-9);
      EXPECT_NEAR(grid->y[i], p[1], 1e-9);
      // The 70 by 33 source is spread over the window alone, so its first column falls on the
      // window's left edge and not on the box's.
      EXPECT_NEAR(grid->source_x[i], 70.0 * c / across, 1e-12);
      EXPECT_NEAR(grid->source_y[i], 33.0 * r / down, 1e-12);
    }
  }
}

}  // namespace
}  // namespace kestro
