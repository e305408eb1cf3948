// Mosaic cells: their grid, weighted means and alpha.
#include "filters/mosaic.h"

#include <gtest/gtest.h>

#include "filters/filter_test_support.h"

namespace kestro {
namespace {

std::array<int, 4> at(const PixelBuffer& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(MosaicRenderer, CellsTakeTheirWeightedMeanAndFollowTheBoundsCorner) {
  // One opaque red pixel among three transparent ones: colour red, alpha 63.75 rounded to 64.
  const PixelBuffer quarter = test::rgba_image(2, 2, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return x == 0 && y == 0 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 200, 0, 0};
  });
  const FilterRenderResult red = render_mosaic(quarter, {5, 5, 2, 2}, 2, nullptr);
  EXPECT_EQ(red.bounds, (Rect{5, 5, 2, 2}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at(red.pixels, i % 2, i / 2), (std::array<int, 4>{255, 0, 0, 64}));

  // 5 x 5 with cells of 2: four 2 x 2, the cut cells at the edges and the 1 x 1 corner; each
  // cell uniform, each the mean of its own pixels.
  const PixelBuffer ramp = test::rgba_image(5, 5, [](int x, int y) -> std::array<std::uint8_t, 4> {
    return {static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 50), 0, 255};
  });
  const FilterRenderResult cells = render_mosaic(ramp, {0, 0, 5, 5}, 2, nullptr);
  EXPECT_EQ(at(cells.pixels, 0, 0), (std::array<int, 4>{25, 25, 0, 255}));
  EXPECT_EQ(at(cells.pixels, 1, 1), (std::array<int, 4>{25, 25, 0, 255}));
  EXPECT_EQ(at(cells.pixels, 4, 0), (std::array<int, 4>{200, 25, 0, 255}));
  EXPECT_EQ(at(cells.pixels, 4, 4), (std::array<int, 4>{200, 200, 0, 255}));
  EXPECT_EQ(at(cells.pixels, 2, 4), (std::array<int, 4>{125, 200, 0, 255}));
  // A cell larger than the image makes one cell of the weighted mean.
  const FilterRenderResult one = render_mosaic(ramp, {0, 0, 5, 5}, 200, nullptr);
  EXPECT_EQ(at(one.pixels, 0, 0), at(one.pixels, 4, 4));
  EXPECT_EQ(at(one.pixels, 0, 0), (std::array<int, 4>{100, 100, 0, 255}));
  // A fully transparent cell becomes transparent black.
  const PixelBuffer clear = test::rgba_image(3, 3, [](int, int) -> std::array<std::uint8_t, 4> { return {9, 9, 9, 0}; });
  EXPECT_EQ(test::bytes(render_mosaic(clear, {0, 0, 3, 3}, 2, nullptr).pixels), std::vector<std::uint8_t>(36, 0));
}

TEST(MosaicRenderer, ChecksItsInputAndReportsBands) {
  const PixelBuffer image(5, 5, PixelFormat::rgba8());
  for (const int cell : {1, 201}) EXPECT_THROW(render_mosaic(image, {0, 0, 5, 5}, cell, nullptr), std::invalid_argument);
  EXPECT_THROW(render_mosaic(PixelBuffer(5, 5, PixelFormat::rgb8()), {0, 0, 5, 5}, 2, nullptr), std::invalid_argument);
  test::ProgressRecorder recorder;
  render_mosaic(image, {0, 0, 5, 5}, 2, &recorder.progress);
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{0, 5, 8}, {2, 5, 8}, {4, 5, 8}, {5, 5, 8}}));
  recorder.reports.clear();
  render_mosaic(PixelBuffer(0, 0, PixelFormat::rgba8()), {3, 3, 0, 0}, 2, &recorder.progress);
  EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 8}}));
}

}  // namespace
}  // namespace kestro
