// The Gaussian renderer, its line plans and the High Pass and Unsharp Mask renderers built on it.
#include "filters/gaussian_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "filters/filter_test_support.h"
#include "filters/gaussian_line_plan.h"
#include "filters/gaussian_renderers.h"
#include "filters/high_pass_unsharp.h"

namespace kestro {
namespace {

// Checks the Gaussian blur from the inside out. The first tests look at line plans, which are
// either a list of kernel taps or a recursive filter, and then at filtering many interleaved lines
// at once against one line at a time. The later tests render whole images and check identities,
// refused input, progress counts and the two renderers that use the blur's difference from the
// source. The tests build their own images and share no state, so they can run in any order.
TEST(GaussianLinePlan, TapCountsAndPlanKinds) {
  struct Case {
    const char* name;
    GaussianLinePlan plan;
    bool kernel;
    std::size_t taps;
  };
  // The half width is three radii rounded up, and an unshortened kernel has 2h + 1 taps: radius 2
  // gives h = 6 and 13 taps, radius 8 gives h = 24 and 49. The High Pass rows expect fewer taps
  // than that for the same h.
  const auto h = [](double r) { return static_cast<int>(std::ceil(3 * r)); };
  const Case cases[] = {
      {"radius 0.1 identity", make_gaussian_line_plan(0.1, h(0.1)), true, 3},
      {"radius 2", make_gaussian_line_plan(2, h(2)), true, 13},
      {"radius 8 zero-padded", make_gaussian_line_plan(8, h(8)), true, 49},
      {"radius just above 8", make_gaussian_line_plan(8.000001, h(8.000001)), false, 0},
      {"high pass radius 8", make_high_pass_line_plan(8, h(8)), true, 39},
      {"high pass radius 9", make_high_pass_line_plan(9, h(9)), true, 47},
      {"high pass radius 12", make_high_pass_line_plan(12, h(12)), true, 57},
      {"high pass radius 12.5", make_high_pass_line_plan(12.5, h(12.5)), false, 0},
      {"unsharp radius 2.5", make_unsharp_mask_line_plan(2.5, h(2.5)), true, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plan.use_kernel, c.kernel);
    EXPECT_EQ(c.plan.kernel.size(), c.taps);
    // A recursive plan has no taps, so its sum would be 0 and fail the check below.
    if (!c.kernel) continue;
    double sum = 0;
    for (double tap : c.plan.kernel) sum += tap;
    // Weights that sum to 1 keep a flat area at its own value; the tolerance only allows for
    // rounding.
    EXPECT_NEAR(sum, 1.0, 1e-12);
  }
  const GaussianLinePlan identity = make_gaussian_line_plan(0.1, 1);
  EXPECT_EQ(identity.kernel, (std::vector<double>{0, 1, 0}));
  // 4.2 interpolates the 4.0 and 4.5 rows in a 13-tap half width: the 4.5 row's outermost
  // pair (0.08) falls outside.
  const GaussianLinePlan between = make_gaussian_line_plan(4.2, 13);
  // Tap 0 lies 13 samples from the centre. The 4.0 row is zero there, so a positive weight in the
  // plan for 4.2 can only come from the 4.5 row.
  const GaussianLinePlan row4 = make_gaussian_line_plan(4.0, 13);
  EXPECT_EQ(between.kernel.size(), 27u);
  EXPECT_GT(between.kernel[0], 0.0);
  EXPECT_EQ(row4.kernel[0], 0.0);
  const GaussianLinePlan unsharp = make_unsharp_mask_line_plan(2.5, 8);
  // With half width 8 the centre is tap 8, so tap 2 is six samples out. Both fractions have a
  // power of two below the line, so a double holds them exactly and plain equality works.
  EXPECT_EQ(unsharp.kernel[2], 1.0 / 128);
  EXPECT_EQ(unsharp.kernel[8], 22.0 / 128);
}

// Filters the same lines interleaved and one by one and demands identical doubles. Sample i of
// line j sits at i * kGaussianLanes + j. A failed ASSERT leaves only this function, so the other
// lane count is still tested.
template <std::size_t kGaussianLanes>
void expect_lanes_match_single_lines() {
  // The first two radii use a kernel and the last two the recursive filter. At 150 the half width
  // is 450, far longer than the 37-sample line, which exercises the handling of the ends.
  for (const double radius : {0.7, 3.0, 11.0, 150.0}) {
    SCOPED_TRACE(radius);
    const GaussianLinePlan plan = make_gaussian_line_plan(radius, static_cast<int>(std::ceil(3 * radius)));
    const std::size_t n = 37;
    std::vector<double> lanes(n * kGaussianLanes), scratch(n * kGaussianLanes);
    std::vector<std::vector<double>> lines(kGaussianLanes, std::vector<double>(n));
    for (std::size_t j = 0; j < kGaussianLanes; ++j) {
      for (std::size_t i = 0; i < n; ++i) lines[j][i] = lanes[i * kGaussianLanes + j] = static_cast<double>((i * 31 + j * 17) % 256);
    }
    filter_gaussian_lanes<kGaussianLanes>(lanes.data(), scratch.data(), n, plan);
    std::vector<double> line_scratch;
    for (std::size_t j = 0; j < kGaussianLanes; ++j) {
      filter_gaussian_line(lines[j], line_scratch, plan);
      // Exact equality, because filtering in lanes must not change even the rounding of a line.
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(lines[j][i], lanes[i * kGaussianLanes + j]);
    }
  }
}

TEST(GaussianLinePlan, LanesGiveEachLineTheSingleLineResult) {
  expect_lanes_match_single_lines<8>();
  expect_lanes_match_single_lines<64>();
}

TEST(GaussianBlur, KeepsOnePixelAndFlatImagesAndBlursTransparencyToNothing) {
  const PixelBuffer pixel = test::rgba_image(1, 1, [](int, int) -> std::array<std::uint8_t, 4> { return {200, 17, 90, 255}; });
  const PixelBuffer flat = test::rgba_image(40, 30, [](int, int) -> std::array<std::uint8_t, 4> { return {12, 250, 128, 255}; });
  const PixelBuffer clear(19, 11, PixelFormat::rgba8());
  // 0.1 and 1000 are the ends of the accepted range; 8.0 and 8.5 fall on either side of the switch
  // from kernel to recursive filter.
  for (const double radius : {0.1, 0.5, 2.0, 7.3, 8.0, 8.5, 40.0, 1000.0}) {
    SCOPED_TRACE(radius);
    EXPECT_EQ(test::bytes(render_photoshop_gaussian_blur(pixel, {5, 5, 1, 1}, radius, nullptr).pixels), test::bytes(pixel));
    EXPECT_EQ(test::bytes(render_photoshop_gaussian_blur(flat, {0, 0, 40, 30}, radius, nullptr).pixels), test::bytes(flat));
    EXPECT_EQ(test::bytes(render_photoshop_gaussian_blur(clear, {0, 0, 19, 11}, radius, nullptr).pixels), test::bytes(clear));
  }
  const PixelBuffer opaque = test::pattern_image(25, 20, false);
  // At radius 0.1 the kernel is {0, 1, 0}, so even a busy image must come back byte for byte.
  EXPECT_EQ(test::bytes(render_photoshop_gaussian_blur(opaque, {0, 0, 25, 20}, 0.1, nullptr).pixels), test::bytes(opaque));
}

TEST(GaussianBlur, RefusesBadInputAndReportsMillionths) {
  const PixelBuffer image = test::pattern_image(6, 4);
  // NaN compares false with both ends of a range, so a check that only asks whether the radius is
  // too small or too large would let it through.
  for (const double radius : {0.0999, 1000.5, std::nan(""), static_cast<double>(INFINITY)}) {
    EXPECT_THROW(render_photoshop_gaussian_blur(image, {0, 0, 6, 4}, radius, nullptr), std::invalid_argument);
  }
  // The bounds must match the buffer's size: 7 is one more than the image's width.
  EXPECT_THROW(render_photoshop_gaussian_blur(image, {0, 0, 7, 4}, 2, nullptr), std::invalid_argument);
  test::ProgressRecorder recorder;
  const FilterRenderResult empty =
      render_photoshop_gaussian_blur(PixelBuffer(0, 0, PixelFormat::rgba8()), {3, 4, 0, 0}, 2, &recorder.progress);
  EXPECT_EQ(empty.bounds, (Rect{3, 4, 0, 0}));
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{0, 1000000, 1}}));
  recorder.reports.clear();
  render_photoshop_gaussian_blur(image, {0, 0, 6, 4}, 2, &recorder.progress);
  // One report at the start and then 4 * (6 + 4) = 40 steps, so each step is worth 1000000 / 40 =
  // 25000.
  ASSERT_EQ(recorder.reports.size(), 4u * (6 + 4) + 1);
  EXPECT_EQ(recorder.reports[1], (std::tuple<int, int, int>{25000, 1000000, 1}));
  EXPECT_EQ(recorder.reports.back(), (std::tuple<int, int, int>{1000000, 1000000, 1}));
  // The recorder need not be cleared here: with cancel_at at 0 it answers false whatever number of
  // reports it already holds.
  recorder.cancel_at = 0;
  EXPECT_THROW(render_photoshop_gaussian_blur(image, {0, 0, 6, 4}, 2, &recorder.progress), FilterCancelled);
}

TEST(HighPassAndUnsharpMask, FlatImagesAlphaAndThresholds) {
  // The colour is flat while alpha climbs from 0 to 160, so a renderer that let alpha leak into
  // the colours would show it.
  const PixelBuffer flat = test::rgba_image(9, 7, [](int x, int) -> std::array<std::uint8_t, 4> {
    return {90, 10, 250, static_cast<std::uint8_t>(x * 20)};
  });
  const FilterRenderResult high = render_photoshop_high_pass(flat, {0, 0, 9, 7}, 3, nullptr);
  const FilterRenderResult unsharp = render_photoshop_unsharp_mask(flat, {0, 0, 9, 7}, 500, 2.5, 0, nullptr);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      const std::uint8_t* h = high.pixels.pixel(x, y);
      // A flat image equals its own blur. High Pass then yields mid grey 128 with the source's
      // alpha, and Unsharp Mask has no difference to amplify, even at amount 500.
      EXPECT_EQ((std::array<int, 4>{h[0], h[1], h[2], h[3]}), (std::array<int, 4>{128, 128, 128, x * 20}));
      EXPECT_EQ(0, std::memcmp(unsharp.pixels.pixel(x, y), flat.pixel(x, y), 4));
    }
  }
  const PixelBuffer busy = test::pattern_image(21, 13);
  // Two 8-bit values differ by at most 255, so no difference can exceed this threshold and nothing
  // is sharpened.
  const FilterRenderResult kept = render_photoshop_unsharp_mask(busy, {0, 0, 21, 13}, 100, 4, 255, nullptr);
  EXPECT_EQ(test::bytes(kept.pixels), test::bytes(busy));
  // Straight blur keeps the alpha exactly; the mask's difference changes the colours.
  const FilterRenderResult sharpened = render_photoshop_unsharp_mask(busy, {0, 0, 21, 13}, 200, 2, 0, nullptr);
  EXPECT_NE(test::bytes(sharpened.pixels), test::bytes(busy));
  // Starting at 3 in steps of 4 visits just the alpha bytes.
  for (int i = 3; i < 21 * 13 * 4; i += 4) EXPECT_EQ(sharpened.pixels.data()[i], busy.data()[i]);
  EXPECT_THROW(render_photoshop_unsharp_mask(busy, {0, 0, 21, 13}, 0.5, 2, 0, nullptr), std::invalid_argument);
  EXPECT_THROW(render_photoshop_high_pass(busy, {0, 0, 21, 13}, 0.05, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
