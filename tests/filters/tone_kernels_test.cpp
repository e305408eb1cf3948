// The tone and colour kernels of the looks, on worked values.
#include "filters/tone_kernels.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

// The default alpha of 77 is neither 0 nor 255, so a kernel that writes alpha or resets it to
// opaque is caught by the expected bytes.
PixelBuffer pixel_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 77) {
  return test::rgba_image(1, 1, [=](int, int) -> std::array<std::uint8_t, 4> { return {r, g, b, a}; });
}

// Takes the buffer by value, so the kernel edits a copy and the case table stays unchanged.
std::vector<std::uint8_t> run(PixelBuffer buffer, const std::function<void(PixelBuffer&)>& kernel) {
  kernel(buffer);
  return test::bytes(buffer);
}

TEST(ToneKernels, WorkedValues) {
  using V = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    PixelBuffer input;
    std::function<void(PixelBuffer&)> kernel;
    V expected;
  };
  const PixelBuffer layer = pixel_of(200, 200, 200);
  // Results are truncated, not rounded. Contrast 1.55 takes 200 to 128 + 72 * 1.55 = 239.6, stored
  // as 239, and 0 to a negative value clamped to 0. For saturation 1.26 the luma of (200, 100, 50)
  // is about 124, so red becomes 124 + 76 * 1.26 = 219.76, stored as 219.
  const Case cases[] = {
      {"tint clamps both ways", pixel_of(240, 250, 2), [](PixelBuffer& b) { tint_filter_pixels(b, 26, 14, -4, nullptr); },
       {255, 255, 0, 77}},
      {"contrast 1.55 about 128", pixel_of(0, 200, 128),
       [](PixelBuffer& b) { adjust_contrast_filter_pixels(b, 1.55, 128, nullptr); }, {0, 239, 128, 77}},
      {"contrast 0.9 of white truncates", pixel_of(255, 255, 255),
       [](PixelBuffer& b) { adjust_contrast_filter_pixels(b, 0.9, 128, nullptr); }, {242, 242, 242, 77}},
      {"overlay mix 38", pixel_of(100, 100, 100),
       [&](PixelBuffer& b) { blend_overlay_filter_pixels(b, layer, 38, nullptr); }, {138, 138, 138, 77}},
      {"saturation 0 is the luma", pixel_of(255, 0, 0),
       [](PixelBuffer& b) { adjust_saturation_filter_pixels(b, 0.0, nullptr); }, {76, 76, 76, 77}},
      {"saturation 1.26 pushes away from the luma", pixel_of(200, 100, 50),
       [](PixelBuffer& b) { adjust_saturation_filter_pixels(b, 1.26, nullptr); }, {219, 93, 30, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.input, c.kernel), c.expected);
  }
}

TEST(ToneKernels, MismatchedOrNarrowBuffersAreLeftAloneUnreported) {
  // Shared by all the calls below, so the check for no reports has to come before the valid three
  // by two image is tinted.
  test::ProgressRecorder recorder;
  PixelBuffer target = pixel_of(1, 2, 3);
  blend_overlay_filter_pixels(target, PixelBuffer(2, 1, PixelFormat::rgba8()), 50, &recorder.progress);
  PixelBuffer gray(2, 2, PixelFormat::gray8());
  tint_filter_pixels(gray, 9, 9, 9, &recorder.progress);
  adjust_saturation_filter_pixels(gray, 2.0, &recorder.progress);
  EXPECT_EQ(test::bytes(target), (std::vector<std::uint8_t>{1, 2, 3, 77}));
  EXPECT_EQ(test::bytes(gray), std::vector<std::uint8_t>(4, 0));
  EXPECT_TRUE(recorder.reports.empty());
  PixelBuffer rows(3, 2, PixelFormat::rgba8());
  tint_filter_pixels(rows, 1, 1, 1, &recorder.progress);
  // A valid image reports once before any row and once after each row, giving 0, 1 and 2 of 2.
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{0, 2, 0}, {1, 2, 0}, {2, 2, 0}}));
}

}  // namespace
}  // namespace kestro
