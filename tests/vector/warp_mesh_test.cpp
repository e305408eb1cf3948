// Tests of warp meshes: identity nets, evaluation, degree elevation and size checks.
#include "vector/warp_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "vector/detail/warp_mesh_rows.h"

namespace kestro {
namespace {

// A 3 x 2 net that is not flat, so elevation has something to keep.
WarpMeshGrid bent_mesh() {
  WarpMeshGrid mesh;
  mesh.columns = 3;
  mesh.rows = 2;
  // Points go row by row: the first three values belong to the first row, the last three to the
  // second.
  mesh.xs = {0, 40, 100, -10, 60, 90};
  mesh.ys = {0, -30, 5, 80, 120, 70};
  return mesh;
}

TEST(WarpMesh, IdentityMeshClampsItsSizeAndSpacesPointsEvenly) {
  // One column is raised to 2 and nine rows are cut to 4; four rows over a height of 90 lie 30
  // apart.
  const WarpMeshGrid mesh = identity_warp_mesh(0, 0, 300, 90, 1, 9);
  EXPECT_EQ(mesh.columns, 2);
  EXPECT_EQ(mesh.rows, 4);
  EXPECT_EQ(mesh.xs, (std::vector<double>{0, 300, 0, 300, 0, 300, 0, 300}));
  EXPECT_EQ(mesh.ys, (std::vector<double>{0, 0, 30, 30, 60, 60, 90, 90}));
}

TEST(WarpMesh, IdentityMeshesOfEverySizeEvaluateToTheBox) {
  for (int columns = 2; columns <= 4; ++columns) {
    for (int rows = 2; rows <= 4; ++rows) {
      SCOPED_TRACE(testing::Message() << columns << " x " << rows);
      const WarpMeshGrid mesh = identity_warp_mesh(10, -5, 70, 35, columns, rows);
      // Parameters outside 0 to 1 must extrapolate and not clamp: u = 1.5 gives x = 10 + 90 = 100,
      // beyond the right edge at 70.
      for (const double u : {0.0, 0.25, 0.6, 1.0, 1.5}) {
        for (const double v : {0.0, 0.5, 0.9, 1.0, -0.5}) {
          const auto [x, y] = evaluate_warp_mesh(mesh, u, v);
          EXPECT_NEAR(x, 10 + u * 60, 1e-12);
          EXPECT_NEAR(y, -5 + v * 40, 1e-12);
        }
      }
    }
  }
}

TEST(WarpMesh, CubicMeshEvaluatesToItsCornersExactly) {
  WarpMeshGrid mesh = elevate_warp_mesh_to_cubic(bent_mesh());
  mesh.xs[0] = 0.1;
  // A value this small is lost as soon as it is added to a neighbour of ordinary size, so the
  // exact comparison below holds only if the other points add nothing at a corner.
  mesh.xs[3] = 1e-300;
  mesh.ys[12] = -7.3;
  mesh.ys[15] = 123.456;
  const struct {
    double u, v;
    // Positions in the 4 by 4 net: the last row starts at 3 * 4 = 12.
    std::size_t index;
  } corners[] = {{0, 0, 0}, {1, 0, 3}, {0, 1, 12}, {1, 1, 15}};
  for (const auto& c : corners) {
    const auto [x, y] = evaluate_warp_mesh(mesh, c.u, c.v);
    EXPECT_EQ(x, mesh.xs[c.index]);
    EXPECT_EQ(y, mesh.ys[c.index]);
  }
}

// Equivalent meshes (a net and its elevation to cubic) describe one surface.
TEST(WarpMesh, ElevationKeepsTheSurface) {
  WarpMeshGrid two = identity_warp_mesh(0, 0, 90, 60, 2, 2);
  // Moving single corners makes the surface truly bilinear; a plain box would pass even if the
  // cross term were lost.
  two.xs[3] += 25;
  two.ys[1] -= 12;
  WarpMeshGrid two_by_four = identity_warp_mesh(0, 0, 90, 60, 2, 4);
  // With two columns, index 5 is the second point of the third row, an inner row of the cubic
  // direction.
  two_by_four.xs[5] += 17;
  for (const WarpMeshGrid& mesh : {two, bent_mesh(), two_by_four}) {
    SCOPED_TRACE(testing::Message() << mesh.columns << " x " << mesh.rows);
    const WarpMeshGrid cubic = elevate_warp_mesh_to_cubic(mesh);
    ASSERT_EQ(cubic.columns, 4);
    ASSERT_EQ(cubic.rows, 4);
    ASSERT_EQ(cubic.xs.size(), 16u);
    for (int i = 0; i <= 10; ++i) {
      for (int k = 0; k <= 10; ++k) {
        // Both nets are sampled at the same (u, v), so elevation must keep the parametrization and
        // not just the outline.
        const auto [x0, y0] = evaluate_warp_mesh(mesh, i / 10.0, k / 10.0);
        const auto [x1, y1] = evaluate_warp_mesh(cubic, i / 10.0, k / 10.0);
        EXPECT_NEAR(x1, x0, 1e-9);
        EXPECT_NEAR(y1, y0, 1e-9);
      }
    }
  }
  // Elevating a straight edge puts its new points at thirds, here x = 0, 30, 60, 90, which is the
  // 4 by 4 identity net.
  const WarpMeshGrid flat = elevate_warp_mesh_to_cubic(identity_warp_mesh(0, 0, 90, 60, 2, 2));
  const WarpMeshGrid thirds = identity_warp_mesh(0, 0, 90, 60, 4, 4);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_NEAR(flat.xs[i], thirds.xs[i], 1e-12);
    EXPECT_NEAR(flat.ys[i], thirds.ys[i], 1e-12);
  }
  const WarpMeshGrid cubic = elevate_warp_mesh_to_cubic(bent_mesh());
  // A net that is already cubic must come back unchanged to the last bit, so elevating twice is
  // harmless.
  EXPECT_EQ(elevate_warp_mesh_to_cubic(cubic), cubic);
}

TEST(WarpMesh, MeshesOfTheWrongSizeAreNeitherEvaluatedNorElevated) {
  WarpMeshGrid short_lists = bent_mesh();
  short_lists.ys.pop_back();
  WarpMeshGrid too_many_columns = identity_warp_mesh(0, 0, 10, 10, 4, 2);
  // Set by hand because identity_warp_mesh would limit the count to 4. The lists are resized to 5
  // * 2 = 10, so only the limit on columns can reject this mesh.
  too_many_columns.columns = 5;
  too_many_columns.xs.resize(10, 1.0);
  too_many_columns.ys.resize(10, 1.0);
  WarpMeshGrid undeclared = bent_mesh();
  undeclared.rows = 3;
  WarpMeshGrid negative = bent_mesh();
  // The product of the two counts is 6, the true length of the lists, so a check of the product
  // alone would accept this mesh.
  negative.columns = -3;
  negative.rows = -2;
  for (const WarpMeshGrid& mesh : {short_lists, too_many_columns, undeclared, negative,
                                   WarpMeshGrid{}}) {
    EXPECT_FALSE(warp_mesh_is_complete(mesh));
    // An incomplete mesh evaluates to (0, 0), which could also be a real point; only
    // warp_mesh_is_complete tells the two apart.
    EXPECT_EQ(evaluate_warp_mesh(mesh, 0.5, 0.5), (std::pair{0.0, 0.0}));
    EXPECT_EQ(elevate_warp_mesh_to_cubic(mesh), mesh);
  }
  EXPECT_TRUE(warp_mesh_is_complete(bent_mesh()));
}

TEST(WarpMesh, MirrorAndTransposeRearrangeThePoints) {
  const WarpMeshGrid mesh = bent_mesh();
  // The rows swap places and each y becomes 100 - y: the last row's 80, 120, 70 comes first as 20,
  // -20, 30.
  const WarpMeshGrid mirrored = mirror_mesh_vertically(mesh, 100);
  EXPECT_EQ(mirrored.xs, (std::vector<double>{-10, 60, 90, 0, 40, 100}));
  EXPECT_EQ(mirrored.ys, (std::vector<double>{20, -20, 30, 100, 130, 95}));
  EXPECT_EQ(mirror_mesh_vertically(mirrored, 100), mesh);

  // Points trade row for column, but their x and y values are not exchanged.
  const WarpMeshGrid transposed = transpose_mesh(mesh);
  EXPECT_EQ(transposed.columns, 2);
  EXPECT_EQ(transposed.rows, 3);
  EXPECT_EQ(transposed.xs, (std::vector<double>{0, -10, 40, 60, 100, 90}));
  EXPECT_EQ(transpose_mesh(transposed), mesh);
}

TEST(WarpMesh, ArcRowBowsByTheHandleLength) {
  WarpMeshGrid up;
  append_arc_row(up, 0, 100, 50, std::numbers::pi / 2, true);
  // A half circle of radius 50 over the chord from 0 to 100 has upright handles 4/3 of the radius
  // long. The curve's middle lies at 3/4 of that, 50 above the chord, so it touches y = 0.
  const double handle_y = 50 - 4.0 / 3.0 * 50;
  const double xs[] = {0, 0, 100, 100};
  const double ys[] = {50, handle_y, handle_y, 50};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(up.xs[i], xs[i], 1e-12);
    EXPECT_NEAR(up.ys[i], ys[i], 1e-12);
  }
  WarpMeshGrid down;
  append_arc_row(down, 0, 100, 50, std::numbers::pi / 2, false);
  EXPECT_NEAR(down.ys[1], 50 + 4.0 / 3.0 * 50, 1e-12);
}

}  // namespace
}  // namespace kestro
