// Tests of warp surface grids, the projective-map helpers and bilinear cell inversion.
#include "vector/warp_surface_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestro {
namespace {

// Tests the maps from a box to a quadrilateral, the grids built on them and the inverse of a
// bilinear cell. Functions that can refuse their input return a result that tests false, so a test
// asserts it before reading through it. Maps are checked by sending corners forward and back,
// grids by comparing nodes with positions worked out by hand, and cells by inverting points made
// with a forward formula. Quadrilaterals are given as x, y pairs going round from the corner at
// the box's least x and y.
void expect_map_near(const std::array<double, 9>& got, const std::array<double, 9>& want) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "h" << i;
}

// Row by row: the first three entries give x, the next three y, and the last three the divisor w.
constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(WarpSurfaceGrid, RectangleToQuadrilateralMaps) {
  // A box 1e-13 wide counts as having no width and gets no map, although its height is ordinary.
  EXPECT_FALSE(homography_from_rect_to_quad(0, 0, 1e-13, 10, {0, 0, 1, 0, 1, 1, 0, 1}));
  // A quadrilateral whose sides are parallel to each other through one point.
  EXPECT_FALSE(homography_from_rect_to_quad(0, 0, 10, 10, {0, 0, 10, 0, 20, 0, 5, 0}));

  // The box starts away from the origin, so the identity comes out only if its offset is taken off
  // and put back correctly.
  const auto same = homography_from_rect_to_quad(10, 20, 110, 70, {10, 20, 110, 20, 110, 70, 10, 70});
  ASSERT_TRUE(same);
  expect_map_near(*same, kIdentity);

  const auto parallelogram =
      homography_from_rect_to_quad(0, 0, 100, 50, {10, 0, 110, 20, 130, 70, 30, 50});
  ASSERT_TRUE(parallelogram);
  // Opposite corners have equal sums, (10 + 130, 0 + 70) = (110 + 30, 20 + 50), so the map is
  // affine. Its two perspective terms must be exactly 0, not just small.
  EXPECT_EQ((*parallelogram)[6], 0);
  EXPECT_EQ((*parallelogram)[7], 0);

  // A trapezoid: every corner lands where it should and the inverse brings it back.
  const std::array<double, 8> quad = {0, 0, 100, 10, 80, 90, 15, 60};
  const auto map = homography_from_rect_to_quad(-5, 5, 45, 30, quad);
  ASSERT_TRUE(map);
  const auto inverse = invert_homography(*map);
  ASSERT_TRUE(inverse);
  const double corners[4][2] = {{-5, 5}, {45, 5}, {45, 30}, {-5, 30}};
  for (int i = 0; i < 4; ++i) {
    const auto [x, y] = apply_homography(*map, corners[i][0], corners[i][1]);
    EXPECT_NEAR(x, quad[2 * i], 1e-9);
    EXPECT_NEAR(y, quad[2 * i + 1], 1e-9);
    // The inverse gets the mapped point, not the quadrilateral's own corner, so this checks the
    // round trip by itself.
    const auto [bx, by] = apply_homography(*inverse, x, y);
    EXPECT_NEAR(bx, corners[i][0], 1e-9);
    EXPECT_NEAR(by, corners[i][1], 1e-9);
  }
}

TEST(WarpSurfaceGrid, ApplyingAndInvertingMaps) {
  // w is exactly 0 at (1, 0): the division is by 1e-12.
  const std::array<double, 9> horizon = {1, 0, 0, 0, 1, 0, 1, 0, -1};
  const auto [x, y] = apply_homography(horizon, 1, 0);
  // The numerator of x is 1, so x = 1 / 1e-12 and stays finite; the numerator of y is 0, so y
  // stays 0.
  EXPECT_DOUBLE_EQ(x, 1e12);
  EXPECT_EQ(y, 0);
  // A map of all zeros is singular and has no inverse.
  EXPECT_FALSE(invert_homography({}));
  const auto identity = invert_homography(kIdentity);
  ASSERT_TRUE(identity);
  expect_map_near(*identity, kIdentity);
}

TEST(WarpSurfaceGrid, CellCountsFollowTheStepWithinTheirLimits) {
  const WarpMeshGrid mesh = identity_warp_mesh(0, 0, 10, 10, 2, 2);
  // The step is 4, and the expected columns and rows count nodes, one more than the cells. A side
  // of 20 needs 5 cells and is raised to 8; 1000 needs 250 and is cut to 64; with a maximum of 5
  // the floor of 8 still holds; 44 and 36 give 11 and 9 cells, within both limits.
  const struct {
    double width, height;
    int max_cells;
    int columns, rows;
  } cases[] = {
      {20, 20, 64, 9, 9}, {1000, 20, 64, 65, 9}, {1000, 20, 5, 9, 9}, {44, 36, 64, 12, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " max " << c.max_cells);
    const auto grid = build_warp_surface_grid(
        mesh, {0, 0, c.width, 0, c.width, c.height, 0, c.height}, 10, 10, 4, c.max_cells);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns, c.columns);
    EXPECT_EQ(grid->rows, c.rows);
    EXPECT_EQ(grid->x.size(), std::size_t(c.columns) * c.rows);
    EXPECT_EQ(grid->source_y.size(), grid->x.size());
  }
}

TEST(WarpSurfaceGrid, IdentityMeshOverItsOwnBoxSamplesTheBox) {
  const WarpMeshGrid mesh = identity_warp_mesh(10, 20, 74, 52, 2, 2);
  const auto grid = build_warp_surface_grid(mesh, {10, 20, 74, 20, 74, 52, 10, 52}, 300, 150, 4, 64);
  ASSERT_TRUE(grid);
  for (int r = 0; r < grid->rows; ++r) {
    for (int c = 0; c < grid->columns; ++c) {
      // Nodes lie on both edges, so the last column is at u = 1 and the divisor is the number of
      // cells.
      const double u = double(c) / (grid->columns - 1);
      const double v = double(r) / (grid->rows - 1);
      const std::size_t i = std::size_t(r) * grid->columns + c;
      EXPECT_NEAR(grid->x[i], 10 + u * 64, 1e-9);
      EXPECT_NEAR(grid->y[i], 20 + v * 32, 1e-9);
      // The source size of 300 by 150 is unrelated to the 64 by 32 box, so mixing up the two
      // scales would show here.
      EXPECT_DOUBLE_EQ(grid->source_x[i], u * 300);
      EXPECT_DOUBLE_EQ(grid->source_y[i], v * 150);
    }
  }
}

TEST(WarpSurfaceGrid, WindowGridSamplesOnlyTheWindow) {
  // Identity mesh over (0, 0)-(100, 100), window (25, 50)-(75, 100), shifted by (1000, 0).
  const WarpMeshGrid mesh = identity_warp_mesh(0, 0, 100, 100, 2, 2);
  const auto grid = build_warp_surface_grid_over_window(mesh, 0, 0, 100, 100, 25, 50, 75, 100,
                                                        40, 20, {1, 0, 1000, 0, 1, 0}, 5, 64);
  ASSERT_TRUE(grid);
  // The step is measured against the window: 50 / 5 = 10 cells, hence 11 nodes. The full box would
  // give 21.
  EXPECT_EQ(grid->columns, 11);
  EXPECT_EQ(grid->rows, 11);
  EXPECT_NEAR(grid->x.front(), 1025, 1e-9);
  EXPECT_NEAR(grid->y.front(), 50, 1e-9);
  EXPECT_NEAR(grid->x.back(), 1075, 1e-9);
  EXPECT_NEAR(grid->y.back(), 100, 1e-9);
  // The far edge of the source must be hit exactly, with no rounding past 40 or 20.
  EXPECT_EQ(grid->source_x.back(), 40);
  EXPECT_EQ(grid->source_y.back(), 20);

  const std::array<double, 6> shift = {1, 0, 0, 0, 1, 0};
  // The window's left and right are both 25, so it has no width; the next call has a proper window
  // but a step of 0.
  EXPECT_FALSE(build_warp_surface_grid_over_window(mesh, 0, 0, 100, 100, 25, 50, 25, 100, 40, 20,
                                                   shift, 5, 64));
  EXPECT_FALSE(build_warp_surface_grid_over_window(mesh, 0, 0, 100, 100, 25, 50, 75, 100, 40, 20,
                                                   shift, 0, 64));
}

TEST(WarpSurfaceGrid, RefusesBadInputAndIncompleteMeshes) {
  const WarpMeshGrid mesh = identity_warp_mesh(0, 0, 10, 10, 2, 2);
  const std::array<double, 8> quad = {0, 0, 10, 0, 10, 10, 0, 10};
  // Each call spoils a single argument: the source width, then the step, then the mesh.
  EXPECT_FALSE(build_warp_surface_grid(mesh, quad, 0, 10, 4, 64));
  EXPECT_FALSE(build_warp_surface_grid(mesh, quad, 10, 10, -1, 64));
  EXPECT_FALSE(build_warp_surface_grid(WarpMeshGrid{}, quad, 10, 10, 4, 64));
  WarpMeshGrid short_mesh = identity_warp_mesh(0, 0, 10, 10, 4, 4);
  // The mesh still declares 16 points but holds 5. Both lists are cut alike, so comparing their
  // lengths with each other would not reveal it; evaluating it would read past their ends.
  short_mesh.xs.resize(5);
  short_mesh.ys.resize(5);
  EXPECT_FALSE(build_warp_surface_grid(short_mesh, quad, 10, 10, 4, 64));
  EXPECT_FALSE(build_warp_surface_grid_over_window(short_mesh, 0, 0, 10, 10, 0, 0, 10, 10, 10, 10,
                                                   {1, 0, 0, 0, 1, 0}, 4, 64));
}

TEST(WarpSurfaceGrid, BilinearCellInversion) {
  // A skewed cell: corners map to their own (s, t); points inside come back to where the
  // forward map put them.
  const double cell[8] = {0, 0, 10, 2, 12, 11, -1, 9};
  // The s * t term is the cell's departure from a parallelogram, here (3, 0). At s = t = 0.5 the
  // result is the mean of the corners, (5.25, 5.5).
  const auto forward = [&](double s, double t) {
    const double x = cell[0] + s * (cell[2] - cell[0]) + t * (cell[6] - cell[0]) +
                     s * t * (cell[0] - cell[2] + cell[4] - cell[6]);
    const double y = cell[1] + s * (cell[3] - cell[1]) + t * (cell[7] - cell[1]) +
                     s * t * (cell[1] - cell[3] + cell[5] - cell[7]);
    return std::pair{x, y};
  };
  // The four corners are in the list because points on the cell's border must count as inside,
  // despite rounding.
  for (const auto& [s, t] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0},
                            {0.3, 0.7}, {0.5, 0.5}, {0.9, 0.1}}) {
    const auto [x, y] = forward(s, t);
    const auto inverse = invert_bilinear_cell(x, y, cell[0], cell[1], cell[2], cell[3], cell[4],
                                              cell[5], cell[6], cell[7]);
    ASSERT_TRUE(inverse) << s << ", " << t;
    EXPECT_NEAR(inverse->first, s, 1e-9);
    EXPECT_NEAR(inverse->second, t, 1e-9);
  }
  // In a square the s * t term vanishes and the equation to solve is linear, so a solution that
  // divides by the quadratic coefficient would fail here.
  const auto centre = invert_bilinear_cell(5, 5, 0, 0, 10, 0, 10, 10, 0, 10);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->first, 0.5, 1e-12);
  EXPECT_NEAR(centre->second, 0.5, 1e-12);
  // This point lies at s = 1.01 and the next at t = -0.01: just outside is refused, not clamped to
  // the edge.
  EXPECT_FALSE(invert_bilinear_cell(10.1, 5, 0, 0, 10, 0, 10, 10, 0, 10));
  EXPECT_FALSE(invert_bilinear_cell(5, -0.1, 0, 0, 10, 0, 10, 10, 0, 10));
  // With all corners at one point the cell has no area, and no (s, t) can be found.
  EXPECT_FALSE(invert_bilinear_cell(5, 5, 0, 0, 0, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace kestro
