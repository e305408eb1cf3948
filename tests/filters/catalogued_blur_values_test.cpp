// The catalogued blurs and sharpeners through the registry, every value against an
// independent reference, each parameter changed alone from its default.
#include <gtest/gtest.h>

#include <functional>

#include "filters/reference_aperture.h"
#include "filters/reference_gaussian.h"
#include "filters/reference_motion.h"
#include "filters/reference_registry.h"
#include "filters/reference_renderers.h"
#include "filters/reference_spatial.h"

namespace kestro {
namespace {

using I = std::int64_t;

// The set of images shared by all four tests. It is returned by value, so each test works on
// freshly made images and cannot affect another. Adding an image here adds work to every case of
// every table below.
std::vector<ref::Image> blur_inputs() {
  return {ref::noise_image(21, 16, 3), ref::scene_image(19, 23, 1), ref::noise_image(11, 9, 4, 0, 3), ref::noise_image(1, 6, 5),
          ref::noise_image(7, 1, 6, 0, 3)};
}

// Each case names a filter, the parameters to override and a function that computes the expected
// image. An empty override list runs the filter on its catalogue defaults, so the reference must
// be given those same numbers: radius 1 for the box, 2.0 for the gaussian, and amount 35, 16
// samples and a 50/50 centre for the radial blur. Changing a default in the catalogue means
// changing the literals here too.
TEST(CataloguedBlurValues, BoxGaussianAndRadialBlur) {
  using namespace ref;
  // The radial amount is a share of a full turn: 35 times 3.6 is 126 degrees, and kPi / 180 turns
  // that into radians. The centre is a percentage, which centre_of converts using the width or
  // height of the image at hand, so it has to be worked out inside the lambda. The gaussian case
  // with I{3} must match a reference of 3.0, because that radius accepts integers as well as
  // doubles.
  const std::vector<ref::CataloguedCase> cases = {
      {"box_blur", {}, [](const Image& in) { return window_mean(in, 1, false); }},
      {"box_blur", {{"radius", I{4}}}, [](const Image& in) { return window_mean(in, 4, false); }},
      {"box_blur", {{"radius", I{12}}}, [](const Image& in) { return window_mean(in, 12, false); }},
      {"box_blur", {{"radius", I{13}}}, [](const Image& in) { return window_mean(in, 13, false); }},
      {"gaussian_blur", {}, ref::staged_rgba([](const Image& in) { return gaussian_blurred(in, 2.0); })},
      {"gaussian_blur", {{"radius", 0.65}}, ref::staged_rgba([](const Image& in) { return gaussian_blurred(in, 0.65); })},
      {"gaussian_blur", {{"radius", 4.2}}, ref::staged_rgba([](const Image& in) { return gaussian_blurred(in, 4.2); })},
      {"gaussian_blur", {{"radius", 11.5}}, ref::staged_rgba([](const Image& in) { return gaussian_blurred(in, 11.5); })},
      {"gaussian_blur", {{"radius", I{3}}}, ref::staged_rgba([](const Image& in) { return gaussian_blurred(in, 3.0); })},
      {"radial_blur", {}, [](const Image& in) { return spun(in, 35 * 3.6 * kPi / 180, 16, centre_of(50, in.w), centre_of(50, in.h)); }},
      {"radial_blur", {{"amount", I{80}}}, [](const Image& in) { return spun(in, 80 * 3.6 * kPi / 180, 16, centre_of(50, in.w), centre_of(50, in.h)); }},
      {"radial_blur", {{"samples", I{5}}}, [](const Image& in) { return spun(in, 35 * 3.6 * kPi / 180, 5, centre_of(50, in.w), centre_of(50, in.h)); }},
      {"radial_blur", {{"center_x", 12.5}}, [](const Image& in) { return spun(in, 35 * 3.6 * kPi / 180, 16, centre_of(12.5, in.w), centre_of(50, in.h)); }},
      {"radial_blur", {{"center_y", 77.0}}, [](const Image& in) { return spun(in, 35 * 3.6 * kPi / 180, 16, centre_of(50, in.w), centre_of(77, in.h)); }},
  };
  // Hands over the whole table together with the inputs, so a new case needs only a new row and no
  // further code.
  ref::expect_catalogued_cases(cases, blur_inputs());
}

// The reference changes with the distance: cases up to 64 are compared with motion_taps and cases
// from 65 up with motion_running_sums. The distances 64 and 65 stand on either side of that
// change, so keep both when editing the table. The angles include opposite directions, such as 33
// and -147, which lie 180 degrees apart, and 225, which goes beyond a half turn. The distance is a
// whole number here, because a double would not be read as a distance.
TEST(CataloguedBlurValues, MotionBlurEveryKernelAndDirection) {
  using namespace ref;
  // Distance 12 at 0 and 90 degrees takes the axis box, 33 degrees the taps, 70 the running
  // sums; negative and reflex angles turn the same way.
  const std::vector<ref::CataloguedCase> cases = {
      {"motion_blur", {}, ref::staged_rgba([](const Image& in) { return motion_taps(in, 0, 12); })},
      {"motion_blur", {{"angle", I{90}}}, ref::staged_rgba([](const Image& in) { return motion_taps(in, 90, 12); })},
      {"motion_blur", {{"angle", I{-90}}}, ref::staged_rgba([](const Image& in) { return motion_taps(in, -90, 12); })},
      {"motion_blur", {{"angle", I{33}}}, ref::staged_rgba([](const Image& in) { return motion_taps(in, 33, 12); })},
      {"motion_blur", {{"angle", I{-147}}}, ref::staged_rgba([](const Image& in) { return motion_taps(in, -147, 12); })},
      {"motion_blur", {{"distance", I{5}}}, ref::staged_rgba([](const Image& in) { return motion_taps(in, 0, 5); })},
      {"motion_blur", {{"angle", I{57}}, {"distance", I{64}}}, ref::staged_rgba([](const Image& in) { return motion_taps(in, 57, 64); })},
      {"motion_blur", {{"angle", I{20}}, {"distance", I{65}}}, ref::staged_rgba([](const Image& in) { return motion_running_sums(in, 20, 65); })},
      {"motion_blur", {{"angle", I{-110}}, {"distance", I{90}}}, ref::staged_rgba([](const Image& in) { return motion_running_sums(in, -110, 90); })},
      {"motion_blur", {{"angle", I{225}}, {"distance", I{71}}}, ref::staged_rgba([](const Image& in) { return motion_running_sums(in, 225, 71); })},
  };
  // Uses the same images as the other blurs, although several distances, such as 64 and 90, are
  // long compared with them, so the handling of samples beyond the edges matters in these cases.
  ref::expect_catalogued_cases(cases, blur_inputs());
}

// Covers filters that compare a pixel with its surroundings. Most rows change one parameter and
// repeat the defaults for the rest, so a failure points at the parameter that was changed.
TEST(CataloguedBlurValues, SharpenersAndNoiseReducers) {
  using namespace ref;
  // The reference arguments follow the catalogue order: amount, radius, threshold for
  // unsharp_masked, and radius, threshold for dust_removed and surface_blurred. The row with
  // amount 420 therefore expects 420, 2.0, 8. Literal types follow the parameter's kind:
  // dust_and_scratches takes I{3} as its radius, while median takes 2.75. A threshold of 0 is
  // tested for unsharp_mask and is already the default for dust_and_scratches.
  const std::vector<ref::CataloguedCase> cases = {
      {"unsharp_mask", {}, ref::staged_rgba([](const Image& in) { return unsharp_masked(in, 150, 2.0, 8); })},
      {"unsharp_mask", {{"amount", I{420}}}, ref::staged_rgba([](const Image& in) { return unsharp_masked(in, 420, 2.0, 8); })},
      {"unsharp_mask", {{"radius", 2.5}}, ref::staged_rgba([](const Image& in) { return unsharp_masked(in, 150, 2.5, 8); })},
      {"unsharp_mask", {{"radius", 9.25}}, ref::staged_rgba([](const Image& in) { return unsharp_masked(in, 150, 9.25, 8); })},
      {"unsharp_mask", {{"threshold", I{0}}}, ref::staged_rgba([](const Image& in) { return unsharp_masked(in, 150, 2.0, 0); })},
      {"unsharp_mask", {{"threshold", I{30}}}, ref::staged_rgba([](const Image& in) { return unsharp_masked(in, 150, 2.0, 30); })},
      {"high_pass", {}, ref::staged_rgba([](const Image& in) { return high_passed(in, 10.0); })},
      {"high_pass", {{"radius", 1.3}}, ref::staged_rgba([](const Image& in) { return high_passed(in, 1.3); })},
      {"high_pass", {{"radius", 8.0}}, ref::staged_rgba([](const Image& in) { return high_passed(in, 8.0); })},
      {"high_pass", {{"radius", 10.5}}, ref::staged_rgba([](const Image& in) { return high_passed(in, 10.5); })},
      {"high_pass", {{"radius", 14.0}}, ref::staged_rgba([](const Image& in) { return high_passed(in, 14.0); })},
      {"median", {}, ref::staged_rgba([](const Image& in) { return median_filtered(in, 1.0); })},
      {"median", {{"radius", 2.75}}, ref::staged_rgba([](const Image& in) { return median_filtered(in, 2.75); })},
      {"dust_and_scratches", {}, ref::staged_rgba([](const Image& in) { return dust_removed(in, 1, 0); })},
      {"dust_and_scratches", {{"radius", I{3}}}, ref::staged_rgba([](const Image& in) { return dust_removed(in, 3, 0); })},
      {"dust_and_scratches", {{"threshold", I{40}}}, ref::staged_rgba([](const Image& in) { return dust_removed(in, 1, 40); })},
      {"surface_blur", {}, ref::staged_rgba([](const Image& in) { return surface_blurred(in, 5.0, 15); })},
      {"surface_blur", {{"radius", 2.5}}, ref::staged_rgba([](const Image& in) { return surface_blurred(in, 2.5, 15); })},
      {"surface_blur", {{"radius", 9.4}}, ref::staged_rgba([](const Image& in) { return surface_blurred(in, 9.4, 15); })},
      {"surface_blur", {{"threshold", I{60}}}, ref::staged_rgba([](const Image& in) { return surface_blurred(in, 5.0, 60); })},
  };
  // Every reference in this table is wrapped in staged_rgba, unlike the box, radial and aperture
  // references; a new row here should follow its neighbours.
  ref::expect_catalogued_cases(cases, blur_inputs());
}

// Compares the lens, iris and tilt-shift blurs with their references. These take the centre
// directly as a percentage, so 30.0 is passed on as 30, whereas the radial cases convert it to a
// position first.
TEST(CataloguedBlurValues, ApertureBlurs) {
  using namespace ref;
  // Defaults in argument order are 15, 6, 50, 0 for the lens, 15, 50, 50, 0, 50, 40, 50 for the
  // iris and 15, 50, 50, 0, 10, 20 for the tilt-shift. A lens radius of 300 must give the same
  // image as 100, the catalogue maximum. Some lens rows set the radius to 5 and the curvature to 0
  // so that other parameters can be compared on that base: two of them differ only in rotation, 40
  // against 0.
  const std::vector<ref::CataloguedCase> cases = {
      {"lens_blur", {}, [](const Image& in) { return lens_blurred(in, 15, 6, 50, 0); }},
      {"lens_blur", {{"radius", 4.5}}, [](const Image& in) { return lens_blurred(in, 4.5, 6, 50, 0); }},
      {"lens_blur", {{"radius", 300.0}}, [](const Image& in) { return lens_blurred(in, 100, 6, 50, 0); }},
      {"lens_blur", {{"radius", 5.0}, {"blades", I{3}}, {"blade_curvature", I{0}}}, [](const Image& in) { return lens_blurred(in, 5, 3, 0, 0); }},
      {"lens_blur", {{"radius", 5.0}, {"blade_curvature", I{0}}, {"rotation", I{40}}},
       [](const Image& in) { return lens_blurred(in, 5, 6, 0, 40); }},
      {"lens_blur", {{"radius", 5.0}, {"blade_curvature", I{0}}}, [](const Image& in) { return lens_blurred(in, 5, 6, 0, 0); }},
      {"lens_blur", {{"blades", I{3}}}, [](const Image& in) { return lens_blurred(in, 15, 3, 50, 0); }},
      {"lens_blur", {{"blade_curvature", I{90}}}, [](const Image& in) { return lens_blurred(in, 15, 6, 90, 0); }},
      {"lens_blur", {{"rotation", I{-100}}}, [](const Image& in) { return lens_blurred(in, 15, 6, 50, -100); }},
      {"iris_blur", {}, [](const Image& in) { return iris_blurred(in, 15, 50, 50, 0, 50, 40, 50); }},
      {"iris_blur", {{"blur", 4.0}}, [](const Image& in) { return iris_blurred(in, 4, 50, 50, 0, 50, 40, 50); }},
      {"iris_blur", {{"center_x", 30.0}}, [](const Image& in) { return iris_blurred(in, 15, 30, 50, 0, 50, 40, 50); }},
      {"iris_blur", {{"center_y", 65.0}}, [](const Image& in) { return iris_blurred(in, 15, 50, 65, 0, 50, 40, 50); }},
      {"iris_blur", {{"angle", I{35}}}, [](const Image& in) { return iris_blurred(in, 15, 50, 50, 35, 50, 40, 50); }},
      {"iris_blur", {{"iris_width", 90.0}}, [](const Image& in) { return iris_blurred(in, 15, 50, 50, 0, 90, 40, 50); }},
      {"iris_blur", {{"iris_height", 75.0}}, [](const Image& in) { return iris_blurred(in, 15, 50, 50, 0, 50, 75, 50); }},
      {"iris_blur", {{"focus", 10.0}}, [](const Image& in) { return iris_blurred(in, 15, 50, 50, 0, 50, 40, 10); }},
      {"tilt_shift_blur", {}, [](const Image& in) { return tilt_shifted(in, 15, 50, 50, 0, 10, 20); }},
      {"tilt_shift_blur", {{"blur", 3.0}}, [](const Image& in) { return tilt_shifted(in, 3, 50, 50, 0, 10, 20); }},
      // A horizontal band (angle 0) does not depend on the centre's x: it moves with a turn.
      {"tilt_shift_blur", {{"center_x", 20.0}, {"angle", I{60}}}, [](const Image& in) { return tilt_shifted(in, 15, 20, 50, 60, 10, 20); }},
      {"tilt_shift_blur", {{"center_y", 25.0}}, [](const Image& in) { return tilt_shifted(in, 15, 50, 25, 0, 10, 20); }},
      {"tilt_shift_blur", {{"angle", I{-30}}}, [](const Image& in) { return tilt_shifted(in, 15, 50, 50, -30, 10, 20); }},
      {"tilt_shift_blur", {{"focus_half_width", 3.0}}, [](const Image& in) { return tilt_shifted(in, 15, 50, 50, 0, 3, 20); }},
      {"tilt_shift_blur", {{"transition_width", 55.0}}, [](const Image& in) { return tilt_shifted(in, 15, 50, 50, 0, 10, 55); }},
  };
  // As in the other tests, the images are made anew for this call, so the order in which the tests
  // run has no influence on the result.
  ref::expect_catalogued_cases(cases, blur_inputs());
}

}  // namespace
}  // namespace kestro
