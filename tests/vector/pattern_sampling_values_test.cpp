// The pattern sampler's colour and alpha at every pixel of a window against a model written
// from its definition, on a tile whose every row and column differs, so that a rotation in
// the wrong sense, a swapped axis or a scale applied the wrong way lands on other pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vector/pattern_tile_sampler.h"

namespace kestro {
namespace {

constexpr int kPatternW = 5;
constexpr int kPatternH = 7;

PixelBuffer pattern_values_tile() {
  PixelBuffer tile(kPatternW, kPatternH, PixelFormat::rgba8());
  for (int y = 0; y < kPatternH; ++y) {
    for (int x = 0; x < kPatternW; ++x) {
      std::uint8_t* p = tile.pixel(x, y);
      p[0] = std::uint8_t(40 * x + 3 * y);
      p[1] = std::uint8_t(30 * y + 7 * x);
      p[2] = std::uint8_t((x * 53 + y * 97) % 256);
      p[3] = std::uint8_t(95 + 20 * x + 9 * y);
    }
  }
  return tile;
}

struct PatternModelSample {
  double r, g, b, a;
};

PatternModelSample pattern_model_texel(const PixelBuffer& tile, long i, long j) {
  i = ((i % kPatternW) + kPatternW) % kPatternW;
  j = ((j % kPatternH) + kPatternH) % kPatternH;
  const std::uint8_t* p = tile.pixel(int(i), int(j));
  return {double(p[0]), double(p[1]), double(p[2]), p[3] / 255.0};
}

// The pattern at document pixel (x, y) for a scale, an angle in degrees and an origin.
PatternModelSample pattern_model_sample(const PixelBuffer& tile, double scale, double angle,
                                        double ox, double oy, int x, int y) {
  const double s = std::max(scale, 0.01);
  const double inv = 1.0 / s;
  const double rad = angle * std::numbers::pi / 180.0;
  const bool rotated = std::fabs(rad) > 1e-9;
  if (!rotated && std::fabs(s - 1.0) < 1e-6) {
    return pattern_model_texel(tile, long(std::floor(x + 0.5 - ox)), long(std::floor(y + 0.5 - oy)));
  }
  if (!rotated && s < 1.0) {
    const double x0 = (x - ox) * inv, x1 = (x + 1 - ox) * inv;
    const double y0 = (y - oy) * inv, y1 = (y + 1 - oy) * inv;
    PatternModelSample sum{0, 0, 0, 0};
    double weight = 0.0;
    for (long j = long(std::floor(y0)); j < long(std::ceil(y1)); ++j) {
      const double wy = std::min(j + 1.0, y1) - std::max(double(j), y0);
      for (long i = long(std::floor(x0)); i < long(std::ceil(x1)); ++i) {
        const double w = wy * (std::min(i + 1.0, x1) - std::max(double(i), x0));
        if (w <= 0) continue;
        const PatternModelSample t = pattern_model_texel(tile, i, j);
        sum.r += w * t.r, sum.g += w * t.g, sum.b += w * t.b, sum.a += w * t.a;
        weight += w;
      }
    }
    return {sum.r / weight, sum.g / weight, sum.b / weight, sum.a / weight};
  }
  const double dx = x - ox, dy = y - oy;
  // A positive angle turns the pattern counter-clockwise in tile space: the document offset
  // is turned by the angle to find the tile position.
  const double u = rotated ? dx * std::cos(rad) - dy * std::sin(rad) : dx;
  const double v = rotated ? dx * std::sin(rad) + dy * std::cos(rad) : dy;
  const double tx = u * inv, ty = v * inv;
  const long i = long(std::floor(tx)), j = long(std::floor(ty));
  const double fx = tx - std::floor(tx), fy = ty - std::floor(ty);
  const auto lerp = [&](auto field) {
    const double c00 = field(pattern_model_texel(tile, i, j));
    const double c10 = field(pattern_model_texel(tile, i + 1, j));
    const double c01 = field(pattern_model_texel(tile, i, j + 1));
    const double c11 = field(pattern_model_texel(tile, i + 1, j + 1));
    return (c00 * (1 - fx) + c10 * fx) * (1 - fy) + (c01 * (1 - fx) + c11 * fx) * fy;
  };
  return {lerp([](const PatternModelSample& t) { return t.r; }),
          lerp([](const PatternModelSample& t) { return t.g; }),
          lerp([](const PatternModelSample& t) { return t.b; }),
          lerp([](const PatternModelSample& t) { return t.a; })};
}

TEST(PatternSamplingValues, EveryModeMatchesTheModel) {
  const PixelBuffer tile = pattern_values_tile();
  struct Case {
    const char* name;
    double scale, angle, ox, oy;
  };
  const Case cases[] = {
      {"nearest, shifted", 1.0, 0.0, 2.25, -1.5},
      {"box at 0.6", 0.6, 0.0, 1.5, 0.75},
      {"box at 0.25", 0.25, 0.0, -3.0, 2.0},
      {"bilinear at 1.7", 1.7, 0.0, 0.5, 3.25},
      {"turned +30", 1.0, 30.0, 2.0, 1.0},
      {"turned -30", 1.0, -30.0, 2.0, 1.0},
      {"turned +90", 1.0, 90.0, 0.0, 0.0},
      {"turned +200 at 2.5", 2.5, 200.0, -4.5, 6.0},
      {"turned -17.3 at 0.8", 0.8, -17.3, 1.25, -2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PatternTileSampler sampler = make_pattern_tile_sampler(tile, c.scale, c.angle, c.ox, c.oy);
    int wrong = 0;
    for (int y = -6; y < 18; ++y) {
      for (int x = -6; x < 18; ++x) {
        const PatternSample got = sampler.sample(x, y);
        const PatternModelSample want = pattern_model_sample(tile, c.scale, c.angle, c.ox, c.oy, x, y);
        // The sampler interpolates in single precision and rounds once: one step at most.
        const bool same = std::abs(got.color.r - want.r) <= 1.0 && std::abs(got.color.g - want.g) <= 1.0 &&
                          std::abs(got.color.b - want.b) <= 1.0 && std::abs(got.alpha - want.a) <= 1e-5;
        if (!same && ++wrong <= 4) {
          ADD_FAILURE() << "at " << x << "," << y << " got " << int(got.color.r) << " " << int(got.color.g)
                        << " " << int(got.color.b) << " " << got.alpha << " expected " << want.r << " "
                        << want.g << " " << want.b << " " << want.a;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Worked numbers for the sense of the rotation: at +90 degrees the document offset (1, 0)
// reads tile position (0, 1), and (0, 1) reads (-1, 0), the last column.
TEST(PatternSamplingValues, QuarterTurnReadsTheWorkedTilePixels) {
  const PixelBuffer tile = pattern_values_tile();
  const PatternTileSampler turned = make_pattern_tile_sampler(tile, 1.0, 90.0, 0.0, 0.0);
  const auto red = [&](int x, int y) { return int(tile.pixel(x, y)[0]); };
  EXPECT_EQ(turned.sample(1, 0).color.r, red(0, 1));
  EXPECT_EQ(turned.sample(0, 1).color.r, red(kPatternW - 1, 0));
  EXPECT_EQ(turned.sample(2, 3).color.r, red(kPatternW - 3, 2));
  const PatternTileSampler back = make_pattern_tile_sampler(tile, 1.0, -90.0, 0.0, 0.0);
  EXPECT_EQ(back.sample(1, 0).color.r, red(0, kPatternH - 1));
  EXPECT_EQ(back.sample(0, 1).color.r, red(1, 0));
}

}  // namespace
}  // namespace kestro
