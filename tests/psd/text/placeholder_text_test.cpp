// Tests of placeholder text rasters and the alpha measures of text rasters.
#include "psd/text/placeholder_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro::psd {
namespace {

// Checks the placeholder raster drawn for text, and the measures taken from a raster's alpha:
// whether anything is visible, its bounding box, a guessed text size and the box in text
// coordinates. Glyph positions are tested by finding the ink inside a window of the raster. For
// the measures, small buffers are filled by hand so that the expected numbers can be worked out. A
// pixel counts as inked here at full alpha, which is stricter than the measures under test.
bool inked(const PixelBuffer& buffer, int x, int y) { return buffer.pixel(x, y)[3] == 255; }

// The bounding box of the ink in a window of the raster.
Rect ink_box(const PixelBuffer& buffer, int x0, int y0, int width, int height) {
  // The box starts inside out, so the first inked pixel sets all four edges. If none is found,
  // right stays below left and the result is an empty Rect.
  int left = x0 + width, top = y0 + height, right = x0 - 1, bottom = y0 - 1;
  for (int y = y0; y < y0 + height && y < buffer.height(); ++y) {
    for (int x = x0; x < x0 + width && x < buffer.width(); ++x) {
      if (!inked(buffer, x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < left ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
}

// Each pair is a half-open range of rows, so {0, 20} inks rows 0 to 19. One pixel per row, in the
// middle column, is enough because the size guess works by rows.
PixelBuffer rows_of_ink(int width, std::initializer_list<std::pair<int, int>> inked_rows, int height,
                        std::uint8_t alpha = 255) {
  PixelBuffer buffer(width, height, PixelFormat::rgba8());
  for (const auto& [from, to] : inked_rows) {
    for (int y = from; y < to; ++y) buffer.pixel(width / 2, y)[3] = alpha;
  }
  return buffer;
}

TEST(PlaceholderText, SizesAndGlyphPositions) {
  const PixelBuffer empty = render_placeholder_text("", 0, 0);
  EXPECT_EQ(empty.width(), 8);
  EXPECT_EQ(empty.height(), 28);
  EXPECT_FALSE(has_visible_alpha(empty));
  // The width counts at most 64 characters: 14 x 64 + 8 = 904, not the 1408 that 100 would need.
  EXPECT_GE(render_placeholder_text(std::string(100, 'a'), 10, 10).width(), 904);

  // "A" and "B" are 10 x 14 glyphs at x = 2 and 14, y = 4.
  const PixelBuffer ab = render_placeholder_text("ab", 0, 0);
  EXPECT_EQ(ink_box(ab, 0, 0, 13, 28), (Rect{2, 4, 10, 14}));
  EXPECT_EQ(ink_box(ab, 13, 0, 20, 28), (Rect{14, 4, 10, 14}));
  const PixelBuffer spaced = render_placeholder_text("a b", 60, 0);
  // Glyphs and spaces both advance by 12, so "b" starts at 2 + 12 + 12 = 26.
  EXPECT_EQ(ink_box(spaced, 25, 0, 20, 28), (Rect{26, 4, 10, 14}));
  EXPECT_EQ(ink_box(spaced, 13, 0, 12, 28), Rect{});
  // Glyphless bytes leave a gap: "#" and a byte of 0x80 draw nothing.
  EXPECT_EQ(ink_box(render_placeholder_text("#\x80", 0, 0), 0, 0, 36, 28), Rect{});
}

TEST(PlaceholderText, LinesWrapAndStopAtTheBottom) {
  // 80 bytes: width 904, right limit 894; glyph 75 would start at 902 and wraps.
  const PixelBuffer wrapped = render_placeholder_text(std::string(80, 'a'), 0, 60);
  EXPECT_EQ(wrapped.width(), 904);
  // Glyphs 0 to 74 fill the first line, leaving five for the second: 5 x 12 less the gap of 2
  // gives 58.
  EXPECT_EQ(ink_box(wrapped, 0, 20, 904, 40), (Rect{2, 22, 58, 14}));
  const PixelBuffer broken = render_placeholder_text("a\r\na", 40, 60);
  // CR LF moves down one line, to y = 22. If CR also counted as a break, the glyph would be at y =
  // 40.
  EXPECT_EQ(ink_box(broken, 0, 20, 40, 40), (Rect{2, 22, 10, 14}));
  // Height 40: the bottom limit is 26; the second line (y = 22) fits, the third (40) does not.
  const PixelBuffer clipped = render_placeholder_text("a\na\na", 40, 40);
  // Two lines span rows 4 to 35, which makes the height 32.
  EXPECT_EQ(ink_box(clipped, 0, 0, 40, 40), (Rect{2, 4, 10, 32}));
}

TEST(PlaceholderText, VisibleAlphaAndBounds) {
  PixelBuffer faint(5, 4, PixelFormat::rgba8());
  faint.pixel(3, 2)[3] = 1;
  EXPECT_TRUE(has_visible_alpha(faint));
  EXPECT_EQ(visible_pixel_local_bounds(faint), (Rect{3, 2, 1, 1}));
  // Alpha 1 is visible but too faint to count as ink for the size guess, which then returns its
  // default of 48.
  EXPECT_EQ(estimate_text_size_from_alpha(faint), 48);
  // Without an alpha channel an RGB raster counts as fully visible, so the box is the whole
  // raster.
  EXPECT_EQ(visible_pixel_local_bounds(PixelBuffer(3, 2, PixelFormat::rgb8())), (Rect{0, 0, 3, 2}));
  EXPECT_FALSE(visible_pixel_local_bounds(PixelBuffer(3, 2, PixelFormat::gray8())));
  EXPECT_FALSE(visible_pixel_local_bounds(PixelBuffer(3, 2, PixelFormat::rgba8())));
  EXPECT_FALSE(has_visible_alpha(PixelBuffer(3, 2, PixelFormat::rgb16())));
  PixelBuffer gray(2, 2, PixelFormat::gray8());
  gray.pixel(1, 1)[0] = 9;
  EXPECT_TRUE(has_visible_alpha(gray));
}

TEST(PlaceholderText, SizeGuessFromRowsOfInk) {
  // The size is the median line height x 1.35, rounded and held within 8 to 220. With two lines
  // the taller one is the median: 20 and 30 rows give 30 x 1.35 = 40.5, so 41. A gap of two rows
  // counts as part of the line, making 20 rows and size 27; a gap of three splits it into 10 and 7
  // rows, and 13.5 rounds to 14.
  const struct {
    const char* name;
    PixelBuffer pixels;
    int size;
  } cases[] = {
      {"two lines of 20 and 30 rows", rows_of_ink(4, {{0, 20}, {25, 55}}, 60), 41},
      {"one line of 200 rows", rows_of_ink(4, {{0, 200}}, 200), 220},
      {"one line of 3 rows", rows_of_ink(4, {{5, 8}}, 10), 8},
      {"two empty rows join a line", rows_of_ink(4, {{0, 10}, {12, 20}}, 30), 27},
      {"three empty rows split it", rows_of_ink(4, {{0, 10}, {13, 20}}, 30), 14},
      {"faint ink", rows_of_ink(4, {{0, 30}}, 30, 7), 48},
      {"no alpha", PixelBuffer(4, 4, PixelFormat::rgb8()), 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(estimate_text_size_from_alpha(c.pixels), c.size);
  }
}

TEST(PlaceholderText, VisibleBoxInTextSpace) {
  Layer layer(1, "t", PixelBuffer(4, 4, PixelFormat::rgba8()));
  layer.set_bounds(Rect{10, 20, 4, 4});
  // Relative to the layer, so its origin of (10, 20) is added first: the box runs from (11, 22) to
  // (14, 24) in the document.
  const Rect visible{1, 2, 3, 2};
  const auto identity = visible_text_local_bounds_from_layer_pixels(layer, visible, {1, 0, 0, 1, 0, 0});
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->left, 11);
  EXPECT_EQ(identity->top, 22);
  EXPECT_EQ(identity->right, 14);
  EXPECT_EQ(identity->bottom, 24);
  // The transform maps text to document, so the box goes through its inverse: left is (11 - 10) /
  // 2 = 0.5 and bottom is (24 - 20) / 2 = 2.
  const auto scaled = visible_text_local_bounds_from_layer_pixels(layer, visible, {2, 0, 0, 2, 10, 20});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->left, 0.5);
  EXPECT_EQ(scaled->bottom, 2);
  // The determinant is 1 x 4 - 2 x 2 = 0, so there is no inverse and no box.
  EXPECT_FALSE(visible_text_local_bounds_from_layer_pixels(layer, visible, {1, 2, 2, 4, 0, 0}));
}

}  // namespace
}  // namespace kestro::psd
