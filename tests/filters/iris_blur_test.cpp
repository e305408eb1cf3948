// Iris Blur: the sharp ellipse, its transition and its settings.
#include "filters/iris_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "filters/filter_test_support.h"
#include "filters/lens_blur.h"

namespace kestro {
namespace {

// Checks Iris Blur by comparing its output with the untouched image and with a full Lens Blur of
// the same radius. The helper filters a copy, so one source image serves several settings. Centre
// and size are percentages of the image, and focus sets how much of the ellipse stays sharp before
// the transition to the blur begins. The second test covers clamped, turned and refused settings
// and the progress reports.
PixelBuffer iris(const PixelBuffer& image, double blur, double cx, double cy, int angle, double width, double height,
                 double focus) {
  PixelBuffer out = image;
  apply_iris_blur_filter(out, blur, cx, cy, angle, width, height, focus, nullptr);
  return out;
}

TEST(IrisBlur, TheCentreStaysSharpAndFocusHundredHasNoTransition) {
  const PixelBuffer image = test::pattern_image(31, 31, false);
  PixelBuffer blurred = image;
  // The fully blurred reference: outside the ellipse Iris Blur must give exactly these bytes.
  apply_lens_blur_filter(blurred, 8, 8, 100, 0, nullptr);
  const PixelBuffer zero = iris(image, 8, 50, 50, 0, 60, 60, 0);
  EXPECT_EQ(std::memcmp(zero.pixel(15, 15), image.pixel(15, 15), 4), 0);
  // Focus 100: sharp up to the ellipse's edge (semi-axes 9.3 px), blurred from it on.
  const PixelBuffer hard = iris(image, 8, 50, 50, 0, 60, 60, 100);
  for (int y = 0; y < 31; ++y) {
    for (int x = 0; x < 31; ++x) {
      // Distance from the centre in units of the semi-axis, 31 * 0.6 / 2 = 9.3. Pixel (24, 15)
      // gives 0.97 and must be sharp; (25, 15) gives 1.08 and must be blurred. The narrow band
      // around 1 is left out, as rounding could decide pixels such as the one 9 across and 2 down,
      // at 0.991.
      const double r = std::hypot(x - 15, y - 15) / 9.3;
      if (r < 0.99) {
        EXPECT_EQ(std::memcmp(hard.pixel(x, y), image.pixel(x, y), 4), 0) << x << "," << y;
      }
      if (r > 1.01) {
        EXPECT_EQ(std::memcmp(hard.pixel(x, y), blurred.pixel(x, y), 4), 0) << x << "," << y;
      }
    }
  }
  // Focus 0 grades from the centre: a pixel half way out lies between the two.
  const PixelBuffer graded = iris(image, 8, 50, 50, 0, 60, 60, 0);
  EXPECT_NE(std::memcmp(graded.pixel(20, 15), image.pixel(20, 15), 4), 0);
  EXPECT_NE(std::memcmp(graded.pixel(20, 15), blurred.pixel(20, 15), 4), 0);
}

TEST(IrisBlur, SettingsClampTurnAndRefuse) {
  const PixelBuffer image = test::pattern_image(24, 24, false);
  // A width below 1 acts as 1 and one above 200 as 200.
  EXPECT_EQ(test::bytes(iris(image, 6, 40, 55, 0, 0.5, 30, 20)), test::bytes(iris(image, 6, 40, 55, 0, 1, 30, 20)));
  EXPECT_EQ(test::bytes(iris(image, 6, 40, 55, 0, 300, 30, 20)), test::bytes(iris(image, 6, 40, 55, 0, 200, 30, 20)));
  // A quarter turn of a 50 x 100 ellipse is the 100 x 50 one, about the centre of a square.
  EXPECT_EQ(test::bytes(iris(image, 6, 50, 50, 90, 50, 100, 30)), test::bytes(iris(image, 6, 50, 50, 0, 100, 50, 30)));
  for (const double blur : {0.0, -3.0}) {
    test::ProgressRecorder recorder;
    PixelBuffer same = image;
    apply_iris_blur_filter(same, blur, 50, 50, 0, 50, 40, 50, &recorder.progress);
    EXPECT_EQ(test::bytes(same), test::bytes(image));
    // No blur still makes one report, 1 of 1, so a progress display reaches its end.
    EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 1}}));
  }
  PixelBuffer deep(2, 2, PixelFormat::rgb16());
  EXPECT_THROW(apply_iris_blur_filter(deep, 5, 50, 50, 0, 50, 40, 50, nullptr), std::invalid_argument);
  PixelBuffer bad = image;
  try {
    // An infinite centre is refused, not clamped as an oversized width is.
    apply_iris_blur_filter(bad, 5, 50, INFINITY, 0, 50, 40, 50, nullptr);
    // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid Iris Blur settings");
  }
  test::ProgressRecorder recorder;
  PixelBuffer reported = image;
  apply_iris_blur_filter(reported, 9, 50, 50, 0, 50, 40, 50, &recorder.progress);
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{2000, 2000, 1}));
}

}  // namespace
}  // namespace kestro
