// Tests of reading a path raster's pixels over a rectangle, against values worked by hand.
#include "model/path_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The pixels read row by row are those read whole, for rasters whose value beyond shows or
// not, over rectangles within and past the area; where the value beyond fills every row, the
// rows the held pixels miss share one band, so a drawing over a large canvas holds about the
// rows its pixels reach.
TEST(PathRaster, RowsOverARectangleAreThePixelsOverIt) {
  PixelBuffer held(300, 40, PixelFormat::rgba8());
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 1200; ++x) held.row(y)[std::size_t(x)] = std::uint8_t(x * 3 + y * 11);
  }
  const PathRaster shows{{-50, -50, 2100, 1100}, {1000, 480, 300, 40}, held, {10, 20, 30, 200}};
  PathRaster hidden = shows;
  hidden.beyond = {0, 0, 0, 0};
  const PathRaster gray{{0, 0, 400, 400}, {100, 100, 3, 2}, gray_pixels(3, 2, {1, 2, 3, 4, 5, 6}), {9, 0, 0, 0}};
  const struct {
    const char* name;
    const PathRaster& raster;
    Rect rect;
  } cases[] = {
      {"the canvas around the pixels", shows, {0, 0, 2000, 1000}},
      {"the whole area", shows, {-50, -50, 2100, 1100}},
      {"past the area's rows", shows, {0, -100, 2000, 1300}},
      {"past the area's columns", shows, {-100, 0, 2200, 1000}},
      {"the pixels cut", shows, {1100, 0, 500, 500}},
      {"rows without the pixels", shows, {0, 600, 2000, 300}},
      {"the held pixels", shows, {1000, 480, 300, 40}},
      {"nothing beyond", hidden, {0, 0, 2000, 1000}},
      {"gray", gray, {0, 0, 400, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelBuffer rows = path_raster_rows_over(c.raster, c.rect);
    const PixelBuffer whole = path_raster_pixels_over(c.raster, c.rect);
    ASSERT_EQ(rows.format(), whole.format());
    ASSERT_EQ(rows.width(), whole.width());
    ASSERT_EQ(rows.height(), whole.height());
    for (int y = 0; y < rows.height(); ++y) {
      const auto a = rows.row(y);
      const auto b = whole.row(y);
      ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "row " << y;
    }
  }
  // 8,000-byte rows: 32 rows a band; of the canvas's 1,000 rows those of the two bands the
  // pixels' 40 rows lie in and the last band's 8 are the buffer's own, and one band stands for
  // the other 29.
  std::vector<const void*> pieces;
  std::size_t bytes = 0;
  path_raster_rows_over(shows, {0, 0, 2000, 1000}).visit_storage([&](const void* at, std::size_t size) {
    if (std::find(pieces.begin(), pieces.end(), at) == pieces.end()) bytes += size;
    pieces.push_back(at);
  });
  EXPECT_EQ(pieces.size(), 32u);
  EXPECT_EQ(bytes, (3u * 32u + 8u) * 8000u);
}

}  // namespace
}  // namespace kestro
