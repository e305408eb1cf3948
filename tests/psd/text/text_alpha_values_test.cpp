// The placeholder raster and the alpha measures of text layers against models written from
// their definitions: glyphs drawn from the bitmap font's row masks, the ink threshold and
// line gaps of the size guess, and the visible box carried back through the text transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "psd/text/placeholder_text.h"

namespace kestro::psd {
namespace {

TEST(TextAlphaValues, PlaceholderRasterMatchesTheGlyphModel) {
  const std::map<char, std::array<int, 7>> glyphs = {
      {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
      {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
      {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
      {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
  };
  const struct {
    std::string text;
    int min_width, min_height;
  } cases[] = {{"hold 4/7!\nOLD\n!7/4\nHO", 0, 60}, {"#d\r7 h", 120, 30}, {"L/\nD", 20, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int n = int(std::min<std::size_t>(c.text.size(), 64));
    const int w = std::max(c.min_width, 14 * n + 8), h = std::max(c.min_height, 28);
    std::vector<std::uint8_t> want(std::size_t(w) * h * 4, 0);
    int x = 2, y = 4;
    for (const char ch : c.text) {
      if (ch == ' ') {
        x += 12;
        continue;
      }
      if (ch == '\r') continue;
      if (ch == '\n') {
        y += 18, x = 2;
        continue;
      }
      if (x >= w - 10) y += 18, x = 2;
      if (y >= h - 14) break;
      const auto glyph = glyphs.find(char(std::toupper(static_cast<unsigned char>(ch))));
      if (glyph != glyphs.end()) {
        for (int r = 0; r < 7; ++r) {
          for (int col = 0; col < 5; ++col) {
            if (!(glyph->second[std::size_t(r)] & (16 >> col))) continue;
            for (int dy = 0; dy < 2; ++dy) {
              for (int dx = 0; dx < 2; ++dx) {
                const int px = x + 2 * col + dx, py = y + 2 * r + dy;
                if (px < 0 || px >= w || py >= h) continue;
                want[(std::size_t(py) * w + px) * 4 + 3] = 255;
              }
            }
          }
        }
      }
      x += 12;
    }
    const PixelBuffer got = render_placeholder_text(c.text, c.min_width, c.min_height);
    ASSERT_EQ(got.width(), w);
    ASSERT_EQ(got.height(), h);
    EXPECT_EQ(std::vector<std::uint8_t>(got.data().begin(), got.data().end()), want);
  }
}

// Worked: lines of ink at alpha 8 and above; alpha 7 is no ink; two blank rows are
// absorbed into a line and the third closes it. Heights 11, 6 and 10 give the median 10,
// so the size is lround(13.5) = 14.
TEST(TextAlphaValues, SizeGuessCountsInkAboveSevenAndAbsorbsTwoBlankRows) {
  PixelBuffer pixels(6, 40, PixelFormat::rgba8());
  const auto row_alpha = [&](int y, std::uint8_t a) { pixels.pixel(2, y)[3] = a; };
  for (int y = 2; y <= 9; ++y) row_alpha(y, 8);
  row_alpha(10, 7);
  row_alpha(11, 7);
  row_alpha(12, 200);  // after two rows without ink: the same line, rows 2 to 12
  for (int y = 20; y <= 25; ++y) row_alpha(y, 90);
  for (int y = 29; y <= 38; ++y) row_alpha(y, 255);
  row_alpha(39, 7);
  EXPECT_EQ(estimate_text_size_from_alpha(pixels), 14);

  // One blank row more splits the first line into 8 and 1: heights 1, 6, 8, 10 give the
  // upper median 8 and the size lround(10.8) = 11.
  row_alpha(12, 0);
  row_alpha(13, 200);
  EXPECT_EQ(estimate_text_size_from_alpha(pixels), 11);
}

TEST(TextAlphaValues, VisibleBoxIsCarriedBackThroughTheTextTransform) {
  Layer layer(1, "text", PixelBuffer(40, 30, PixelFormat::rgba8()));
  layer.set_bounds({12, -5, 40, 30});
  const Rect visible{3, 4, 20, 10};
  const std::array<double, 6> transform = {0.8, 0.3, -0.4, 1.1, 30, 7};  // xx, xy, yx, yy, tx, ty
  const auto got = visible_text_local_bounds_from_layer_pixels(layer, visible, transform);
  ASSERT_TRUE(got);
  // Each document corner solved for the text point that the transform sends there.
  double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
  for (const auto& [X, Y] : {std::pair{15.0, -1.0}, {35.0, -1.0}, {35.0, 9.0}, {15.0, 9.0}}) {
    // 0.8 x - 0.4 y + 30 = X, 0.3 x + 1.1 y + 7 = Y.
    const double y = ((Y - 7) - 0.3 / 0.8 * (X - 30)) / (1.1 + 0.3 * 0.4 / 0.8);
    const double x = (X - 30 + 0.4 * y) / 0.8;
    lo_x = std::min(lo_x, x), lo_y = std::min(lo_y, y), hi_x = std::max(hi_x, x), hi_y = std::max(hi_y, y);
  }
  EXPECT_NEAR(got->left, lo_x, 1e-9);
  EXPECT_NEAR(got->top, lo_y, 1e-9);
  EXPECT_NEAR(got->right, hi_x, 1e-9);
  EXPECT_NEAR(got->bottom, hi_y, 1e-9);
}

}  // namespace
}  // namespace kestro::psd
