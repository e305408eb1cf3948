// Tests of the palette lookup table, dithered conversion, the clean test and colour
// replacement.
#include "tools/palette_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kestro {
namespace {

// Checks palette conversion on tiny images small enough to work out by hand. Most tests share this
// two-colour table, where a grey turns black or white by the centre of its 8-level cell. Images
// are built from lists of greys or raw bytes, converted or recoloured in place, then read back as
// bytes, while the returned rectangle tells which area changed.
PaletteLut black_and_white() {
  PaletteLut lut;
  const RgbColor colours[] = {{0, 0, 0}, {255, 255, 255}};
  lut.build(colours);
  return lut;
}

// A grey rgb8 image of the given values, row by row.
PixelBuffer grey(int width, const std::vector<std::uint8_t>& values) {
  // The number of values must be a multiple of the width: the division truncates, yet the loop
  // below writes every value.
  PixelBuffer pixels(width, int(values.size()) / width, PixelFormat::rgb8());
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (int c = 0; c < 3; ++c) pixels.data()[i * 3 + std::size_t(c)] = values[i];
  }
  return pixels;
}

// The first channel of each pixel, which is enough where the expected result is black or white.
std::vector<std::uint8_t> reds(const PixelBuffer& pixels) {
  std::vector<std::uint8_t> out;
  const int n = pixels.format().channels;
  for (std::size_t i = 0; i < pixels.byte_size(); i += std::size_t(n)) out.push_back(pixels.const_bytes()[i]);
  return out;
}

TEST(PaletteLut, SnapsThroughCellsButKeepsExactColours) {
  const PaletteLut lut = black_and_white();
  EXPECT_EQ(lut.snap(100, 100, 100), (RgbColor{0, 0, 0}));
  // 130 lies in the cell 128..135 with centre 132, which is nearer white.
  EXPECT_EQ(lut.snap(130, 130, 130), (RgbColor{255, 255, 255}));
  PaletteLut close;
  const RgbColor pair[] = {{1, 1, 1}, {6, 6, 6}};
  close.build(pair);
  EXPECT_EQ(close.snap(1, 1, 1), (RgbColor{1, 1, 1}));
  // 2 is nearer to 1, but its cell's centre is 4, which is nearer to 6. Only an exact match, as
  // with 1 above, bypasses the cell.
  EXPECT_EQ(close.snap(2, 2, 2), (RgbColor{6, 6, 6}));

  PaletteLut empty;
  empty.build({});
  EXPECT_EQ(empty.snap(3, 4, 5), (RgbColor{3, 4, 5}));
  EXPECT_EQ(empty.index_for(3, 4, 5), 0);
  EXPECT_EQ(nearest_palette_index({3, 4, 5}, {}), 0);
  PixelBuffer untouched = grey(2, {7, 9});
  // With an empty palette nothing is converted, so the changed area is empty too.
  EXPECT_EQ(apply_palette_to_pixels(untouched, empty, PaletteDither::none, 128), Rect{});

  std::vector<RgbColor> many(300, RgbColor{1, 2, 3});
  // Black sits at index 299, where a search that stops at 256 entries can't reach it, so the first
  // of the equal colours wins.
  many[299] = {0, 0, 0};
  PaletteLut capped;
  capped.build(many);
  EXPECT_EQ(capped.palette.size(), 256u);
  EXPECT_EQ(nearest_palette_index({0, 0, 0}, many), 0);  // the black entry is past 256
}

TEST(ApplyPaletteToPixels, DitheringGoldenBuffers) {
  const PaletteLut lut = black_and_white();
  struct Case {
    const char* name;
    PaletteDither dither;
    int width;
    std::vector<std::uint8_t> input, expected;
  };
  // In the single column 100 turns black and passes 5 x 100 / 16 = 31 down; 131 turns white, and
  // its error of -124 passes -38, so 62 turns black. Bayer 8 shifts 140 by -23 at the origin, and
  // 117 turns black where the plain conversion would give white.
  const Case cases[] = {
      {"floyd-steinberg, serpentine", PaletteDither::floyd_steinberg, 4,
       {100, 150, 200, 50, 120, 120, 120, 120}, {0, 255, 255, 0, 255, 0, 255, 0}},
      {"floyd-steinberg, one column", PaletteDither::floyd_steinberg, 1, {100, 100, 100}, {0, 255, 0}},
      {"bayer4", PaletteDither::bayer4, 4, {128, 128, 128, 128, 128, 128, 128, 128},
       {0, 255, 0, 255, 255, 0, 255, 0}},
      {"bayer8 at the origin", PaletteDither::bayer8, 1, {140}, {0}},
      {"none", PaletteDither::none, 4, {100, 130, 0, 255}, {0, 255, 0, 255}},
      {"unknown dither acts as none", PaletteDither(9), 4, {100, 130, 0, 255}, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer pixels = grey(c.width, c.input);
    apply_palette_to_pixels(pixels, lut, c.dither, 128);
    EXPECT_EQ(reds(pixels), c.expected);
  }
}

TEST(ApplyPaletteToPixels, AlphaThresholdAndChangeBounds) {
  const PaletteLut lut = black_and_white();
  PixelBuffer pixels(3, 2, PixelFormat::rgba8());
  const std::uint8_t bytes[] = {0, 0, 0, 255, 90, 90, 90, 127, 90, 90, 90, 128,
                                255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  std::memcpy(pixels.data().data(), bytes, sizeof bytes);
  // Only the last two pixels of the top row change. The one at alpha 127 must spread no error: 7 x
  // 90 / 16 = 39 would lift its neighbour from 90 to 129 and turn it white instead of black.
  EXPECT_EQ(apply_palette_to_pixels(pixels, lut, PaletteDither::floyd_steinberg, 128), (Rect{1, 0, 2, 1}));
  const std::uint8_t* below = pixels.pixel(1, 0);
  EXPECT_EQ((std::vector<std::uint8_t>(below, below + 4)), (std::vector<std::uint8_t>{90, 90, 90, 0}));
  const std::uint8_t* at = pixels.pixel(2, 0);
  EXPECT_EQ((std::vector<std::uint8_t>(at, at + 4)), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(PixelsArePaletteClean, OnlyOpaquePaletteColoursOrFullTransparency) {
  const PaletteLut lut = black_and_white();
  PixelBuffer pixels(2, 1, PixelFormat::rgba8());
  std::uint8_t* p = pixels.data().data();
  p[0] = 255, p[1] = 255, p[2] = 255, p[3] = 255;
  // This colour is not in the palette, but at alpha 0 it doesn't count.
  p[4] = 7, p[5] = 8, p[6] = 9, p[7] = 0;
  EXPECT_TRUE(pixels_are_palette_clean(pixels, lut));
  // White is in the palette, yet partial alpha alone makes the image unclean.
  p[3] = 200;
  EXPECT_FALSE(pixels_are_palette_clean(pixels, lut));
  EXPECT_FALSE(pixels_are_palette_clean(pixels, PaletteLut{}));
  EXPECT_TRUE(pixels_are_palette_clean(PixelBuffer(1, 1, PixelFormat::gray8()), lut));
}

TEST(RemapExactColor, ReplacesOnlyExactMatches) {
  PixelBuffer pixels = grey(3, {5, 6, 5, 6, 6, 6});
  // Equal source and target colours report no change and leave the buffer as it is for the next
  // call.
  EXPECT_EQ(remap_exact_color(pixels, {5, 5, 5}, {5, 5, 5}), Rect{});
  // The area spans both matches in the top row, including the 6 between them that stays.
  EXPECT_EQ(remap_exact_color(pixels, {5, 5, 5}, {1, 2, 3}), (Rect{0, 0, 3, 1}));
  EXPECT_EQ(reds(pixels), (std::vector<std::uint8_t>{1, 6, 1, 6, 6, 6}));
  // reds() sees only the first channel, so the last one is checked here.
  EXPECT_EQ(pixels.pixel(2, 0)[2], 3);
}

}  // namespace
}  // namespace kestro
