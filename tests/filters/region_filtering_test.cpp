// How far the built-in filters read around a pixel, the reach of the Gaussian line plans
// against filtering whole lines, and filtering a part of an image against cutting the part
// out of the filtered whole.
#include "filters/region_filtering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filters/builtin_filter_table.h"
#include "filters/builtin_filters.h"
#include "filters/filter_test_support.h"
#include "filters/gaussian_line_plan.h"

namespace kestro {
namespace {

const FilterRegistry& region_registry() {
  static const FilterRegistry registry = [] {
    FilterRegistry built;
    register_builtin_filters(built);
    return built;
  }();
  return registry;
}

FilterInvocation region_invocation(const std::string& name, const FilterParameterMap& values) {
  FilterInvocation invocation = region_registry().default_invocation("kestro.filters." + name, {0, 0, 0}, {255, 255, 255});
  for (const auto& [key, value] : values) invocation.parameters.insert_or_assign(key, value);
  return invocation;
}

TEST(RegionFiltering, ReachOfEachFilterAsItsKernelsRead) {
  struct Case {
    const char* name;
    FilterParameterMap values;
    std::optional<int> reach;
  };
  const Case cases[] = {
      {"invert", {}, 0},
      {"desaturate", {}, 0},
      {"sepia", {}, 0},
      {"add_noise", {{"amount", 80.0}}, 0},
      {"sharpen", {}, 1},
      {"box_blur", {{"radius", std::int64_t{3}}}, 3},
      {"box_blur", {{"radius", std::int64_t{40}}}, 40},
      // ceil(3 r) taps on either side.
      {"gaussian_blur", {{"radius", 2.0}}, 6},
      {"gaussian_blur", {{"radius", 2.5}}, 8},
      {"gaussian_blur", {{"radius", 8.0}}, 24},
      {"unsharp_mask", {{"radius", 1.0}}, 3},
      // Its own 13 taps within ceil(7.5) = 8.
      {"unsharp_mask", {{"radius", 2.5}}, 8},
      {"high_pass", {{"radius", 3.0}}, 9},
      // Its own kernels between radii 8 and 12: 23 taps a side at 10, 28 at 12.
      {"high_pass", {{"radius", 10.0}}, 23},
      {"high_pass", {{"radius", 12.0}}, 28},
      // Taps -6 .. 6 (and -10 .. 10), plus the bilinear neighbour.
      {"motion_blur", {{"angle", std::int64_t{0}}, {"distance", std::int64_t{12}}}, 7},
      {"motion_blur", {{"angle", std::int64_t{30}}, {"distance", std::int64_t{20}}}, 11},
      {"motion_blur", {{"angle", std::int64_t{90}}, {"distance", std::int64_t{301}}}, 152},
      // Off the axes beyond 64 the running sums lay lines from the image's corner.
      {"motion_blur", {{"angle", std::int64_t{30}}, {"distance", std::int64_t{65}}}, std::nullopt},
      {"emboss", {}, std::nullopt},
      {"median", {}, std::nullopt},
      {"auto_contrast", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filter_region_reach(region_registry(), region_invocation(c.name, c.values)), c.reach);
  }
  FilterInvocation unknown = region_invocation("invert", {});
  unknown.filter_id = "kestro.filters.nothing";
  EXPECT_EQ(filter_region_reach(region_registry(), unknown), std::nullopt);
  FilterInvocation refused = region_invocation("box_blur", {{"radius", std::string("3")}});
  EXPECT_EQ(filter_region_reach(region_registry(), refused), std::nullopt);
}

// The recursive plans: a stretch of a line filtered as part of a piece that reaches the plan's
// reach beyond it on both sides comes out as in the whole line, to the recursion's own
// rounding noise; a piece reaching a third as far does not.
TEST(RegionFiltering, RecursiveGaussianPlansReachFarEnoughAndNoFurther) {
  for (const double radius : {8.5, 10.0, 25.0}) {
    SCOPED_TRACE(radius);
    const GaussianLinePlan plan = make_gaussian_line_plan(radius, int(std::ceil(3 * radius)));
    ASSERT_FALSE(plan.use_kernel);
    const int reach = gaussian_line_plan_reach(plan);
    EXPECT_GT(reach, 20 * radius);
    EXPECT_LT(reach, 50 * radius);
    std::mt19937 random(7);
    std::vector<double> line(std::size_t(3 * reach + 100));
    for (double& v : line) v = double(random() % 256);
    std::vector<double> scratch;
    std::vector<double> whole = line;
    filter_gaussian_line(whole, scratch, plan);
    const auto worst_in_stretch = [&](int piece_reach) {
      const std::size_t first = std::size_t(reach + 50 - piece_reach);
      std::vector<double> piece(line.begin() + std::ptrdiff_t(first),
                                line.begin() + std::ptrdiff_t(first + std::size_t(2 * piece_reach + 100)));
      filter_gaussian_line(piece, scratch, plan);
      double worst = 0;
      for (std::size_t i = 0; i < 100; ++i) {
        worst = std::max(worst, std::fabs(piece[std::size_t(piece_reach) + i] - whole[first + std::size_t(piece_reach) + i]));
      }
      return worst;
    };
    EXPECT_LT(worst_in_stretch(reach), 1e-10);
    EXPECT_GT(worst_in_stretch(reach / 3), 1e-8);
  }
  const GaussianLinePlan kernel = make_gaussian_line_plan(4.0, 12);
  EXPECT_EQ(gaussian_line_plan_reach(kernel), 12);
}

// Every filter that states a reach, at its defaults (read from the table, so a filter given a
// reach is covered at once) and at other values: a part holding a region and the reach around
// it gives, inside the region, the bytes of the filtered whole. The regions lie inside the
// image, on its corner and on one edge.
TEST(RegionFiltering, APartGetsTheBytesOfItsPlaceInTheFilteredWhole) {
  const PixelBuffer whole = test::rgba_image(90, 70, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {std::uint8_t(x * 7 % 256), std::uint8_t(y * 11 % 256), std::uint8_t((x ^ y) * 3 % 256),
            std::uint8_t(x % 9 == 0 ? 0 : 200 + y % 50)};
  });
  std::vector<FilterInvocation> invocations;
  for (const BuiltinFilter& row : builtin_filters()) {
    if (row.reach != nullptr) invocations.push_back(region_invocation(std::string(row.name), {}));
  }
  ASSERT_EQ(invocations.size(), 10u);
  invocations.push_back(region_invocation("add_noise", {{"amount", 120.0}, {"seed", std::int64_t{31}}}));
  invocations.push_back(
      region_invocation("add_noise", {{"distribution", std::string("gaussian")}, {"monochromatic", true}}));
  invocations.push_back(region_invocation("gaussian_blur", {{"radius", 1.5}}));
  invocations.push_back(region_invocation("box_blur", {{"radius", std::int64_t{5}}}));
  invocations.push_back(region_invocation("motion_blur", {{"angle", std::int64_t{-60}}, {"distance", std::int64_t{9}}}));
  for (const FilterInvocation& invocation : invocations) {
    const std::optional<int> reach = filter_region_reach(region_registry(), invocation);
    ASSERT_TRUE(reach.has_value()) << invocation.filter_id;
    PixelBuffer filtered = whole;
    region_registry().apply(invocation, filtered, nullptr);
    for (const Rect region : {Rect{40, 30, 13, 9}, Rect{0, 0, 11, 8}, Rect{70, 25, 20, 5}}) {
      SCOPED_TRACE(testing::Message() << invocation.filter_id << " reach " << *reach << " at " << region.x << ","
                                      << region.y);
      const Rect part_at = intersect_rect({region.x - *reach, region.y - *reach, region.width + 2 * *reach,
                                           region.height + 2 * *reach},
                                          {0, 0, whole.width(), whole.height()});
      PixelBuffer part(part_at.width, part_at.height, PixelFormat::rgba8());
      for (int y = 0; y < part_at.height; ++y) {
        std::copy_n(whole.pixel(part_at.x, part_at.y + y), part_at.width * 4, part.pixel(0, y));
      }
      apply_filter_to_part(region_registry(), invocation, part, part_at.x, part_at.y,
                           {region.x - part_at.x, region.y - part_at.y, region.width, region.height});
      for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
          ASSERT_TRUE(std::equal(part.pixel(x - part_at.x, y - part_at.y), part.pixel(x - part_at.x, y - part_at.y) + 4,
                                 filtered.pixel(x, y)))
              << x << "," << y;
        }
      }
    }
  }
  // Refusals are the registry's.
  PixelBuffer part(40, 30, PixelFormat::rgba8());
  FilterInvocation refused = region_invocation("add_noise", {});
  refused.version = 9;
  EXPECT_THROW(apply_filter_to_part(region_registry(), refused, part, 0, 0, {0, 0, 40, 30}), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
