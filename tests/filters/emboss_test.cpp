// Emboss as a renderer and as the catalogued kernel.
#include "filters/emboss.h"

#include <gtest/gtest.h>

#include "filters/edge_kernels.h"
#include "filters/filter_test_support.h"

namespace kestro {
namespace {

TEST(Emboss, ReliefOfFlatImagesAndRamps) {
  const PixelBuffer flat = test::rgba_image(6, 4, [](int, int) -> std::array<std::uint8_t, 4> { return {80, 20, 200, 33}; });
  const FilterRenderResult grey = render_emboss(flat, {0, 0, 6, 4}, 45, 3, 250, nullptr);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(grey.pixels.data()[i * 4], 128);
    EXPECT_EQ(grey.pixels.data()[i * 4 + 2], 128);
    EXPECT_EQ(grey.pixels.data()[i * 4 + 3], 33);
  }
  // Angle 0, height 1: behind is x - 1, ahead x + 1; a ramp whose luma rises by 1 per column
  // gives 126 inside and 127 at the borders, where the clamping halves the difference.
  const PixelBuffer ramp = test::rgba_image(8, 3, [](int x, int) -> std::array<std::uint8_t, 4> {
    const auto v = static_cast<std::uint8_t>(100 + x);
    return {v, v, v, 255};
  });
  const FilterRenderResult relief = render_emboss(ramp, {0, 0, 8, 3}, 0, 1, 100, nullptr);
  EXPECT_EQ(relief.pixels.pixel(3, 1)[0], 126);
  EXPECT_EQ(relief.pixels.pixel(0, 1)[0], 127);
  EXPECT_EQ(relief.pixels.pixel(7, 1)[0], 127);
  EXPECT_EQ(test::bytes(render_emboss(ramp, {0, 0, 8, 3}, 360, 1, 100, nullptr).pixels), test::bytes(relief.pixels));
  // Angle -90 looks down: the ramp runs across, so every pixel is 128.
  const FilterRenderResult down = render_emboss(ramp, {0, 0, 8, 3}, -90, 1, 100, nullptr);
  EXPECT_EQ(down.pixels.pixel(3, 1)[0], 128);
  // The kernel on an RGB buffer: amount 0 gives 128 everywhere.
  PixelBuffer rgb(5, 5, PixelFormat::rgb8());
  for (std::size_t i = 0; i < rgb.data().size(); ++i) rgb.data()[i] = static_cast<std::uint8_t>(i * 13);
  PixelBuffer target = rgb;
  apply_emboss_to_pixels(target, rgb, 30, 4, 0, nullptr);
  EXPECT_EQ(test::bytes(target), std::vector<std::uint8_t>(75, 128));
  EXPECT_THROW(render_emboss(ramp, {0, 0, 8, 3}, 0, 1, 0, nullptr), std::invalid_argument);
  EXPECT_THROW(render_emboss(ramp, {0, 0, 8, 3}, 361, 1, 100, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
