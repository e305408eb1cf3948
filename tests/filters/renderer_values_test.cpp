// Every exported renderer's values against an independent reference: tables of settings that
// reach each path of each renderer, on images with varied and zero alpha.
#include <gtest/gtest.h>

#include <functional>

#include "filters/add_noise.h"
#include "filters/box_blur.h"
#include "filters/emboss.h"
#include "filters/gaussian_blur.h"
#include "filters/high_pass_unsharp.h"
#include "filters/iris_blur.h"
#include "filters/lens_blur.h"
#include "filters/median.h"
#include "filters/mosaic.h"
#include "filters/motion_blur.h"
#include "filters/plastic_wrap.h"
#include "filters/radial_blur.h"
#include "filters/reference_aperture.h"
#include "filters/reference_gaussian.h"
#include "filters/reference_motion.h"
#include "filters/reference_registry.h"
#include "filters/reference_renderers.h"
#include "filters/surface_blur.h"
#include "filters/tilt_shift_blur.h"

namespace kestro {
namespace {

using RendererRun = std::function<FilterRenderResult(const PixelBuffer&, Rect)>;
using RendererExpected = std::function<ref::Image(const ref::Image&)>;

// Pairs one renderer at fixed settings with the reference that must give the same image. Both
// closures start from the same ref::Image: render sees it converted to a PixelBuffer and placed at
// a document position, expected sees it as it is. The closures run only after the loop that built
// them has ended, so they must hold their settings by value, which is why the tests capture with
// [=].
struct RendererCase {
  // Appears in the failure text together with the input's index, so it should carry the settings
  // that tell a case from its neighbours.
  std::string name;
  RendererRun render;
  RendererExpected expected;
};

// Each case on each input, at a document position away from the origin: the result keeps the
// source's size and bounds.
void run_renderer_cases(const std::vector<RendererCase>& cases, const std::vector<ref::Image>& inputs) {
  // Runs the full product of cases and inputs: the 15 Gaussian radii on 5 inputs make 75
  // comparisons. The checks on bounds do not stop the loop, so one run can list several failing
  // settings.
  for (const RendererCase& c : cases) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // The buffer is built anew for each pair, so no case starts from pixels that an earlier one
      // has touched.
      const PixelBuffer source = ref::to_buffer(inputs[i]);
      // Only the origin is shifted; width and height stay those of the image. The reference is
      // never told the origin, so a renderer that let -7 or 12 into its pixel indices would no
      // longer match it.
      const Rect bounds{-7, 12, inputs[i].w, inputs[i].h};
      const FilterRenderResult result = c.render(source, bounds);
      EXPECT_EQ(result.bounds, bounds) << c.name;
      ref::expect_image(result.pixels, c.expected(inputs[i]), c.name + " on input " + std::to_string(i));
    }
  }
}

// Two of the five images are one pixel thick (1 by 7 and 6 by 1). There a radius of 1 already
// reaches past the edge from each pixel, so the edge handling decides the whole result. The larger
// ones have unequal sides, so swapped axes cannot go unnoticed.
std::vector<ref::Image> renderer_inputs() {
  return {ref::noise_image(24, 19, 11), ref::scene_image(29, 17, 1), ref::noise_image(17, 21, 12, 2), ref::noise_image(1, 7, 15),
          ref::noise_image(6, 1, 16)};
}

// The radii 8.0 and 8.000001 stand on either side of the switch from the table to the recursive
// filter, so keep both. std::to_string prints six decimals, just enough for the two names to
// differ.
TEST(RendererValues, GaussianOverEveryKindOfPlan) {
  std::vector<RendererCase> cases;
  // Rows of the tuned table, between rows, the widest row, the recursive filter beyond it.
  for (const double radius : {0.1, 0.15, 0.33, 0.5, 0.51, 0.95, 1.7, 2.5, 4.2, 4.5, 6.3, 8.0, 8.000001, 13.0, 40.0}) {
    // The lambdas copy radius, because they are called in run_renderer_cases, after this loop
    // variable is gone.
    cases.push_back({"gaussian " + std::to_string(radius),
                     [=](const PixelBuffer& s, Rect b) { return render_photoshop_gaussian_blur(s, b, radius, nullptr); },
                     [=](const ref::Image& in) { return ref::gaussian_blurred(in, radius); }});
  }
  run_renderer_cases(cases, renderer_inputs());
}

TEST(RendererValues, HighPassAndUnsharpMask) {
  std::vector<RendererCase> cases;
  // High Pass's own kernels from 8 to 12, the Gaussian's below and the recursive filter above.
  for (const double radius : {0.4, 3.0, 7.9, 8.0, 9.0, 10.0, 10.6, 11.0, 12.0, 12.5, 30.0}) {
    cases.push_back({"high pass " + std::to_string(radius),
                     [=](const PixelBuffer& s, Rect b) { return render_photoshop_high_pass(s, b, radius, nullptr); },
                     [=](const ref::Image& in) { return ref::high_passed(in, radius); }});
  }
  // The cases fill this struct by position, so the order of its fields decides which number is the
  // amount, the radius or the threshold. [=] copies the whole struct into each closure.
  struct Mask {
    double amount, radius;
    int threshold;
  };
  // Radius 2.5 takes the mask's own kernel.
  for (const Mask m : {Mask{150, 2.5, 0}, Mask{60, 2.5, 3}, Mask{500, 1.2, 10}, Mask{1, 0.4, 0}, Mask{250, 9.0, 2},
                       Mask{99.5, 2.0, 17}}) {
    cases.push_back({"unsharp " + std::to_string(m.amount) + " " + std::to_string(m.radius) + " " + std::to_string(m.threshold),
                     [=](const PixelBuffer& s, Rect b) { return render_photoshop_unsharp_mask(s, b, m.amount, m.radius, m.threshold, nullptr); },
                     [=](const ref::Image& in) { return ref::unsharp_masked(in, m.amount, m.radius, m.threshold); }});
  }
  run_renderer_cases(cases, renderer_inputs());
}

TEST(RendererValues, MedianDustAndSurfaceBlur) {
  std::vector<RendererCase> cases;
  // 1.9 goes to both sides unrounded, so renderer and reference must also agree on what a
  // fractional radius means.
  for (const double radius : {1.0, 1.9, 3.0}) {
    cases.push_back({"median " + std::to_string(radius),
                     [=](const PixelBuffer& s, Rect b) { return render_photoshop_median(s, b, radius, nullptr); },
                     [=](const ref::Image& in) { return ref::median_filtered(in, radius); }});
  }
  // The pairs unpack into structured bindings, which a lambda can capture only from C++20 on.
  // Thresholds 0 and 255 are the two ends of the range of an 8-bit difference.
  for (const auto& [radius, threshold] : {std::pair{1, 0}, std::pair{2, 10}, std::pair{4, 100}, std::pair{2, 255}}) {
    cases.push_back({"dust " + std::to_string(radius) + " " + std::to_string(threshold),
                     [=](const PixelBuffer& s, Rect b) { return render_photoshop_dust_and_scratches(s, b, radius, threshold, nullptr); },
                     [=](const ref::Image& in) { return ref::dust_removed(in, radius, threshold); }});
  }
  // Radius 8.4 sums each window directly, 8.5 level by level.
  for (const auto& [radius, threshold] : {std::pair{1.0, 2}, std::pair{1.5, 15}, std::pair{8.4, 40}, std::pair{8.5, 40},
                                          std::pair{12.0, 200}, std::pair{3.0, 255}}) {
    // The radius in the list above must be written as a double even when whole: 1.0, not 1. A
    // braced list in a range-for needs one common element type, here std::pair<double, int>, and a
    // single std::pair{1, 2} would not compile.
    cases.push_back({"surface " + std::to_string(radius) + " " + std::to_string(threshold),
                     [=](const PixelBuffer& s, Rect b) { return render_photoshop_surface_blur(s, b, radius, threshold, nullptr); },
                     [=](const ref::Image& in) { return ref::surface_blurred(in, radius, threshold); }});
  }
  run_renderer_cases(cases, renderer_inputs());
}

TEST(RendererValues, PlasticWrapMosaicBoxAndEmboss) {
  std::vector<RendererCase> cases;
  for (const auto& s : {std::array{9, 7, 5}, std::array{20, 1, 15}, std::array{0, 15, 1}, std::array{13, 4, 8}}) {
    // The source parameter is called src because s already names the settings; a parameter named s
    // would hide them inside the lambda.
    cases.push_back({"plastic wrap " + std::to_string(s[0]) + " " + std::to_string(s[1]) + " " + std::to_string(s[2]),
                     [=](const PixelBuffer& src, Rect b) { return render_plastic_wrap(src, b, s[0], s[1], s[2], nullptr); },
                     [=](const ref::Image& in) { return ref::plastic_wrapped(in, s[0], s[1], s[2]); }});
  }
  // The sizes give whole and partial cells: 24 pixels hold exactly eight cells of 3, but three
  // cells of 7 with 3 pixels left over. 200 is larger than every input.
  for (const int cell : {2, 3, 7, 200}) {
    cases.push_back({"mosaic " + std::to_string(cell),
                     [=](const PixelBuffer& s, Rect b) { return render_mosaic(s, b, cell, nullptr); },
                     [=](const ref::Image& in) { return ref::mosaic_cells(in, cell); }});
  }
  // Radius 12 takes the ring of rows, 13 the sliding sums; 2.9 counts as 2.
  for (const double radius : {1.0, 2.9, 12.0, 13.0, 40.0}) {
    // The reference gets the truncated radius while the renderer gets the original one, so the
    // renderer itself has to drop the fraction. For 2.9 the cast gives 2, and a renderer that
    // rounded to 3 would be compared with the wrong window.
    cases.push_back({"box " + std::to_string(radius),
                     [=](const PixelBuffer& s, Rect b) { return render_box_blur(s, b, radius, nullptr); },
                     [=](const ref::Image& in) { return ref::window_mean(in, static_cast<int>(radius), false); }});
  }
  // The first value, the angle, also comes negative and above 180, so both sides must treat such
  // turns alike. The second reaches 100, more than the longest side of any input.
  for (const auto& e : {std::array{135, 2, 100}, std::array{0, 1, 100}, std::array{-90, 3, 250}, std::array{300, 7, 37},
                        std::array{45, 100, 500}, std::array{200, 2, 1}}) {
    cases.push_back({"emboss " + std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]),
                     [=](const PixelBuffer& s, Rect b) { return render_emboss(s, b, e[0], e[1], e[2], nullptr); },
                     [=](const ref::Image& in) { return ref::embossed_renderer(in, e[0], e[1], e[2]); }});
  }
  run_renderer_cases(cases, renderer_inputs());
}

TEST(RendererValues, RadialBlurAndAddNoise) {
  std::vector<RendererCase> cases;
  // The reference receives cx and cy but no bounds, so the centre counts in the image's own
  // pixels, not in document coordinates. 11.5 is the middle of the columns 0 to 23 of the first
  // input, while -40, 70 lies outside all of them.
  struct Spin {
    int amount, samples;
    double cx, cy;
  };
  for (const Spin s : {Spin{35, 16, 11.5, 8.0}, Spin{100, 4, 3.0, 15.25}, Spin{7, 32, 0.0, 0.0}, Spin{60, 9, -40.0, 70.0}}) {
    cases.push_back({"radial " + std::to_string(s.amount) + " " + std::to_string(s.samples),
                     [=](const PixelBuffer& src, Rect b) { return render_radial_blur(src, b, s.amount, s.samples, s.cx, s.cy, nullptr); },
                     [=](const ref::Image& in) { return ref::spun_renderer(in, s.amount, s.samples, s.cx, s.cy); }});
  }
  // The seed goes to both sides, which is what makes random noise comparable with a reference at
  // all. The five cases cover all four combinations of gaussian and mono.
  struct Noise {
    double amount;
    bool gaussian, mono;
    int seed;
  };
  for (const Noise n : {Noise{0.1, false, false, 1}, Noise{50, false, false, 3}, Noise{400, false, true, 999999999},
                        Noise{25, true, false, 42}, Noise{80, true, true, 0}}) {
    // The two flags print as adjoining digits: amount 25 with gaussian set and mono clear reads
    // "noise 25.000000 10".
    cases.push_back({"noise " + std::to_string(n.amount) + " " + std::to_string(n.gaussian) + std::to_string(n.mono),
                     [=](const PixelBuffer& src, Rect b) { return render_add_noise(src, b, n.amount, n.gaussian, n.mono, n.seed, nullptr); },
                     [=](const ref::Image& in) { return ref::noise_added(in, n.amount, n.gaussian, n.mono, n.seed); }});
  }
  run_renderer_cases(cases, renderer_inputs());
}

TEST(RendererValues, MotionBlurKernels) {
  std::vector<RendererCase> cases;
  struct Motion {
    int angle, distance;
    MotionBlurKernel kernel;
  };
  using K = MotionBlurKernel;
  for (const Motion m : {Motion{0, 7, K::automatic}, Motion{90, 5, K::automatic}, Motion{-90, 4, K::automatic},
                         Motion{180, 3, K::automatic}, Motion{270, 9, K::running_sum}, Motion{15, 6, K::automatic},
                         Motion{-135, 11, K::taps}, Motion{45, 64, K::automatic}, Motion{45, 65, K::automatic},
                         Motion{10, 30, K::running_sum}, Motion{80, 40, K::running_sum}, Motion{-160, 23, K::running_sum},
                         Motion{-60, 300, K::automatic}}) {
    // The remainder keeps the sign of the angle in C++, but a multiple of 90 still gives zero: -90
    // counts as an axis, while -135 leaves -45 and does not.
    const bool axis = m.angle % 90 == 0;
    // Repeats the renderer's choice of method so that each case meets the matching reference. At
    // 45 degrees, automatic with distance 64 stays with taps and 65 goes to running sums. At 270
    // degrees the requested running_sum has no effect, as an axis angle is compared with the taps.
    // A changed limit in the renderer must be changed here too.
    const bool sums = !axis && (m.kernel == K::running_sum || (m.kernel == K::automatic && m.distance > 64));
    cases.push_back({"motion " + std::to_string(m.angle) + " " + std::to_string(m.distance),
                     [=](const PixelBuffer& s, Rect b) { return render_photoshop_motion_blur(s, b, m.angle, m.distance, nullptr, m.kernel); },
                     [=](const ref::Image& in) {
                       // The two methods have separate references, so a case sent to the wrong one
                       // is held to values worked out another way.
                       return sums ? ref::motion_running_sums(in, m.angle, m.distance) : ref::motion_taps(in, m.angle, m.distance);
                     }});
  }
  run_renderer_cases(cases, renderer_inputs());
}

// The aperture blurs work in place on RGB and RGBA buffers.
void run_in_place(const std::string& name, const std::function<void(PixelBuffer&)>& blur, const RendererExpected& expected) {
  for (const ref::Image& in : {ref::noise_image(23, 18, 13), ref::scene_image(26, 21, 1), ref::noise_image(19, 16, 14, 0, 3),
                              ref::noise_image(1, 5, 17), ref::noise_image(6, 1, 18, 0, 3)}) {
    // The blur overwrites its argument, so each input needs its own buffer. The expected image is
    // computed from in, which the blur never receives.
    PixelBuffer buffer = ref::to_buffer(in);
    blur(buffer);
    ref::expect_image(buffer, expected(in), name + " with " + std::to_string(in.c) + " channels");
  }
}

TEST(RendererValues, LensBlurDirectAndReduced) {
  // The two cases of radius 3.4 differ only in rotation, 0 against 90, so a rotation that was
  // ignored would fail one of them.
  struct Lens {
    double radius;
    int blades, curvature, rotation;
  };
  // Up to 6 the kernel runs directly; above, on an image reduced by ceil(radius / 6).
  for (const Lens l : {Lens{0.1, 6, 50, 0}, Lens{2.0, 5, 0, 17}, Lens{3.4, 3, 0, 0}, Lens{3.4, 3, 0, 90}, Lens{6.0, 8, 100, 0},
                       Lens{6.01, 6, 30, -45}, Lens{13.0, 4, 0, 10}, Lens{29.0, 7, 70, 180}, Lens{44.0, 6, 50, 0}}) {
    // The reduction for the radii above 6 works out as 2 for 6.01, 3 for 13, 5 for 29 and 8 for
    // 44, while 6.0 is the last radius that runs directly.
    run_in_place("lens " + std::to_string(l.radius) + " " + std::to_string(l.blades) + " " + std::to_string(l.curvature) +
                     " " + std::to_string(l.rotation),
                 [=](PixelBuffer& b) { apply_lens_blur_filter(b, l.radius, l.blades, l.curvature, l.rotation, nullptr); },
                 [=](const ref::Image& in) { return ref::lens_blurred(in, l.radius, l.blades, l.curvature, l.rotation); });
  }
}

TEST(RendererValues, IrisAndTiltShiftBlur) {
  // The fields stand in the order of the arguments of both calls. The cases include focus at 0 and
  // at 100, and a width of 0.5 against a height of 300 as the most uneven shape.
  struct Iris {
    double blur, cx, cy;
    int angle;
    double width, height, focus;
  };
  for (const Iris i : {Iris{5, 50, 50, 0, 50, 40, 50}, Iris{9, 30, 60, 25, 70, 35, 0}, Iris{3, 80, 20, -70, 40, 90, 100},
                       Iris{14, 45, 55, 180, 0.5, 300, 30}}) {
    run_in_place("iris " + std::to_string(i.blur) + " angle " + std::to_string(i.angle),
                 [=](PixelBuffer& b) { apply_iris_blur_filter(b, i.blur, i.cx, i.cy, i.angle, i.width, i.height, i.focus, nullptr); },
                 [=](const ref::Image& in) { return ref::iris_blurred(in, i.blur, i.cx, i.cy, i.angle, i.width, i.height, i.focus); });
  }
  // A transition of 0 and a half of 0 each have a case, since a width of zero is where a formula
  // that divides by it would break down.
  struct Tilt {
    double blur, cx, cy;
    int angle;
    double half, transition;
  };
  for (const Tilt t : {Tilt{1, 50, 50, 0, 10, 20}, Tilt{0.5, 50, 40, 0, 5, 0}, Tilt{6, 30, 60, 35, 8, 30},
                       Tilt{15, 70, 30, -120, 0, 50}, Tilt{40, 50, 50, 90, 12, 12}}) {
    run_in_place("tilt " + std::to_string(t.blur) + " angle " + std::to_string(t.angle),
                 [=](PixelBuffer& b) { apply_tilt_shift_blur_filter(b, t.blur, t.cx, t.cy, t.angle, t.half, t.transition, nullptr); },
                 [=](const ref::Image& in) { return ref::tilt_shifted(in, t.blur, t.cx, t.cy, t.angle, t.half, t.transition); });
  }
}

}  // namespace
}  // namespace kestro
