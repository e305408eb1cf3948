// Tilt-Shift Blur: the band, the ladder of tent blurs and the mix between them.
#include "filters/tilt_shift_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

PixelBuffer tilt(const PixelBuffer& image, double blur, double cx, double cy, int angle, double half, double transition,
                 const FilterProgress* progress = nullptr) {
  PixelBuffer out = image;
  apply_tilt_shift_blur_filter(out, blur, cx, cy, angle, half, transition, progress);
  return out;
}

PixelBuffer rgb_pattern(int w, int h) {
  PixelBuffer rgb(w, h, PixelFormat::rgb8());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = rgb.pixel(x, y);
      p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
      p[1] = static_cast<std::uint8_t>(x < w / 2 ? 20 : 230);
      p[2] = static_cast<std::uint8_t>((x * y * 7) % 253);
    }
  }
  return rgb;
}

TEST(TiltShiftBlur, OnePixelBlurIsTheTentOutsideTheBand) {
  // A horizontal band two rows high round the centre, no transition: outside it every pixel
  // takes the full radius of 1, a (1, 2, 1) tent each way with repeated edges.
  const PixelBuffer image = rgb_pattern(16, 12);
  const PixelBuffer out = tilt(image, 1, 50, 50, 0, 100.0 / 12, 0);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool sharp = std::abs(y - 5.5) <= 1;
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int j = -1; j <= 1; ++j) {
          for (int i = -1; i <= 1; ++i) {
            sum += (2 - std::abs(i)) * (2 - std::abs(j)) * image.pixel(std::clamp(x + i, 0, 15), std::clamp(y + j, 0, 11))[c];
          }
        }
        const int expected = sharp ? image.pixel(x, y)[c] : static_cast<int>(std::lround(sum / 16));
        EXPECT_NEAR(out.pixel(x, y)[c], expected, sharp ? 0 : 1) << x << "," << y << "," << c;
      }
    }
  }
  // Angles of -180 and 180 give the band of 0; 90 turns it upright.
  EXPECT_EQ(test::bytes(tilt(image, 1, 50, 50, 180, 100.0 / 12, 0)), test::bytes(out));
  EXPECT_EQ(test::bytes(tilt(image, 1, 50, 50, -180, 100.0 / 12, 0)), test::bytes(out));
  const PixelBuffer upright = tilt(image, 6, 50, 50, 90, 10, 0);
  EXPECT_EQ(std::memcmp(upright.pixel(7, 0), image.pixel(7, 0), 3), 0);
  EXPECT_NE(std::memcmp(upright.pixel(0, 6), image.pixel(0, 6), 3), 0);
}

TEST(TiltShiftBlur, TransitionGradesBetweenTheLadderImages) {
  const PixelBuffer image = rgb_pattern(20, 40);
  const PixelBuffer full = tilt(image, 9, 50, 0, 0, 0, 0);  // everything but row 0 fully blurred
  const PixelBuffer graded = tilt(image, 9, 50, 0, 0, 0, 90);
  // Far down the transition the blur approaches the full one; near the band the input.
  double near_input = 0, near_full = 0;
  for (int x = 0; x < 20; ++x) {
    for (int c = 0; c < 3; ++c) {
      near_input += std::abs(graded.pixel(x, 2)[c] - image.pixel(x, 2)[c]) -
                    std::abs(graded.pixel(x, 2)[c] - full.pixel(x, 2)[c]);
      near_full += std::abs(graded.pixel(x, 39)[c] - full.pixel(x, 39)[c]) -
                   std::abs(graded.pixel(x, 39)[c] - image.pixel(x, 39)[c]);
    }
  }
  EXPECT_LT(near_input, 0);
  EXPECT_LT(near_full, 0);
}

TEST(TiltShiftBlur, UnchangedCasesAlphaAndErrors) {
  const PixelBuffer image = rgb_pattern(10, 8);
  test::ProgressRecorder tiny;
  EXPECT_EQ(test::bytes(tilt(image, 1.0 / 200000, 50, 50, 0, 0, 0, &tiny.progress)), test::bytes(image));
  EXPECT_EQ(tiny.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 1}}));
  // A band covering everything: the mask phase, then (1, 1, 1).
  test::ProgressRecorder covered;
  EXPECT_EQ(test::bytes(tilt(image, 15, 50, 50, 0, 100, 20, &covered.progress)), test::bytes(image));
  EXPECT_EQ(covered.reports.back(), (std::tuple<int, int, int>{1, 1, 1}));
  EXPECT_EQ(covered.reports[covered.reports.size() - 2], (std::tuple<int, int, int>{1000, 11000, 1}));
  // An opaque RGBA image gets partly transparent edges, and no pixel of alpha 0 keeps a colour.
  const PixelBuffer rgba = test::pattern_image(18, 14);
  const PixelBuffer soft = tilt(rgba, 4, 50, 50, 30, 5, 10);
  for (int i = 0; i < 18 * 14; ++i) {
    if (soft.data()[i * 4 + 3] == 0) {
      EXPECT_EQ(soft.data()[i * 4] | soft.data()[i * 4 + 1] | soft.data()[i * 4 + 2], 0);
    }
  }
  const PixelBuffer edges = tilt(test::pattern_image(18, 14, false), 4, 50, 0, 0, 0, 0);
  EXPECT_LT(edges.pixel(0, 13)[3], 255);
  PixelBuffer deep(2, 2, PixelFormat::rgb16());
  EXPECT_THROW(apply_tilt_shift_blur_filter(deep, 5, 50, 50, 0, 10, 20, nullptr), std::invalid_argument);
  PixelBuffer bad = image;
  try {
    apply_tilt_shift_blur_filter(bad, 5, 50, 50, 0, std::nan(""), 20, nullptr);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid Tilt-Shift Blur settings");
  }
  PixelBuffer wide(4194304, 1, PixelFormat::rgb8());
  EXPECT_THROW(apply_tilt_shift_blur_filter(wide, 5, 50, 50, 0, 10, 20, nullptr), std::overflow_error);
}

}  // namespace
}  // namespace kestro
