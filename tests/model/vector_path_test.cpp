// Tests of vector paths: emptiness, bounds, shape groups, transforms and 8.24 fixed point.
#include "model/vector_path.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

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

}  // namespace
}  // namespace kestro
