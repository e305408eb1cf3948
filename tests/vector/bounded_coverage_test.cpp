// Tests of where a feathered path's coverage can show, bounded from its outline alone, against
// the coverage drawn over a window holding all of it and blurred as one plane.
#include "vector/detail/bounded_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "model/mask_feather.h"
#include "vector/path_builders.h"
#include "vector/path_coverage.h"

namespace kestro {
namespace {

// The smallest rectangle of the path's coverage, feathered, whose bytes differ from the value it
// takes away from the path: drawn over `window` (holding the path and the blur's reach around it
// twice), inverted when asked, blurred as one 16-bit plane and rounded back to bytes.
Rect feathered_coverage_extent(const VectorPath& path, bool invert, double feather, Rect window) {
  const CoverageBuffer drawn = rasterize_vector_path(path, VectorRasterOptions{window});
  std::vector<std::uint16_t> plane(std::size_t(window.width) * std::size_t(window.height));
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      int v = 0;
      if (drawn.bounds.contains(window.x + x, window.y + y)) {
        v = *drawn.coverage.pixel(window.x + x - drawn.bounds.x, window.y + y - drawn.bounds.y);
      }
      if (invert) v = 255 - v;
      plane[std::size_t(y) * std::size_t(window.width) + std::size_t(x)] = std::uint16_t(v * 257);
    }
  }
  mask_feather_blur(plane, window.width, window.height, mask_feather_box_radii(feather));
  const int beyond = (plane[0] + 128) / 257;  // the window's corner lies past every shape
  int left = window.width, top = window.height, right = 0, bottom = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      if ((plane[std::size_t(y) * std::size_t(window.width) + std::size_t(x)] + 128) / 257 == beyond) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  return right > left ? Rect{window.x + left, window.y + top, right - left, bottom - top} : Rect{};
}

TEST(BoundedCoverage, AFeatheredPathShowsWithinWhatItsOutlineBounds) {
  PathSubpath curve = test::ellipse(20.4, 30.6, 70.2, 48.9);
  PathSubpath open_wedge = test::polygon({{10, 10}, {90.5, 20.25}, {40, 70}}, false);
  const struct {
    const char* name;
    VectorPath path;
    bool invert;
    double feather;
    bool tight = true;  // every shape of it departs from the value beyond where it covers
  } cases[] = {
      {"a rhombus", test::path_of({test::polygon({{50, 5}, {95.5, 40}, {50, 75.75}, {4.5, 40}})}), false, 6},
      {"an ellipse, inverted", test::path_of({curve}), true, 10},
      {"an open wedge", test::path_of({open_wedge}), false, 3},
      {"a thin steep sliver", test::path_of({test::polygon({{30, 2}, {31.5, 2}, {70, 90}, {68.25, 90}})}), false, 12},
      {"a square with a hole", test::path_of({test::rectangle(10, 10, 80, 70), test::rectangle(30, 30, 60, 50)}), false,
       8},
      {"a first shape that subtracts",
       test::path_of({test::rectangle(20, 20, 60, 50, 0, 2), test::rectangle(40, 10, 90, 30, 1, 1)}), false, 5,
       false},
      {"a speck the feather blurs away", test::path_of({test::rectangle(40, 40, 42, 42)}), false, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<int, 3> radii = mask_feather_box_radii(c.feather);
    const int reach = radii[0] + radii[1] + radii[2];
    const Rect window{-2 * reach - 10, -2 * reach - 10, 120 + 4 * reach, 120 + 4 * reach};
    const Rect truth = feathered_coverage_extent(c.path, c.invert, c.feather, window);
    const Rect bound = render_detail::path_feather_shows(c.path, radii);
    if (truth.empty()) continue;
    EXPECT_EQ(intersect_rect(bound, truth), truth)
        << "bound " << bound.x << "," << bound.y << " " << bound.width << "x" << bound.height << ", truth " << truth.x
        << "," << truth.y << " " << truth.width << "x" << truth.height;
    // Little more: the outline's extents stand for the coverage, within a quarter of the reach
    // (a shape that adds what the first one took away departs nowhere, yet bounds its outline).
    if (!c.tight) continue;
    const int slack = 2 + reach / 4;
    EXPECT_LE(truth.x - bound.x, slack);
    EXPECT_LE(truth.y - bound.y, slack);
    EXPECT_LE(bound.x + bound.width - truth.x - truth.width, slack);
    EXPECT_LE(bound.y + bound.height - truth.y - truth.height, slack);
  }
}

}  // namespace
}  // namespace kestro
