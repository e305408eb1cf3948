// Fill coverage: the worked squares, shape-group operations, flattening, window clipping
// and an exact-area reference over random polygons and cubic paths.
#include "vector/path_coverage.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <string>

#include "vector/detail/raster_edges.h"
#include "vector/exact_area_reference.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

using test::path_of;
using test::polygon;
using test::rectangle;

CoverageBuffer fill(const VectorPath& path, Rect clip) {
  return rasterize_vector_path(path, VectorRasterOptions{clip});
}

int coverage_at(const CoverageBuffer& c, int x, int y) {
  if (c.coverage.empty() || !c.bounds.contains(x, y)) return 0;
  return *c.coverage.pixel(x - c.bounds.x, y - c.bounds.y);
}

const Rect kWindow{0, 0, 64, 64};

TEST(PathCoverage, WorkedSquares) {
  const CoverageBuffer whole = fill(path_of({rectangle(10, 10, 20, 20)}), kWindow);
  EXPECT_EQ(whole.bounds, (Rect{10, 10, 10, 10}));
  for (int y = 10; y < 20; ++y) {
    for (int x = 10; x < 20; ++x) ASSERT_EQ(coverage_at(whole, x, y), 255) << x << "," << y;
  }

  const CoverageBuffer half = fill(path_of({rectangle(10.5, 10.5, 20.5, 20.5)}), kWindow);
  EXPECT_EQ(half.bounds, (Rect{10, 10, 11, 11}));
  EXPECT_EQ(coverage_at(half, 10, 10), 64);
  EXPECT_EQ(coverage_at(half, 20, 20), 64);
  EXPECT_EQ(coverage_at(half, 15, 10), 128);
  EXPECT_EQ(coverage_at(half, 10, 15), 128);
  EXPECT_EQ(coverage_at(half, 20, 15), 128);
  EXPECT_EQ(coverage_at(half, 15, 15), 255);
}

TEST(PathCoverage, EmptyWindowAndEmptyPath) {
  EXPECT_TRUE(fill(path_of({rectangle(10, 10, 20, 20)}), Rect{5, 5, 0, 8}).coverage.empty());
  const CoverageBuffer everything = fill(path_of({PathSubpath{}}), Rect{3, 4, 5, 6});
  EXPECT_EQ(everything.bounds, (Rect{3, 4, 5, 6}));
  for (const std::uint8_t b : kestro::test::stored_bytes(everything.coverage)) ASSERT_EQ(b, 255);
}

// Which pixels each combination of two overlapping squares, A = [10, 30) and B = [20, 40),
// covers, probed in A only, in both and in B only; and the same answers from the point test
// of the fill, a first group that subtracts included.
TEST(PathCoverage, ShapeGroupOperations) {
  struct Case {
    std::string name;
    VectorPath path;
    int a_only, both, b_only;
  };
  const auto two = [](std::int32_t group_b, std::uint8_t op_a, std::uint8_t op_b, bool reversed) {
    PathSubpath b = rectangle(20, 20, 40, 40, group_b, op_b);
    if (reversed) std::reverse(b.anchors.begin(), b.anchors.end());
    return path_of({rectangle(10, 10, 30, 30, 0, op_a), b});
  };
  const Case cases[] = {
      {"one group cancels where they overlap", two(0, 1, 1, false), 255, 0, 255},
      {"one group cancels whatever the directions", two(0, 1, 1, true), 255, 0, 255},
      {"combine gives the union", two(1, 1, 1, false), 255, 255, 255},
      {"exclude gives the exclusive union", two(1, 1, 0, false), 255, 0, 255},
      {"subtract cuts the second out", two(1, 1, 2, false), 255, 0, 0},
      {"intersect keeps the overlap", two(1, 1, 3, false), 0, 255, 0},
      {"a first group excluding acts as combine", two(1, 0, 1, false), 255, 255, 255},
      {"a first group intersecting acts as combine", two(1, 3, 1, false), 255, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CoverageBuffer result = fill(c.path, kWindow);
    EXPECT_EQ(coverage_at(result, 15, 15), c.a_only);
    EXPECT_EQ(coverage_at(result, 25, 25), c.both);
    EXPECT_EQ(coverage_at(result, 35, 35), c.b_only);
    // The point test of the fill agrees with its coverage.
    const render_detail::PathFillTest test(c.path);
    EXPECT_EQ(test.contains({15.5, 15.5}), c.a_only == 255);
    EXPECT_EQ(test.contains({25.5, 25.5}), c.both == 255);
    EXPECT_EQ(test.contains({35.5, 35.5}), c.b_only == 255);
  }
  const render_detail::PathFillTest subtracting(path_of({rectangle(10, 10, 20, 20, 0, 2)}));
  EXPECT_TRUE(subtracting.contains({5, 5}));
  EXPECT_FALSE(subtracting.contains({15, 15}));
}

// A sawtooth of 6,000 edges each spanning the whole height: far more band entries than the
// point test keeps, so it works with fewer, fuller bands; its answers stay exact.
TEST(PathCoverage, PointTestOfAPathWithManyTallEdges) {
  constexpr int kTeeth = 6000;
  constexpr double kStep = 0.125, kHeight = 100.0;  // on the 1/256 grid the polyline keeps
  std::vector<std::array<double, 2>> points;
  for (int i = 0; i <= kTeeth; ++i) points.push_back({i * kStep, i % 2 == 0 ? 0.0 : kHeight});
  points.push_back({kTeeth * kStep, kHeight + 10});
  points.push_back({0.0, kHeight + 10});
  PathSubpath saw;
  for (const auto& [x, y] : points) saw.anchors.push_back(test::corner(x, y));
  const render_detail::PathFillTest test(path_of({saw}));
  // Inside: below the teeth and above the bottom edge.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> across(0.0, kTeeth * kStep), down(-5.0, kHeight + 15.0);
  int checked = 0;
  for (int n = 0; n < 4000; ++n) {
    const double x = across(random), y = down(random);
    const int i = std::min(kTeeth - 1, static_cast<int>(x / kStep));
    const double t = (x - i * kStep) / kStep;
    const double tooth = i % 2 == 0 ? t * kHeight : (1.0 - t) * kHeight;
    if (std::fabs(y - tooth) < 1e-3 || std::fabs(y - kHeight - 10) < 1e-3) continue;
    ASSERT_EQ(test.contains({x, y}), y > tooth && y < kHeight + 10) << x << ", " << y;
    ++checked;
  }
  EXPECT_GT(checked, 3900);
}

TEST(PathCoverage, SubtractingFirstGroupCutsShapeOutOfWindow) {
  const CoverageBuffer result = fill(path_of({rectangle(10, 10, 20, 20, 0, 2)}), kWindow);
  EXPECT_EQ(result.bounds, kWindow);
  EXPECT_EQ(coverage_at(result, 0, 0), 255);
  EXPECT_EQ(coverage_at(result, 15, 15), 0);
  EXPECT_EQ(coverage_at(result, 63, 63), 255);
}

TEST(PathCoverage, IntersectingOutsideWindowClearsEverything) {
  const VectorPath path =
      path_of({rectangle(10, 10, 20, 20), rectangle(100, 100, 120, 120, 1, 3)});
  const CoverageBuffer result = fill(path, kWindow);
  EXPECT_TRUE(result.coverage.empty());
  EXPECT_EQ(result.bounds, Rect{});
}

TEST(PathCoverage, OpenSubpathIsFilledAsClosedAndSingleKnotDrawsNothing) {
  const CoverageBuffer open = fill(path_of({polygon({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, false)}), kWindow);
  EXPECT_EQ(open.bounds, (Rect{10, 10, 10, 10}));
  EXPECT_EQ(coverage_at(open, 12, 18), 255);
  EXPECT_TRUE(fill(path_of({polygon({{10, 10}})}), kWindow).coverage.empty());
}

TEST(PathCoverage, EdgesLeftOfWindowStillCoverTheirRight) {
  // A square straddling the window's left side; another beyond its right side.
  const CoverageBuffer result =
      fill(path_of({rectangle(-30, 10, 5, 20), rectangle(70, 30, 90, 40, 1)}), kWindow);
  EXPECT_EQ(result.bounds, (Rect{0, 10, 5, 10}));
  EXPECT_EQ(coverage_at(result, 0, 15), 255);
  EXPECT_EQ(coverage_at(result, 4, 15), 255);
}

// Cubics bent by up to 8/256 pixel are drawn as one edge; more bending splits them by
// halving, at most 256 pieces.
TEST(PathCoverage, CubicFlattening) {
  struct Case {
    double bend;  // largest second difference, pixels
    std::size_t points;
  };
  const Case cases[] = {{8.0 / 256, 2}, {10.0 / 256, 3}, {12.0 / 256, 5}, {5000.0, 257}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bend);
    PathSubpath subpath;
    subpath.closed = false;
    // P0 = (0, 0), P1 = (1, b), P2 = (2, 0), P3 = (3, 0): second differences (0, -2b) and
    // (0, b); half of b on the first one gives the measure b.
    subpath.anchors = {{0, 0, 0, 0, 1, c.bend / 2, false}, {3, 0, 2, 0, 3, 0, false}};
    EXPECT_EQ(flatten_subpath_polyline(subpath).size(), c.points);
  }
}

TEST(PathCoverage, SubpathsWithCoordinatesThatAreNotFiniteDrawNothing) {
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    const VectorPath path = path_of({rectangle(10, 10, 20, 20), polygon({{30, 30}, {bad, 30}, {40, 40}})});
    const CoverageBuffer result = fill(path, kWindow);
    EXPECT_EQ(result.bounds, (Rect{10, 10, 10, 10}));
    EXPECT_TRUE(flatten_subpath_polyline(path.subpaths[1]).empty());
  }
}

// ---------------------------------------------------------------------------------------
// Against the exact-area reference
// ---------------------------------------------------------------------------------------

struct Tally {
  double worst = 0.0;
  double worst_sum = 0.0;
};

// Per pixel within `tolerance`/255 of the exact coverage rounded to a byte, and the summed
// coverage within 0.5 % of the exact area.
void check(const CoverageBuffer& raster, const std::vector<test::Loop>& loops, Rect window,
           test::Rule rule, double tolerance, Tally& tally, const std::string& what) {
  const test::CoverageComparison c =
      test::compare_coverage(raster, test::exact_coverage(loops, window, rule).folded, window);
  tally.worst = std::max(tally.worst, c.max_difference);
  EXPECT_LE(c.max_difference, tolerance) << what;
  if (c.exact_sum > 4.0) {
    const double relative = std::fabs(c.raster_sum - c.exact_sum) / c.exact_sum;
    tally.worst_sum = std::max(tally.worst_sum, relative);
    EXPECT_LE(relative, 0.005) << what;
  }
}

TEST(PathCoverage, RandomPolygonsMatchExactArea) {
  std::mt19937 random(20);
  std::uniform_real_distribution<double> coordinate(-4.0, 52.0);
  std::uniform_int_distribution<int> corners(3, 12);
  const Rect window{0, 0, 48, 48};
  Tally even_odd, non_zero;
  for (int n = 0; n < 200; ++n) {
    VectorPath path;
    std::vector<test::Loop> loops;
    const int subpaths = 1 + n % 3;
    for (int s = 0; s < subpaths; ++s) {
      PathSubpath subpath;
      test::Loop loop;
      for (int k = corners(random); k > 0; --k) {
        const double x = coordinate(random), y = coordinate(random);
        subpath.anchors.push_back(test::corner(x, y));
        loop.push_back({x, y});
      }
      path.subpaths.push_back(subpath);
      loops.push_back(loop);
    }
    const std::string what = "polygon " + std::to_string(n);
    check(fill(path, window), loops, window, test::Rule::even_odd, 2.0, even_odd, what);

    // The non-zero rule, through the accumulator the stroke uses.
    render_detail::EdgeList edges(window.width, window.height, render_detail::kMaxRasterEdges);
    for (const PathSubpath& subpath : path.subpaths) {
      render_detail::append_fill_edges(subpath, {0, 0}, 8, edges);
    }
    CoverageBuffer raster = render_detail::blank_coverage(window);
    render_detail::rasterize_edges(edges.edges(), window.width, window.height,
                                   render_detail::WindingRule::non_zero,
                                   raster.coverage.mutable_bytes().data(), std::size_t(window.width));
    check(raster, loops, window, test::Rule::non_zero, 2.0, non_zero, what + " non-zero");
  }
  std::cout << "random polygons: even-odd worst " << even_odd.worst << "/255, sum "
            << even_odd.worst_sum * 100 << "%; non-zero worst " << non_zero.worst << "/255, sum "
            << non_zero.worst_sum * 100 << "%\n";
}

// Against the true curves the flattening adds its own allowance: curve pieces end with
// second differences below 3/256 pixel, up to 2.25/256 pixel from their chords, which is
// 3/255 on a pixel the curve crosses diagonally. Against the polygons the curves flatten
// into, the accumulator alone is held to 2/255.
TEST(PathCoverage, RandomCubicPathsMatchExactArea) {
  std::mt19937 random(2020);
  std::uniform_real_distribution<double> coordinate(2.0, 62.0);
  std::uniform_real_distribution<double> handle(-14.0, 14.0);
  std::uniform_int_distribution<int> knots(2, 6);
  const Rect window{0, 0, 64, 64};
  Tally curves, polygons;
  for (int n = 0; n < 150; ++n) {
    VectorPath path;
    std::vector<test::Loop> flattened;
    for (int s = 0; s < 1 + n % 2; ++s) {
      PathSubpath subpath;
      subpath.closed = n % 5 != 0;
      for (int k = knots(random); k > 0; --k) {
        const double x = coordinate(random), y = coordinate(random);
        const double hx = handle(random), hy = handle(random);
        subpath.anchors.push_back({x, y, x - hx, y - hy, x + hx, y + hy, true});
      }
      path.subpaths.push_back(subpath);
      test::Loop loop;
      for (const auto& p : flatten_subpath_polyline(subpath)) loop.push_back(p);
      flattened.push_back(loop);
    }
    const CoverageBuffer raster = fill(path, window);
    const std::string what = "cubic path " + std::to_string(n);
    check(raster, test::path_loops(path, 512), window, test::Rule::even_odd, 3.0, curves, what);
    check(raster, flattened, window, test::Rule::even_odd, 2.0, polygons, what + " flattened");
  }
  std::cout << "random cubic paths: worst " << curves.worst << "/255 (flattened "
            << polygons.worst << "/255), sum " << curves.worst_sum * 100 << "%\n";
}

}  // namespace
}  // namespace kestro
