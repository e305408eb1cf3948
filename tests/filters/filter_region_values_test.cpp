// Region rendering of the aperture blurs: on the canvas grown by the filter's margin, the
// positions and sizes given in percent of the region are re-expressed for the canvas, so the
// result equals the blur of the padded region with the re-expressed values, trimmed.
#include <gtest/gtest.h>

#include "filters/filter_region.h"
#include "filters/reference_aperture.h"
#include "filters/reference_registry.h"
#include "filters/reference_stack.h"

namespace kestro {
namespace {

// Compares each render with a reference blur run on a hand-padded canvas. The region is not
// square, so mixing up width and height changes the result.
TEST(FilterRegionValues, PercentagesFollowTheGrownCanvas) {
  const ref::Image region = ref::scene_image(24, 18);
  const Rect bounds{100, 50, 24, 18};
  const int w = 24, h = 18;
  // Turns a percentage of the region into a pixel, adds the margin and expresses it as a
  // percentage of the canvas. For 30 percent of width 24 and a margin of 5, that is 6.9 + 5 =
  // 11.9, and 11.9 * 100 / 33 = 36.06.
  const auto centre = [](double v, int size, int m) { return (v * (size - 1) / 100 + m) * 100 / (size + 2 * m - 1); };
  struct Case {
    const char* name;
    FilterInvocation invocation;
    // The margin is a parameter because it is known only once the loop has asked the registry for
    // it.
    std::function<ref::Image(const ref::Image& canvas, int m)> expected;
  };
  FilterInvocation iris = test::builtin_invocation(
      "iris_blur", {{"blur", 5.0}, {"center_x", 30.0}, {"center_y", 60.0}, {"angle", std::int64_t{20}}, {"iris_width", 60.0},
                    {"iris_height", 30.0}, {"focus", 40.0}});
  FilterInvocation tilt = test::builtin_invocation(
      "tilt_shift_blur", {{"blur", 4.0}, {"center_x", 70.0}, {"center_y", 35.0}, {"angle", std::int64_t{-25}},
                          {"focus_half_width", 12.0}, {"transition_width", 30.0}});
  // Sizes are rescaled by the full side, not by side - 1 as positions are: with a margin of 5, an
  // iris width of 60 becomes 60 * 24 / 34 = 42.35. Blur, angle and focus are passed on unchanged.
  const Case cases[] = {
      {"iris", iris,
       [&](const ref::Image& canvas, int m) {
         return ref::iris_blurred(canvas, 5, centre(30, w, m), centre(60, h, m), 20, 60.0 * w / (w + 2 * m),
                                  30.0 * h / (h + 2 * m), 40);
       }},
      {"tilt-shift", tilt,
       [&](const ref::Image& canvas, int m) {
         // Tilt-shift widths are relative to the shorter side. Both sides grow by the same 2 * m,
         // so the height stays the shorter one on the canvas.
         const double side = std::min(w, h);
         return ref::tilt_shifted(canvas, 4, centre(70, w, m), centre(35, h, m), -25, 12 * side / (side + 2 * m),
                                  30 * side / (side + 2 * m));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int m = test::builtin_registry().output_margin(c.invocation, w, h);
    // With a margin of 0 the conversions would change nothing and the comparison would prove
    // nothing.
    ASSERT_GT(m, 0);
    const FilterRenderResult result = test::builtin_registry().render(c.invocation, ref::to_buffer(region), bounds, true, nullptr);
    const ref::Placed canvas = ref::embedded({region, bounds.x, bounds.y}, bounds.x - m, bounds.y - m, w + 2 * m, h + 2 * m);
    const ref::Placed expected = ref::trimmed({c.expected(canvas.image, m), canvas.x, canvas.y});
    EXPECT_EQ(result.bounds, (Rect{expected.x, expected.y, expected.image.w, expected.image.h}));
    // The pixels are compared only when the sizes agree; a mismatch has already been reported by
    // the check above.
    if (result.bounds.width == expected.image.w && result.bounds.height == expected.image.h) {
      ref::expect_image(result.pixels, expected.image, c.name);
    }
  }
}

}  // namespace
}  // namespace kestro
