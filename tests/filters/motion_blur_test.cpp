// The motion blur renderer: the same bytes for any number of workers, the tap kernel against a
// brute-force sampler, the kernel choice, borders, and the refusal of too many lines.
#include "filters/motion_blur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/filter_test_support.h"
#include "filters/motion_blur_kernels.h"

namespace kestro {
namespace {

// Calls the renderer with bounds at the origin and no progress, so that the tests vary only the
// line, the kernel and the number of workers.
FilterRenderResult blur(const PixelBuffer& image, int angle, int distance, MotionBlurKernel kernel, int workers) {
  return render_motion_blur({image, Rect::from_size(image.width(), image.height())}, angle, distance, nullptr,
                            kernel, workers);
}

// Every tap sampled bilinearly at its clamped 16.16 position, straight from the definition.
PixelBuffer brute_force_taps(const PixelBuffer& image, int angle, int distance) {
  // The tap range and steps come from the same motion_blur_line the renderer's header offers, so
  // this reference checks the sampling and averaging along the line, not the line's own geometry.
  const MotionBlurLine line = motion_blur_line(angle, distance);
  const std::int64_t w = image.width();
  const std::int64_t h = image.height();
  PixelBuffer out(image.width(), image.height(), PixelFormat::rgba8());
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      // The first three sums collect colour times alpha times area, and the fourth collects alpha
      // times area. Keeping them as integers until the final division means rounding happens once
      // per channel.
      unsigned __int128 s[4] = {0, 0, 0, 0};
      for (std::int64_t t = line.first_tap; t <= line.last_tap; ++t) {
        // The position is clamped before it is split into pixel and fraction. That repeats the
        // border and keeps it non-negative, where / and % would otherwise round toward zero and
        // give negative fractions.
        const std::int64_t sx = std::clamp<std::int64_t>(x * 65536 + t * line.step_x, 0, (w - 1) * 65536);
        const std::int64_t sy = std::clamp<std::int64_t>(y * 65536 + t * line.step_y, 0, (h - 1) * 65536);
        const std::int64_t fx = sx % 65536, fy = sy % 65536;
        // The four area weights of a tap add up to 2^32. With fx = 16384 and fy = 0 the left pixel
        // gets three quarters and the right one a quarter. On the last column or row the fraction
        // is 0, so the min only prevents a read outside the image.
        const std::int64_t corners[4][3] = {{sx / 65536, sy / 65536, (65536 - fx) * (65536 - fy)},
                                            {std::min(sx / 65536 + 1, w - 1), sy / 65536, fx * (65536 - fy)},
                                            {sx / 65536, std::min(sy / 65536 + 1, h - 1), (65536 - fx) * fy},
                                            {std::min(sx / 65536 + 1, w - 1), std::min(sy / 65536 + 1, h - 1), fx * fy}};
        for (const auto& c : corners) {
          const std::uint8_t* p = image.pixel(static_cast<int>(c[0]), static_cast<int>(c[1]));
          // Weighting by alpha keeps the hidden colour of transparent pixels out of the mean.
          const unsigned __int128 aw = static_cast<unsigned __int128>(p[3]) * static_cast<std::uint64_t>(c[2]);
          for (int k = 0; k < 3; ++k) s[k] += p[k] * aw;
          s[3] += aw;
        }
      }
      // The full area weight of distance + 1 taps, each 2^32. Dividing the alpha sum by it gives
      // the mean alpha over the whole line.
      const unsigned __int128 n = static_cast<unsigned __int128>(distance + 1) << 32;
      std::uint8_t* o = out.pixel(static_cast<int>(x), static_cast<int>(y));
      for (int k = 0; k < 3; ++k) {
        // Colour is divided by the alpha sum, not by n, so transparent taps do not darken it. Half
        // the divisor is added to round to nearest, and a zero sum gives black instead of a
        // division by zero.
        o[k] = s[3] == 0 ? 0 : static_cast<std::uint8_t>(std::min<unsigned __int128>(255, (s[k] + s[3] / 2) / s[3]));
      }
      o[3] = static_cast<std::uint8_t>(std::min<unsigned __int128>(255, (s[3] + n / 2) / n));
    }
  }
  return out;
}

// Splitting the work among threads must not change a single byte, so sums and rounding may not
// depend on where the job is cut.
TEST(MotionBlur, SameBytesForOneAndEightWorkers) {
  // At 1300 x 1300 every case's job is large enough for workers (the axis boxes through their
  // long distance).
  const PixelBuffer image = test::pattern_image(1300, 1300);
  struct Case {
    int angle;
    int distance;
  };
  for (const Case c : {Case{0, 2000}, Case{90, 2000}, Case{-37, 10}, Case{30, 4}, Case{45, 65}, Case{200, 150},
                       Case{-100, 301}}) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " distance " << c.distance);
    const auto one = blur(image, c.angle, c.distance, MotionBlurKernel::automatic, 1);
    const auto eight = blur(image, c.angle, c.distance, MotionBlurKernel::automatic, 8);
    // The comparison sits inside ASSERT_TRUE so that a failure does not print two vectors of 6.76
    // million bytes. It also ends the test at the first differing case.
    ASSERT_TRUE(test::bytes(one.pixels) == test::bytes(eight.pixels));
  }
}

// The image is only 37 x 23, so the longer lines leave it on both sides and the clamped border
// taps are checked along with the interpolated ones.
TEST(MotionBlur, TapKernelEqualsBruteForceSampling) {
  const PixelBuffer image = test::pattern_image(37, 23);
  struct Case {
    int angle;
    int distance;
  };
  for (const Case c : {Case{0, 1}, Case{17, 4}, Case{45, 7}, Case{90, 3}, Case{135, 10}, Case{-60, 25}, Case{260, 64},
                       Case{333, 2000}}) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " distance " << c.distance);
    EXPECT_TRUE(test::bytes(blur(image, c.angle, c.distance, MotionBlurKernel::taps, 1).pixels) ==
                test::bytes(brute_force_taps(image, c.angle, c.distance)));
  }
}

TEST(MotionBlur, AxisAndRunningSumsAgreeWithTheTaps) {
  const PixelBuffer image = test::pattern_image(64, 48, false);
  // On the axes the taps fall on whole pixels: the box is exact.
  for (const int angle : {0, 90, 180, -90, 360, -360}) {
    SCOPED_TRACE(angle);
    // Distance 7 averages 8 taps. With whole-pixel steps the bilinear fractions are zero, so a box
    // sum over the same pixels has to give equal bytes, not merely close ones.
    EXPECT_TRUE(test::bytes(blur(image, angle, 7, MotionBlurKernel::automatic, 1).pixels) ==
                test::bytes(blur(image, angle, 7, MotionBlurKernel::taps, 1).pixels));
  }
  // The running sums integrate a continuous box of the same length: close to the taps.
  for (const int angle : {20, 45, 70, 160, -115}) {
    SCOPED_TRACE(angle);
    const auto taps = blur(image, angle, 20, MotionBlurKernel::taps, 1);
    const auto sums = blur(image, angle, 20, MotionBlurKernel::running_sum, 1);
    double total = 0;
    for (std::size_t i = 0; i < taps.pixels.data().size(); ++i) {
      // Alpha bytes are counted with the colours, and the limit applies to the mean difference, so
      // single pixels may differ by more than 2.
      total += std::abs(int{taps.pixels.data()[i]} - int{sums.pixels.data()[i]});
    }
    EXPECT_LT(total / static_cast<double>(taps.pixels.data().size()), 2.0);
  }
}

// A weighted mean of equal values is that value, whatever the kernel or angle. Distance 80 exceeds
// both sides of the 30 x 20 images, so border handling is included, and in the 1 x 1 image each
// tap clamps to the one pixel, whose alpha 77 must survive the rounding.
TEST(MotionBlur, FlatClearAndOnePixelImagesKeepTheirValues) {
  const PixelBuffer flat = test::rgba_image(30, 20, [](int, int) -> std::array<std::uint8_t, 4> { return {9, 99, 199, 255}; });
  const PixelBuffer clear(30, 20, PixelFormat::rgba8());
  const PixelBuffer pixel = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {10, 20, 30, 77}; });
  for (const auto kernel : {MotionBlurKernel::automatic, MotionBlurKernel::taps, MotionBlurKernel::running_sum}) {
    for (const int angle : {0, 33, 90, 211}) {
      SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << " angle " << angle);
      EXPECT_EQ(test::bytes(blur(flat, angle, 80, kernel, 1).pixels), test::bytes(flat));
      EXPECT_EQ(test::bytes(blur(clear, angle, 80, kernel, 1).pixels), test::bytes(clear));
      EXPECT_EQ(test::bytes(blur(pixel, angle, 80, kernel, 1).pixels), test::bytes(pixel));
    }
  }
}

TEST(MotionBlur, DistanceOneAveragesWithTheNextPixelAlongTheDirection) {
  const PixelBuffer image = test::rgba_image(4, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 60), 0, 0, 255};
  });
  const auto out = blur(image, 0, 1, MotionBlurKernel::automatic, 1);
  EXPECT_EQ(out.pixels.pixel(1, 0)[0], 90);  // (60 + 120) / 2
  // The second tap of the last pixel would lie at x = 4 and is clamped back to x = 3, so the value
  // stays (180 + 180) / 2.
  EXPECT_EQ(out.pixels.pixel(3, 0)[0], 180);
}

TEST(MotionBlur, EntryChecksEmptySourcesAndTooManyLines) {
  const PixelBuffer image = test::pattern_image(5, 5);
  // Each pair lies one step past a limit. Angles of 360 and -360 and distances of 1 and 2000 are
  // used as valid values in the tests above.
  for (const auto& [angle, distance] : {std::pair{361, 5}, std::pair{-361, 5}, std::pair{0, 0}, std::pair{0, 2001}}) {
    EXPECT_THROW(render_photoshop_motion_blur(image, {0, 0, 5, 5}, angle, distance, nullptr, MotionBlurKernel::automatic),
                 std::invalid_argument);
  }
  test::ProgressRecorder recorder;
  // An image with no columns has nothing to blur, yet its bounds come back and one completed
  // report is still expected.
  const auto empty = render_photoshop_motion_blur(PixelBuffer(0, 3, PixelFormat::rgba8()), {7, 8, 0, 3}, 10, 10,
                                                  &recorder.progress, MotionBlurKernel::automatic);
  EXPECT_EQ(empty.bounds, (Rect{7, 8, 0, 3}));
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 1}}));
  // About four lines per pixel across the minor axis: 600 million rows need more than 2^31.
  EXPECT_NO_THROW(running_sum_lines(100, 400000000, motion_blur_line(30, 100)));
  try {
    running_sum_lines(100, 600000000, motion_blur_line(30, 100));
    FAIL();
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "Motion blur line count overflow");
  }
}

// The image and the recorder are locals of this test, so the workers must have finished before the
// exception leaves the call; one still running would use destroyed objects.
TEST(MotionBlur, CancellationLeavesNothingRunning) {
  const PixelBuffer image = test::pattern_image(1300, 1300);
  test::ProgressRecorder recorder;
  recorder.cancel_at = 0;
  EXPECT_THROW(render_motion_blur({image, Rect::from_size(1300, 1300)}, 30, 100, &recorder.progress,
                                  MotionBlurKernel::automatic, 8),
               FilterCancelled);
}

}  // namespace
}  // namespace kestro
