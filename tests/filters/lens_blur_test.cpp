// The aperture kernel and Lens Blur.
#include "filters/lens_blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/aperture_kernel.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// Checks the aperture kernel first and then the blur that convolves with it. The helper measures
// how far the kernel extends to the right or, with sign -1, to the left, which tells a symmetric
// shape from a lopsided one. The blur tests cover refused formats and settings, the radii and
// formats that leave the image alone, the difference between images with and without alpha, and
// the progress totals of the direct and the reduced path. Cancelling is tested last.
int reach(const ApertureKernel& kernel, int sign) {
  int most = 0;
  for (const ApertureKernelSample& tap : kernel.samples) most = std::max(most, sign * tap.dx);
  return most;
}

TEST(ApertureKernel, ShapesAndClamps) {
  const ApertureKernel six = build_aperture_kernel(6.0, 6, 50, 0);
  EXPECT_EQ(reach(six, 1), 6);  // the 15 x 15 window's outer ring lies outside the aperture
  EXPECT_EQ(reach(six, -1), 6);
  const auto same = [](const ApertureKernel& a, const ApertureKernel& b) {
    // Comparing the sizes first keeps the loop from indexing past the end of the shorter list.
    if (a.weight_sum != b.weight_sum || a.samples.size() != b.samples.size()) return false;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
      if (a.samples[i].dx != b.samples[i].dx || a.samples[i].dy != b.samples[i].dy ||
          a.samples[i].weight != b.samples[i].weight) {
        return false;
      }
    }
    return true;
  };
  // A circle whatever the blades and rotation; out-of-range values clamped.
  EXPECT_TRUE(same(build_aperture_kernel(4.0, 3, 100, 0), build_aperture_kernel(4.0, 8, 100, 77)));
  // Blades are held to 3..8, and the rotation of 400 is clamped to 180, not wrapped round to 40.
  EXPECT_TRUE(same(build_aperture_kernel(4.0, 2, 0, 400), build_aperture_kernel(4.0, 3, 0, 180)));
  EXPECT_TRUE(same(build_aperture_kernel(4.0, 12, 30, 0), build_aperture_kernel(4.0, 8, 30, 0)));
  // A triangle with a corner to the right reaches further right than left.
  const ApertureKernel triangle = build_aperture_kernel(5.0, 3, 0, 0);
  // The extra 1 demands a clear lead, so a difference of a single pixel from rounding the shape to
  // the grid does not count.
  EXPECT_GT(reach(triangle, 1), reach(triangle, -1) + 1);
  // Too small to cover a subsample: the identity.
  const ApertureKernel tiny = build_aperture_kernel(0.1, 6, 50, 0);
  // An ASSERT, because the next lines read the first sample.
  ASSERT_EQ(tiny.samples.size(), 1u);
  EXPECT_EQ(tiny.samples[0].weight, 1u);
  EXPECT_EQ(tiny.weight_sum, 1u);
}

TEST(LensBlur, GuardsAndTheIdentityRadius) {
  PixelBuffer deep(2, 2, PixelFormat::rgb16());
  EXPECT_THROW(apply_lens_blur_filter(deep, 5, 6, 50, 0, nullptr), std::invalid_argument);
  PixelBuffer rgb(7, 5, PixelFormat::rgb8());
  // 29 is odd, so the 105 bytes are all different modulo 256 and any moved or altered byte shows.
  for (std::size_t i = 0; i < rgb.data().size(); ++i) rgb.data()[i] = static_cast<std::uint8_t>(i * 29);
  try {
    apply_lens_blur_filter(rgb, std::nan(""), 6, 50, 0, nullptr);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid Lens Blur settings");
  }
  for (const double radius : {0.0, -2.0}) {
    PixelBuffer gray(3, 3, PixelFormat::gray8());
    gray.clear(50);
    test::ProgressRecorder recorder;
    // A grey image is left alone even at radius 9 and, like a radius of zero or less, makes the
    // single report 1 of 1. The recorder therefore ends up with two of them.
    apply_lens_blur_filter(gray, 9, 6, 50, 0, &recorder.progress);
    PixelBuffer same = rgb;
    apply_lens_blur_filter(same, radius, 6, 50, 0, &recorder.progress);
    EXPECT_EQ(test::bytes(gray), std::vector<std::uint8_t>(9, 50));
    EXPECT_EQ(test::bytes(same), test::bytes(rgb));
    EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 1}, {1, 1, 1}}));
  }
  PixelBuffer identity = rgb;
  apply_lens_blur_filter(identity, 0.1, 6, 50, 0, nullptr);
  // Radius 0.1 gives the one-tap kernel, which returns RGB bytes unchanged.
  EXPECT_EQ(test::bytes(identity), test::bytes(rgb));
  const PixelBuffer rgba = test::pattern_image(7, 5);
  PixelBuffer kept = rgba;
  apply_lens_blur_filter(kept, 0.1, 6, 50, 0, nullptr);
  for (int i = 0; i < 35; ++i) {
    // With alpha, the identity kernel still clears the colour of fully transparent pixels. Pixel
    // (0, 0) of the pattern is {0, 30, 0, 0} and comes back as four zeros.
    const bool clear = rgba.data()[i * 4 + 3] == 0;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(kept.data()[i * 4 + c], clear && c < 3 ? 0 : rgba.data()[i * 4 + c]);
  }
}

TEST(LensBlur, EdgesPathsAndUniformImages) {
  const PixelBuffer opaque = test::pattern_image(24, 20, false);
  PixelBuffer as_rgba = opaque;
  apply_lens_blur_filter(as_rgba, 4, 6, 50, 0, nullptr);
  EXPECT_LT(as_rgba.pixel(0, 0)[3], 255);     // the transparent padding reaches the border
  // This pixel is at least 9 pixels from each border, so a radius of 4 reaches no padding and it
  // stays opaque.
  EXPECT_EQ(as_rgba.pixel(12, 10)[3], 255);
  PixelBuffer rgb(24, 20, PixelFormat::rgb8());
  // Copies three of each four bytes, giving the same 24 x 20 picture without its alpha.
  for (int i = 0; i < 480; ++i) std::copy_n(opaque.data().data() + i * 4, 3, rgb.data().data() + i * 3);
  PixelBuffer as_rgb = rgb;
  apply_lens_blur_filter(as_rgb, 4, 6, 50, 0, nullptr);
  EXPECT_NE(test::bytes(as_rgb), test::bytes(rgb));
  // A uniform RGB image stays uniform on both paths; radius 6 convolves directly, 6.01 on an
  // image reduced by 2 (three phases of 1000).
  PixelBuffer uniform(30, 25, PixelFormat::rgb8());
  uniform.clear(140);
  for (const double radius : {6.0, 6.01, 40.0}) {
    SCOPED_TRACE(radius);
    PixelBuffer blurred = uniform;
    test::ProgressRecorder recorder;
    apply_lens_blur_filter(blurred, radius, 5, 20, 33, &recorder.progress);
    EXPECT_EQ(test::bytes(blurred), test::bytes(uniform));
    const int total = std::get<1>(recorder.reports.back());
    // The direct path's total depends on the height: 25 + 16 = 41 steps here. The reduced path
    // counts 3000 whatever the size.
    EXPECT_EQ(total, radius == 6.0 ? 25 + 2 * 8 : 3000);
    // The last report must reach the total, or a progress display would stop short.
    EXPECT_EQ(std::get<0>(recorder.reports.back()), total);
  }
  // Cancelled at the first report: the buffer is untouched.
  PixelBuffer cancelled = rgb;
  test::ProgressRecorder stop;
  // At 0 the recorder answers false to the first report, which the filter turns into
  // FilterCancelled.
  stop.cancel_at = 0;
  EXPECT_THROW(apply_lens_blur_filter(cancelled, 12, 6, 50, 0, &stop.progress), FilterCancelled);
  EXPECT_EQ(test::bytes(cancelled), test::bytes(rgb));
}

}  // namespace
}  // namespace kestro
