// Glowing Edges on a step and on flat images, with and without smoothing.
#include "filters/edge_kernels.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(GlowingEdges, StepFlatAndProgress) {
  // A vertical black-to-white step: gx = 1020, the glow 255 at brightness 100 and edge width 1;
  // the white side keeps 255, the black side gets 0.35 x 255 = 89.
  const PixelBuffer step = test::rgba_image(6, 3, [](int x, int) -> std::array<std::uint8_t, 4> {
    const std::uint8_t v = x < 3 ? 0 : 255;
    return {v, v, v, 150};
  });
  PixelBuffer glow = step;
  test::ProgressRecorder plain;
  apply_glowing_edges_to_pixels(glow, step, 1, 100, 0, &plain.progress);
  EXPECT_EQ(glow.pixel(2, 1)[0], 89);
  EXPECT_EQ(glow.pixel(3, 1)[1], 255);
  EXPECT_EQ(glow.pixel(0, 1)[2], 0);
  EXPECT_EQ(glow.pixel(3, 1)[3], 150);
  EXPECT_EQ(plain.reports, (std::vector<std::tuple<int, int, int>>{{0, 3, 3}, {1, 3, 3}, {2, 3, 3}, {3, 3, 3}}));
  // Smoothing reports stage 1 twice over 2H before the rows.
  test::ProgressRecorder smooth;
  PixelBuffer smoothed = step;
  apply_glowing_edges_to_pixels(smoothed, step, 2, 140, 5, &smooth.progress);
  ASSERT_GE(smooth.reports.size(), 3u);
  EXPECT_EQ(smooth.reports[0], (std::tuple<int, int, int>{0, 6, 1}));
  EXPECT_EQ(smooth.reports[1], (std::tuple<int, int, int>{3, 6, 1}));
  EXPECT_EQ(smooth.reports[2], (std::tuple<int, int, int>{3, 6, 3}));
  // A flat image turns black, alpha kept.
  const PixelBuffer flat = test::rgba_image(4, 4, [](int, int) -> std::array<std::uint8_t, 4> { return {200, 50, 90, 60}; });
  PixelBuffer dark = flat;
  apply_glowing_edges_to_pixels(dark, flat, 12, 300, 12, nullptr);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(dark.data()[i * 4], 0);
    EXPECT_EQ(dark.data()[i * 4 + 3], 60);
  }
}

}  // namespace
}  // namespace kestro
