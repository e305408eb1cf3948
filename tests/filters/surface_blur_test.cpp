// Surface Blur: the worked example, the rounding, and the direct and per-level sums giving the
// same pixels.
#include "filters/surface_blur.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"
#include "filters/surface_blur_detail.h"

namespace kestro {
namespace {

TEST(SurfaceBlur, WorkedExampleAndRounding) {
  // Centre 100 among eight 110s, r = 1, t = 15 (weights 75 for d 0, 55 for d 10): SW = 515,
  // SJ = 55,900 at the centre; a corner sees the replicated edge: SW = 655, SJ = 71,500.
  const PixelBuffer image = test::rgba_image(3, 3, [](int x, int y) -> std::array<std::uint8_t, 4> {
    const std::uint8_t v = x == 1 && y == 1 ? 100 : 110;
    return {v, v, v, 255};
  });
  const FilterRenderResult out = render_photoshop_surface_blur(image, {7, 7, 3, 3}, 1.4, 15, nullptr);
  EXPECT_EQ(out.pixels.pixel(1, 1)[0], 109);
  EXPECT_EQ(out.pixels.pixel(0, 0)[0], 109);
  EXPECT_EQ(out.pixels.pixel(0, 0)[3], 255);
  EXPECT_EQ(surface_blur_mean(2, 201), 100);  // 100.5 goes to the even 100
  EXPECT_EQ(surface_blur_mean(2, 203), 102);  // 101.5 goes to the even 102
  EXPECT_EQ(surface_blur_mean(3, 301), 100);
  EXPECT_EQ(surface_blur_mean(1, 900), 255);
  EXPECT_THROW(surface_blur_mean(0, 0), std::runtime_error);
  const SurfaceBlurWeights weights = surface_blur_weights(2);
  EXPECT_EQ((std::array<int, 6>{weights[0], weights[1], weights[2], weights[3], weights[4], weights[5]}),
            (std::array<int, 6>{10, 8, 6, 4, 2, 0}));
}

TEST(SurfaceBlur, DirectAndPerLevelSumsAgree) {
  std::uint32_t seed = 99;
  std::vector<std::uint8_t> plane(37 * 23);
  for (std::uint8_t& v : plane) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>((seed >> 24) % 64 + 96);  // a few dozen distinct values
  }
  const SurfaceBlurPlane view{plane.data(), 37, 23};
  for (const int r : {1, 3, 9, 30}) {
    for (const int threshold : {2, 15, 255}) {
      SCOPED_TRACE(testing::Message() << "r " << r << " threshold " << threshold);
      const SurfaceBlurWeights weights = surface_blur_weights(threshold);
      std::vector<std::uint8_t> direct(plane.size()), by_level(plane.size());
      surface_blur_direct(view, r, weights, direct.data(), 1, nullptr);
      surface_blur_by_level(view, r, weights, by_level.data(), 1, nullptr);
      EXPECT_EQ(direct, by_level);
    }
  }
}

TEST(SurfaceBlur, UniformTransparentAndPartlyTransparentImages) {
  const PixelBuffer uniform = test::rgba_image(6, 5, [](int, int) -> std::array<std::uint8_t, 4> { return {40, 90, 200, 255}; });
  for (const double radius : {1.0, 8.5}) {  // 8.5 takes the per-level sums
    EXPECT_EQ(test::bytes(render_photoshop_surface_blur(uniform, {0, 0, 6, 5}, radius, 15, nullptr).pixels),
              test::bytes(uniform));
  }
  test::ProgressRecorder recorder;
  const PixelBuffer clear = test::rgba_image(3, 3, [](int, int) -> std::array<std::uint8_t, 4> { return {5, 6, 7, 0}; });
  EXPECT_EQ(test::bytes(render_photoshop_surface_blur(clear, {0, 0, 3, 3}, 1, 15, &recorder.progress).pixels),
            test::bytes(clear));
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{1, 1, 0}));
  // Transparent pixels beside a visible one take its colour before smoothing.
  const PixelBuffer half = test::rgba_image(4, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
    return x == 0 ? std::array<std::uint8_t, 4>{200, 10, 10, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
  });
  const FilterRenderResult out = render_photoshop_surface_blur(half, {0, 0, 4, 1}, 1, 15, nullptr);
  EXPECT_EQ(out.pixels.pixel(3, 0)[0], 200);
  EXPECT_EQ(out.pixels.pixel(3, 0)[3], 0);
  EXPECT_THROW(render_photoshop_surface_blur(uniform, {0, 0, 6, 5}, 1, 1, nullptr), std::invalid_argument);
  EXPECT_THROW(render_photoshop_surface_blur(uniform, {0, 0, 6, 5}, 100.5, 15, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
