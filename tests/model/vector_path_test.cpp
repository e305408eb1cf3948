// Tests of vector paths: emptiness, bounds, shape groups, transforms and 8.24 fixed point.
#include "model/vector_path.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <tuple>

namespace kestro {
namespace {

PathAnchor knot(double x, double y) { return {x, y, x, y, x, y, false}; }

PathSubpath subpath(std::int32_t group, std::vector<PathAnchor> anchors = {}) {
  PathSubpath s;
  s.shape_group = group;
  s.anchors = std::move(anchors);
  return s;
}

TEST(VectorPath, EmptinessBoundsAndShapeGroups) {
  VectorPath path;
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(path.bounds());
  EXPECT_EQ(path.next_shape_group(), 0);

  path.subpaths = {subpath(0), subpath(3), subpath(-5)};
  EXPECT_TRUE(path.empty());  // subpaths without knots
  EXPECT_FALSE(path.bounds());
  EXPECT_EQ(path.next_shape_group(), 4);
  path.subpaths = {subpath(-2), subpath(-1)};
  EXPECT_EQ(path.next_shape_group(), 0);
  path.subpaths = {subpath(std::numeric_limits<std::int32_t>::max())};
  EXPECT_EQ(path.next_shape_group(), std::numeric_limits<std::int32_t>::max());

  // The handles count towards the bounds.
  path.subpaths = {subpath(0, {{5, 5, -1, 4, 9, 12, true}})};
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(path.bounds(), (std::array<double, 4>{-1, 4, 9, 12}));
}

TEST(VectorPath, TransformsMoveEveryPoint) {
  VectorPath path;
  path.subpaths = {subpath(0, {{1, 2, 3, 4, 5, 6, true}, knot(0, 0)})};
  VectorPath moved = path;
  translate_vector_path(moved, 10, -1);
  EXPECT_EQ(moved.subpaths[0].anchors[0], (PathAnchor{11, 1, 13, 3, 15, 5, true}));
  transform_vector_path(path, {2, 0, 1, 3, 10, 20});  // x' = 2x + y + 10, y' = 3y + 20
  EXPECT_EQ(path.subpaths[0].anchors[0], (PathAnchor{14, 26, 20, 32, 26, 38, true}));
  EXPECT_EQ(path.subpaths[0].anchors[1], knot(10, 20));
}

TEST(VectorPath, FixedPointConversion) {
  const struct {
    double value;
    int extent;
    std::int32_t fixed;
  } cases[] = {
      {5.0, 10, 8388608},
      {123.0, 0, 0},
      {123.0, -4, 0},
      {1e6, 1, std::numeric_limits<std::int32_t>::max()},
      {-1e6, 1, std::numeric_limits<std::int32_t>::min()},
      {0.5 / 16777216.0, 1, 1},    // half away from zero
      {-0.5 / 16777216.0, 1, -1},
      {std::numeric_limits<double>::quiet_NaN(), 10, 0},
      {std::numeric_limits<double>::infinity(), 10, std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(path_coordinate_to_fixed(c.value, c.extent), c.fixed);
  }
  EXPECT_EQ(path_coordinate_from_fixed(8388608, 10), 5.0);
  EXPECT_EQ(path_coordinate_from_fixed(-16777216, 3), -3.0);
}

// A coordinate reads back as the point on the coarsest grid of whole, half ... 1/256 pixels
// that the fixed value stands for: 116 on an extent of 244 is stored as
// round(116 * 2^24 / 244) = 7976054, whose own value is 116.0000072.
TEST(VectorPath, FixedPointReadsBackOnTheGridItWasWrittenFrom) {
  const struct {
    std::int32_t fixed;
    int extent;
    double value;
  } cases[] = {
      {7976054, 244, 116.0},
      {-7976054, 244, -116.0},
      {2796203, 3, 0.5},      // 0.50000006
      {842299, 244, 12.25},   // 12.2500036
      // Points on the finest grid, 1/256 pixel, and on no coarser one: 12 + 3/256 is stored as
      // round(12.01171875 * 2^24 / 244) = 825915, whose own value is 12.0117223 (the nearest
      // 1/128 points, 12.0078125 and 12.015625, are hundreds of steps away).
      {825915, 244, 12.01171875},
      {-825915, 244, -12.01171875},
      {201523, 1000, 12.01171875},     // 12.0117068
      {13820307, 244, 200.99609375},  // 200.9960954
      // 12 + 1/512 (825243, 12.0019491) lies on no grid the reading takes.
      {825243, 244, 244.0 * (825243 * 0x1p-24)},
      {7976053, 244, 244.0 * (7976053 * 0x1p-24)},  // 115.99998: no grid point within half a step
      {2291969, 244, 244.0 * (2291969 * 0x1p-24)},  // 100 / 3 as stored
      {5, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixed);
    EXPECT_EQ(path_coordinate_from_fixed(c.fixed, c.extent), c.value);
  }
  EXPECT_EQ(path_coordinate_as_stored(116.0, 244), 116.0);
  EXPECT_EQ(path_coordinate_as_stored(100.0 / 3.0, 244), 244.0 * (2291969 * 0x1p-24));
  // Beyond the fixed-point range: at its end, 128 extents out, as the file keeps it.
  EXPECT_EQ(path_coordinate_as_stored(1e12, 244), 128.0 * 244);
  EXPECT_EQ(path_coordinate_as_stored(-1e12, 244), -128.0 * 244);
  EXPECT_EQ(path_coordinate_as_stored(200.0 * 244, 244), 128.0 * 244);
  // Stored points write back as the same fixed values.
  VectorPath path;
  path.subpaths = {subpath(0, {{100.0 / 3.0, 116.0, 0.1, 7.3, 255.99, 243.5, false}})};
  const PathAnchor before = path.subpaths[0].anchors[0];
  store_path_coordinates(path, 256, 244);
  const PathAnchor& stored = path.subpaths[0].anchors[0];
  EXPECT_EQ(stored.y, 116.0);
  EXPECT_EQ(stored.out_y, 243.5);
  for (const auto& [was, now, extent] :
       {std::tuple{before.x, stored.x, 256}, std::tuple{before.in_x, stored.in_x, 256},
        std::tuple{before.in_y, stored.in_y, 244}, std::tuple{before.out_x, stored.out_x, 256}}) {
    EXPECT_EQ(path_coordinate_to_fixed(now, extent), path_coordinate_to_fixed(was, extent));
    EXPECT_EQ(path_coordinate_as_stored(now, extent), now);
  }
}

}  // namespace
}  // namespace kestro
