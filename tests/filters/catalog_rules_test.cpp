// The margin and support rules of the catalogue against their table of cases.
#include "filters/catalog_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kestro {
namespace {

using Parameters = std::vector<std::pair<std::string, FilterParameterValue>>;

// Sets only the parameters listed, so a key left out is truly absent and the rule has to fall back
// to its default. If a key is listed twice, the later value replaces the earlier one.
FilterInvocation invocation(const Parameters& parameters) {
  FilterInvocation result;
  for (const auto& [key, value] : parameters) result.parameters[key] = value;
  return result;
}

// Brings every rule to one signature, so margins and supports can share a table. Only the radial
// cases pass an image size; the others are given 0 by 0 and must still return their result.
TEST(CatalogRules, MarginAndSupportTable) {
  using Rule = std::function<int(const FilterInvocation&, int, int)>;
  // Adapts a support rule, which takes no size and returns an optional. An empty result becomes
  // -1, which no case expects, so it always fails.
  const auto support = [](std::optional<int> (*rule)(const FilterInvocation&)) -> Rule {
    return [rule](const FilterInvocation& i, int, int) { return rule(i).value_or(-1); };
  };
  // The radius is held to 1 through 2000. A double counts as missing and gives 1.
  const Rule box = box_blur_output_margin;
  // Three times the radius, rounded up: 2.5 gives 7.5 and so 8. At the upper limit of 1000 the
  // result is 3000.
  const Rule gaussian = gaussian_blur_output_margin;
  // Rounds to the nearest integer within 1 to 100: 5.5 gives 6 and 4.49 gives 4.
  const Rule surface = surface_blur_output_margin;
  // With true the rule reads "radius" and stops growing at the lens limit, so 100.5 and 500 both
  // give 119.
  const Rule lens = ApertureBlurOutputMargin{true};
  // With false it reads "blur", ignores "radius" and goes on to larger values: 500 gives 588.
  const Rule iris = ApertureBlurOutputMargin{false};
  // Rounds up within 0 to 500: 15.2 gives 16 and -3 gives 0.
  const Rule tilt = tilt_shift_blur_output_margin;
  // The margin equals the distance, held to 1 through 2000; the support is one more, so 40 gives
  // 40 and 41.
  const Rule motion = motion_blur_output_margin;
  // Depends on the image size as well as the centre and amount, and the cases cover its cap of
  // 256. An empty image or a negative amount gives 0.
  const Rule radial = radial_blur_output_margin;
  // A radius that is not finite must be treated as missing, which gives the default 2.0 and a
  // margin of 6.
  const double inf = std::numeric_limits<double>::infinity();
  // 8589934592, too large for a 32-bit int. The expected margin is 1, as for a missing radius, and
  // not the cap of 2000 that 3000 reaches.
  const std::int64_t big = std::int64_t{1} << 33;
  struct Case {
    const char* name;
    Rule rule;
    Parameters parameters;
    int width, height, expected;
  };
  const Case cases[] = {
      {"box 5", box, {{"radius", std::int64_t{5}}}, 0, 0, 5},
      {"box 0", box, {{"radius", std::int64_t{0}}}, 0, 0, 1},
      {"box -7", box, {{"radius", std::int64_t{-7}}}, 0, 0, 1},
      {"box 3000", box, {{"radius", std::int64_t{3000}}}, 0, 0, 2000},
      {"box missing", box, {}, 0, 0, 1},
      {"box double", box, {{"radius", 5.0}}, 0, 0, 1},
      {"box beyond 32 bits", box, {{"radius", big}}, 0, 0, 1},
      {"box support", support(box_blur_support), {{"radius", std::int64_t{5}}}, 0, 0, 5},
      {"gaussian 2.5", gaussian, {{"radius", 2.5}}, 0, 0, 8},
      {"gaussian integer 3", gaussian, {{"radius", std::int64_t{3}}}, 0, 0, 9},
      {"gaussian 0.05", gaussian, {{"radius", 0.05}}, 0, 0, 1},
      {"gaussian 2000", gaussian, {{"radius", 2000.0}}, 0, 0, 3000},
      {"gaussian missing", gaussian, {}, 0, 0, 6},
      {"gaussian infinite", gaussian, {{"radius", inf}}, 0, 0, 6},
      {"gaussian support", support(gaussian_blur_support), {{"radius", 2.5}}, 0, 0, 8},
      {"unsharp support missing", support(unsharp_mask_support), {}, 0, 0, 6},
      {"high pass support missing", support(high_pass_support), {}, 0, 0, 30},
      {"surface 5.0", surface, {{"radius", 5.0}}, 0, 0, 5},
      {"surface 5.5", surface, {{"radius", 5.5}}, 0, 0, 6},
      {"surface 4.49", surface, {{"radius", 4.49}}, 0, 0, 4},
      {"surface 0.5", surface, {{"radius", 0.5}}, 0, 0, 1},
      {"surface 150", surface, {{"radius", 150.0}}, 0, 0, 100},
      {"surface missing", surface, {}, 0, 0, 5},
      {"lens 15", lens, {{"radius", 15.0}}, 0, 0, 21},
      {"lens 10", lens, {{"radius", 10.0}}, 0, 0, 14},
      {"lens 7", lens, {{"radius", 7.0}}, 0, 0, 10},
      {"lens 6", lens, {{"radius", 6.0}}, 0, 0, 8},
      {"lens 6.5", lens, {{"radius", 6.5}}, 0, 0, 10},
      {"lens 1", lens, {{"radius", 1.0}}, 0, 0, 3},
      {"lens 0", lens, {{"radius", 0.0}}, 0, 0, 0},
      {"lens -2", lens, {{"radius", -2.0}}, 0, 0, 0},
      {"lens 100.5", lens, {{"radius", 100.5}}, 0, 0, 119},
      {"lens 500", lens, {{"radius", 500.0}}, 0, 0, 119},
      {"lens missing", lens, {}, 0, 0, 21},
      {"iris 500", iris, {{"blur", 500.0}}, 0, 0, 588},
      {"iris 100.5", iris, {{"blur", 100.5}}, 0, 0, 119},
      {"iris ignores radius", iris, {{"blur", 15.0}, {"radius", 90.0}}, 0, 0, 21},
      {"tilt 15.2", tilt, {{"blur", 15.2}}, 0, 0, 16},
      {"tilt -3", tilt, {{"blur", -3.0}}, 0, 0, 0},
      {"tilt 900", tilt, {{"blur", 900.0}}, 0, 0, 500},
      {"tilt missing", tilt, {}, 0, 0, 15},
      {"motion 40", motion, {{"distance", std::int64_t{40}}}, 0, 0, 40},
      {"motion 0", motion, {{"distance", std::int64_t{0}}}, 0, 0, 1},
      {"motion 5000", motion, {{"distance", std::int64_t{5000}}}, 0, 0, 2000},
      {"motion double", motion, {{"distance", 4.0}}, 0, 0, 12},
      {"motion support 40", support(motion_blur_support), {{"distance", std::int64_t{40}}}, 0, 0, 41},
      {"motion support missing", support(motion_blur_support), {}, 0, 0, 13},
      {"single pixel", support(single_pixel_support), {{"radius", 9.0}}, 0, 0, 1},
      {"radial defaults 100x50", radial, {}, 100, 50, 11},
      {"radial integer centre", radial, {{"center_x", std::int64_t{50}}, {"center_y", std::int64_t{50}}}, 100, 100, 8},
      {"radial amount 100 centred", radial, {{"amount", std::int64_t{100}}}, 400, 300, 100},
      {"radial amount 500 capped", radial, {{"amount", std::int64_t{500}}}, 5000, 5000, 256},
      {"radial centre 30/40", radial, {{"center_x", 30.0}, {"center_y", 40.0}}, 200, 100, 104},
      {"radial corner, 2 samples", radial,
       {{"center_x", 0.0}, {"center_y", 0.0}, {"amount", std::int64_t{100}}, {"samples", std::int64_t{2}}}, 64, 64, 65},
      {"radial off-centre empty", radial, {{"center_x", 10.0}}, 0, 10, 0},
      {"radial negative amount", radial, {{"center_x", 10.0}, {"amount", std::int64_t{-5}}}, 10, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own invocation, and EXPECT lets the remaining cases run after a
    // failure.
    EXPECT_EQ(c.rule(invocation(c.parameters), c.width, c.height), c.expected);
  }
}

// Only the false rule can return 588; the true rule stays at 119 for large radii. A copied
// std::function that lost the flag would therefore fail here.
TEST(CatalogRules, ApertureRuleKeepsItsLensFlagInCopies) {
  const std::function<int(const FilterInvocation&, int, int)> iris = ApertureBlurOutputMargin{false};
  const auto copy = iris;
  EXPECT_EQ(copy(invocation({{"blur", 500.0}}), 0, 0), 588);
}

}  // namespace
}  // namespace kestro
