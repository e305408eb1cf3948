// Tests of the style warps: the flat meshes at bend 0, the arcs at full bend, the vertical
// forms and the distortions.
#include "vector/style_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestro {
namespace {

void expect_points_near(const WarpMeshGrid& mesh, std::size_t first,
                        std::initializer_list<std::pair<double, double>> points) {
  std::size_t i = first;
  for (const auto& [x, y] : points) {
    EXPECT_NEAR(mesh.xs[i], x, 1e-9) << "point " << i;
    EXPECT_NEAR(mesh.ys[i], y, 1e-9) << "point " << i;
    ++i;
  }
}

TEST(StyleWarp, EveryStyleIsTheIdentityAtBendZero) {
  const struct {
    const char* style;
    int columns;
    int rows;
  } cases[] = {
      {"warpArc", 4, 2},       {"warpArcLower", 4, 2},   {"warpArcUpper", 4, 2},
      {"warpArch", 4, 2},      {"warpBulge", 4, 2},      {"warpShellLower", 4, 4},
      {"warpShellUpper", 4, 4}, {"warpFlag", 4, 2},      {"warpWave", 4, 3},
      {"warpFish", 4, 2},      {"warpRise", 4, 2},       {"warpFisheye", 4, 4},
      {"warpInflate", 3, 3},   {"warpSqueeze", 3, 3},    {"warpTwist", 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_TRUE(can_generate_style_warp_mesh(c.style));
    const auto mesh = generate_style_warp_mesh(c.style, 0, false, 120, 45);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(*mesh, identity_warp_mesh(0, 0, 120, 45, c.columns, c.rows));
  }
  // Arcs need an angle; a vanishing bend falls back to the flat mesh.
  EXPECT_EQ(generate_style_warp_mesh("warpArc", 1e-10, false, 120, 45),
            identity_warp_mesh(0, 0, 120, 45, 4, 2));
}

TEST(StyleWarp, ArcAtFullBendRunsConcentricRowsThroughTheCorners) {
  const double k = 4.0 / 3.0 * 100;  // handle length of a half circle of radius 100
  const auto up = generate_style_warp_mesh("warpArc", 100, false, 200, 100);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->columns, 4);
  EXPECT_EQ(up->rows, 2);
  expect_points_near(*up, 0, {{-100, 100}, {-100, 100 - 2 * k}, {300, 100 - 2 * k}, {300, 100}});
  expect_points_near(*up, 4, {{0, 100}, {0, 100 - k}, {200, 100 - k}, {200, 100}});

  const auto down = generate_style_warp_mesh("warpArc", -100, false, 200, 100);
  ASSERT_TRUE(down);
  expect_points_near(*down, 0, {{0, 0}, {0, k}, {200, k}, {200, 0}});
  expect_points_near(*down, 4, {{-100, 0}, {-100, 2 * k}, {300, 2 * k}, {300, 0}});

  EXPECT_EQ(generate_style_warp_mesh("warpArc", 150, false, 200, 100), up);
  EXPECT_EQ(generate_style_warp_mesh("warpArc", -150, false, 200, 100), down);
}

TEST(StyleWarp, BendsMoveTheNamedPoints) {
  const auto flag = generate_style_warp_mesh("warpFlag", 50, false, 300, 100);
  ASSERT_TRUE(flag);
  for (int row = 0; row < 2; ++row) {
    EXPECT_DOUBLE_EQ(flag->ys[row * 4 + 1], row * 100 - 100);
    EXPECT_DOUBLE_EQ(flag->ys[row * 4 + 2], row * 100 + 100);
  }
  const auto rise = generate_style_warp_mesh("warpRise", -25, false, 300, 100);
  ASSERT_TRUE(rise);
  EXPECT_EQ(rise->ys, (std::vector<double>{-50, -50, 0, 0, 50, 50, 100, 100}));

  const auto inflate = generate_style_warp_mesh("warpInflate", 40, false, 200, 100);
  const auto squeeze = generate_style_warp_mesh("warpSqueeze", 40, false, 200, 100);
  ASSERT_TRUE(inflate && squeeze);
  EXPECT_DOUBLE_EQ(inflate->ys[1], -20);
  EXPECT_DOUBLE_EQ(inflate->xs[3], -40);
  EXPECT_DOUBLE_EQ(squeeze->xs[3], 40);
  EXPECT_DOUBLE_EQ(squeeze->xs[5], 160);

  const auto fisheye = generate_style_warp_mesh("warpFisheye", 50, false, 90, 60);
  ASSERT_TRUE(fisheye);  // every inner point lands on its corner
  EXPECT_EQ(fisheye->xs[5], 0);
  EXPECT_EQ(fisheye->ys[6], 0);
  EXPECT_EQ(fisheye->xs[10], 90);
  EXPECT_EQ(fisheye->ys[10], 60);
}

TEST(StyleWarp, UnknownStylesAndEmptyBoxesHaveNoMesh) {
  for (const char* style : {"warpNone", "warparc", "", "warpCustom"}) {
    SCOPED_TRACE(style);
    EXPECT_FALSE(can_generate_style_warp_mesh(style));
    EXPECT_FALSE(generate_style_warp_mesh(style, 50, false, 100, 100));
  }
  EXPECT_FALSE(generate_style_warp_mesh("warpArc", 50, false, 0, 100));
  EXPECT_FALSE(generate_style_warp_mesh("warpArc", 50, false, 100, -1));
  EXPECT_FALSE(generate_style_warp_mesh("warpArc", 50, false, std::nan(""), 100));
}

TEST(StyleWarp, VerticalWarpsAreReflectedAcrossTheDiagonal) {
  EXPECT_EQ(generate_style_warp_mesh("warpTwist", 30, true, 100, 50),
            generate_style_warp_mesh("warpTwist", 30, false, 100, 50));

  const auto rise = generate_style_warp_mesh("warpRise", 20, true, 100, 50);
  ASSERT_TRUE(rise);
  EXPECT_EQ(rise->columns, 2);
  EXPECT_EQ(rise->rows, 4);
  // The horizontal rise of the 50 x 100 box moves the left half's y by 40; vertically that
  // moves the top half's x.
  EXPECT_EQ(rise->xs, (std::vector<double>{40, 140, 40, 140, 0, 100, 0, 100}));

  // The 200 x 100 arc turned on its side: its rows become the left and right edges, which
  // bow to the left instead of upwards.
  const auto arc = generate_style_warp_mesh("warpArc", 100, true, 100, 200);
  ASSERT_TRUE(arc);
  const struct {
    double u, v, x, y;
  } points[] = {{0, 0, 100, -100}, {0, 1, 100, 300}, {0, 0.5, -100, 100}, {1, 0.5, 0, 100}};
  for (const auto& p : points) {
    const auto [x, y] = evaluate_warp_mesh(*arc, p.u, p.v);
    EXPECT_NEAR(x, p.x, 1e-9);
    EXPECT_NEAR(y, p.y, 1e-9);
  }
}

TEST(StyleWarp, DistortionsScaleRowsThenColumnsAboutTheirCentres) {
  const WarpMeshGrid flat = identity_warp_mesh(0, 0, 100, 60, 4, 2);
  WarpMeshGrid unchanged = flat;
  apply_warp_distortion(unchanged, 0, 0);
  EXPECT_EQ(unchanged, flat);

  const auto expect_near = [](const std::vector<double>& got, std::vector<double> want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
  };
  // Vertical 100: the top row collapses onto its centre, the bottom row doubles its width.
  WarpMeshGrid vertical = flat;
  apply_warp_distortion(vertical, 0, 100);
  expect_near(vertical.xs, {50, 50, 50, 50, -50, 50 - 100.0 / 3, 50 + 100.0 / 3, 150});
  expect_near(vertical.ys, {0, 0, 0, 0, 60, 60, 60, 60});
  WarpMeshGrid clamped = flat;
  apply_warp_distortion(clamped, 0, 250);
  EXPECT_EQ(clamped, vertical);

  // Horizontal 50: columns scale by 0.5, 5/6, 7/6 and 1.5 about their middles.
  WarpMeshGrid horizontal = flat;
  apply_warp_distortion(horizontal, 50, 0);
  expect_near(horizontal.xs, flat.xs);
  expect_near(horizontal.ys, {15, 30 - 25, 30 - 35, -15, 45, 30 + 25, 30 + 35, 75});
}

}  // namespace
}  // namespace kestro
