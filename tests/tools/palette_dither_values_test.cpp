// Palette conversion of a whole buffer against a model written from its definition: the
// nearest colour of each 8-level cell's centre (exact palette colours kept), Floyd-Steinberg
// error diffusion in sixteenths with a serpentine scan, and the ordered Bayer offsets built
// here from the recursive index matrix rather than copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/palette_lut.h"
#include "tools/palette_mapping.h"
#include "tools/palette_quantization.h"

namespace kestro {
namespace {

const std::vector<RgbColor> kDitherPalette = {{0, 0, 0},     {255, 255, 255}, {200, 40, 30},
                                              {20, 90, 210}, {250, 220, 60},  {60, 160, 70},
                                              {129, 129, 129}};

RgbColor dither_model_snap(int r, int g, int b) {
  for (const RgbColor& c : kDitherPalette) {
    if (c.r == r && c.g == g && c.b == b) return c;
  }
  const int cr = (r >> 3) * 8 + 4, cg = (g >> 3) * 8 + 4, cb = (b >> 3) * 8 + 4;
  std::size_t best = 0;
  long best_d = -1;
  for (std::size_t i = 0; i < kDitherPalette.size(); ++i) {
    const long dr = kDitherPalette[i].r - cr, dg = kDitherPalette[i].g - cg, db = kDitherPalette[i].b - cb;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) best = i, best_d = d;
  }
  return kDitherPalette[best];
}

// The Bayer index matrix of side n (a power of two) by the recursion
// M(2n)[y][x] = 4 M(n)[y mod n][x mod n] + M(2)[y / n][x / n]: the lowest bits of x and y
// choose the most significant quadrant.
int dither_model_bayer(int n, int x, int y) {
  int v = 0;
  for (int bit = 1; bit < n; bit *= 2) {
    const int qx = (x & bit) ? 1 : 0, qy = (y & bit) ? 1 : 0;
    const int quadrant = qy ? (qx ? 1 : 3) : (qx ? 2 : 0);  // [[0, 2], [3, 1]]
    v = v * 4 + quadrant;
  }
  return v;
}

// A 29 x 11 RGBA image of smooth ramps, some pixels below the alpha threshold and some
// already in the palette.
PixelBuffer dither_model_image() {
  PixelBuffer image(29, 11, PixelFormat::rgba8());
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 29; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = std::uint8_t(x * 9);
      p[1] = std::uint8_t(40 + y * 19);
      p[2] = std::uint8_t(230 - x * 4 - y * 6);
      p[3] = std::uint8_t((x * 7 + y * 3) % 11 == 0 ? 90 : 200 + (x % 5) * 10);
      if ((x + y) % 13 == 0) std::memcpy(p, &kDitherPalette[std::size_t(x % 7)], 3);
    }
  }
  return image;
}

std::vector<std::uint8_t> dither_model_apply(const PixelBuffer& image, PaletteDither dither, int threshold) {
  const int w = image.width(), h = image.height();
  std::vector<std::uint8_t> out(image.data().begin(), image.data().end());
  const auto px = [&](int x, int y) { return &out[(std::size_t(y) * w + x) * 4]; };
  std::vector<int> cur(std::size_t(w) * 3, 0), nxt(std::size_t(w) * 3, 0);
  for (int y = 0; y < h; ++y) {
    std::fill(nxt.begin(), nxt.end(), 0);
    const bool serpentine_back = dither == PaletteDither::floyd_steinberg && y % 2 == 1;
    for (int i = 0; i < w; ++i) {
      const int x = serpentine_back ? w - 1 - i : i;
      std::uint8_t* p = px(x, y);
      const bool takes_part = p[3] >= threshold;
      p[3] = takes_part ? 255 : 0;
      if (!takes_part) continue;
      if (dither == PaletteDither::floyd_steinberg) {
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = std::clamp(p[c] + cur[std::size_t(x) * 3 + c] / 16, 0, 255);
        const RgbColor s = dither_model_snap(v[0], v[1], v[2]);
        const int e[3] = {v[0] - s.r, v[1] - s.g, v[2] - s.b};
        p[0] = s.r, p[1] = s.g, p[2] = s.b;
        const int dir = serpentine_back ? -1 : 1;
        for (int c = 0; c < 3; ++c) {
          if (x + dir >= 0 && x + dir < w) {
            cur[std::size_t(x + dir) * 3 + c] += 7 * e[c];
            nxt[std::size_t(x + dir) * 3 + c] += 1 * e[c];
          }
          if (x - dir >= 0 && x - dir < w) nxt[std::size_t(x - dir) * 3 + c] += 3 * e[c];
          nxt[std::size_t(x) * 3 + c] += 5 * e[c];
        }
        continue;
      }
      int o = 0;
      if (dither == PaletteDither::bayer4) o = (dither_model_bayer(4, x, y) * 96 - 720) / 32;
      if (dither == PaletteDither::bayer8) o = (dither_model_bayer(8, x, y) * 96 - 3024) / 128;
      const RgbColor s = dither_model_snap(std::clamp(p[0] + o, 0, 255), std::clamp(p[1] + o, 0, 255),
                                           std::clamp(p[2] + o, 0, 255));
      p[0] = s.r, p[1] = s.g, p[2] = s.b;
    }
    std::swap(cur, nxt);
  }
  return out;
}

TEST(PaletteDitherValues, EveryDitherMatchesTheModel) {
  PaletteLut lut;
  lut.build(kDitherPalette);
  const struct {
    const char* name;
    PaletteDither dither;
    int threshold;
  } cases[] = {{"none", PaletteDither::none, 128},
               {"Floyd-Steinberg", PaletteDither::floyd_steinberg, 128},
               {"Floyd-Steinberg, every pixel", PaletteDither::floyd_steinberg, 0},
               {"Bayer 4", PaletteDither::bayer4, 128},
               {"Bayer 8", PaletteDither::bayer8, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer image = dither_model_image();
    const std::vector<std::uint8_t> expected = dither_model_apply(image, c.dither, c.threshold);
    apply_palette_to_pixels(image, lut, c.dither, std::uint8_t(c.threshold));
    const std::vector<std::uint8_t> got(image.data().begin(), image.data().end());
    int wrong = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
      if (std::memcmp(&got[i], &expected[i], 4) != 0 && ++wrong <= 4) {
        ADD_FAILURE() << "pixel " << (i / 4) % 29 << "," << (i / 4) / 29;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The index matrices and their first offsets, worked by hand.
TEST(PaletteDitherValues, BayerMatricesFromTheRecursion) {
  EXPECT_EQ(dither_model_bayer(4, 1, 0), 8);
  EXPECT_EQ(dither_model_bayer(4, 3, 0), 10);
  EXPECT_EQ(dither_model_bayer(4, 1, 1), 4);
  EXPECT_EQ(dither_model_bayer(8, 1, 0), 32);
  EXPECT_EQ(dither_model_bayer(8, 7, 0), 42);
  // A grey just below the middle of black and white: at (1, 0) of the 4 x 4 matrix the
  // offset is +1 and the pixel turns white; at (0, 0) it is -22 and stays black.
  PaletteLut lut;
  const std::vector<RgbColor> bw = {{0, 0, 0}, {255, 255, 255}};
  lut.build(bw);
  PixelBuffer row(2, 1, PixelFormat::rgb8());
  for (int x = 0; x < 2; ++x) std::memset(row.pixel(x, 0), 127, 3);
  apply_palette_to_pixels(row, lut, PaletteDither::bayer4, 128);
  EXPECT_EQ(row.pixel(0, 0)[0], 0);
  EXPECT_EQ(row.pixel(1, 0)[0], 255);
}

// Median cut against a hand-worked split: red spans most, then green.
TEST(PaletteDitherValues, MedianCutWorkedSplits) {
  const std::vector<PaletteColorCount> counts = {
      {{0, 0, 0}, 4}, {{0, 100, 0}, 2}, {{0, 120, 0}, 2}, {{200, 0, 0}, 1}, {{240, 10, 0}, 3}};
  // Box 1: red 0..240 (widest); sorted by red, total 12, target 6: black (4) + (0,100,0) (2)
  // reach 6, so the left box is {black, (0,100,0)} and the right the rest.
  // Box 2: the right box {(0,120,0), (200,0,0), (240,10,0)} has red range 240 and is split
  // first: sorted by red, total 6, target 3: (0,120,0) 2 + (200,0,0) 1 reach 3.
  const std::vector<RgbColor> three = median_cut_palette(counts, 3);
  // Boxes sorted by their first colour's key: {black, (0,100,0)}, {(0,120,0), (200,0,0)},
  // {(240,10,0)}; each the count-weighted rounded mean.
  const std::vector<RgbColor> expected = {{0, 33, 0}, {67, 80, 0}, {240, 10, 0}};
  EXPECT_EQ(three, expected);
}

}  // namespace
}  // namespace kestro
