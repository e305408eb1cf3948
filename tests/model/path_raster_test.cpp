// Tests of reading a path raster's pixels over a rectangle, against values worked by hand.
#include "model/path_raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestro {
namespace {

PixelBuffer gray_pixels(int width, int height, std::vector<std::uint8_t> bytes) {
  return PixelBuffer(width, height, PixelFormat::gray8(), std::move(bytes));
}

std::vector<std::uint8_t> raster_bytes(const PixelBuffer& pixels) {
  return {pixels.const_bytes().begin(), pixels.const_bytes().end()};
}

TEST(PathRaster, PixelsOverARectangleReadTheAreaAlone) {
  // Area x 0..3, y 0..1; pixels held at x 2..5, two of their columns past the area; beyond 9.
  const PathRaster raster{{0, 0, 4, 2}, {2, 0, 4, 2}, gray_pixels(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), {9, 0, 0, 0}};
  const struct {
    Rect rect;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {{2, 0, 4, 2}, {1, 2, 0, 0, 5, 6, 0, 0}},                // just the held pixels: past the area reads 0
      {{0, 0, 4, 2}, {9, 9, 1, 2, 9, 9, 5, 6}},                // the area: the value beyond beside them
      {{-1, 1, 7, 1}, {0, 9, 9, 5, 6, 0, 0}},                  // wider than both, one row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height);
    EXPECT_EQ(raster_bytes(path_raster_pixels_over(raster, c.rect)), c.expected);
  }
  // Held over just the rectangle, within the area: the same pixels, their bytes shared.
  const PathRaster within{{0, 0, 6, 2}, {2, 0, 4, 2}, raster.pixels, {9, 0, 0, 0}};
  const PixelBuffer same = path_raster_pixels_over(within, {2, 0, 4, 2});
  EXPECT_EQ(raster_bytes(same), raster_bytes(raster.pixels));
  EXPECT_EQ(same.storage_identity(), raster.pixels.storage_identity());
}

}  // namespace
}  // namespace kestro
