// Tests of the pattern tile sampler: its set-up rule and the nearest, box and bilinear reads.
#include "vector/pattern_tile_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestro {
namespace {

// A 4 x 2 tile; pixel (x, y) has red 10 x x + 100 x y, green 7, blue x, alpha a.
PixelBuffer tile(PixelFormat format, std::uint8_t a = 255) {
  PixelBuffer buffer(4, 2, format);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      std::uint8_t* p = buffer.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(10 * x + 100 * y);
      p[1] = 7;
      p[2] = static_cast<std::uint8_t>(x);
      if (format.channels == 4) {
        p[3] = a;
      }
    }
  }
  return buffer;
}

TEST(PatternTileSampler, SetUpPicksTheReadingMode) {
  const PixelBuffer t = tile(PixelFormat::rgba8());
  struct Case {
    const char* name;
    double scale;
    double angle;
    bool rotated;
    bool nearest;
    bool box;
    double inverse_scale;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"100 %", 1.0, 0.0, false, true, false, 1.0},
      {"reduced", 0.5, 0.0, false, false, true, 2.0},
      {"below the floor", 0.005, 0.0, false, false, true, 100.0},
      {"enlarged", 2.0, 0.0, false, false, false, 0.5},
      {"rotated", 1.0, 30.0, true, false, false, 1.0},
      {"tiny angle", 0.5, 1e-10, false, false, true, 2.0},
      {"scale not a number", nan, 0.0, false, true, false, 1.0},
      {"scale infinite", std::numeric_limits<double>::infinity(), 0.0, false, true, false, 1.0},
      {"angle not finite", 1.0, std::numeric_limits<double>::infinity(), false, true, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PatternTileSampler s = make_pattern_tile_sampler(t, c.scale, c.angle, 3.0, -2.0);
    EXPECT_EQ(s.rotated, c.rotated);
    EXPECT_EQ(s.nearest, c.nearest);
    EXPECT_EQ(s.box, c.box);
    EXPECT_DOUBLE_EQ(s.inverse_scale, c.inverse_scale);
    EXPECT_EQ(s.origin_x, 3.0);
    EXPECT_EQ(s.origin_y, -2.0);
  }
}

// A phase that is not finite would leave no tile position to read; it counts as 0.
TEST(PatternTileSampler, OriginThatIsNotFiniteCountsAsZero) {
  const PixelBuffer t = tile(PixelFormat::rgba8());
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
    SCOPED_TRACE(bad);
    const PatternTileSampler s = make_pattern_tile_sampler(t, 1.0, 0.0, bad, bad);
    EXPECT_EQ(s.origin_x, 0.0);
    EXPECT_EQ(s.origin_y, 0.0);
    EXPECT_EQ(s.sample(1, 1).color.r, 110);
  }
}

TEST(PatternTileSampler, NearestRepeatsPixelForPixel) {
  const PixelBuffer t = tile(PixelFormat::rgb8());
  const PatternTileSampler s = make_pattern_tile_sampler(t, 1.0, 0.0, 3.0, 1.0);
  const PatternSample origin = s.sample(3, 1);
  EXPECT_EQ(origin.color, (RgbColor{0, 7, 0}));
  EXPECT_EQ(origin.alpha, 1.0f);
  EXPECT_EQ(s.sample(2, 1).color, (RgbColor{30, 7, 3}));   // the last column
  EXPECT_EQ(s.sample(4, 0).color, (RgbColor{110, 7, 1}));  // the row above wraps to row 1
  EXPECT_EQ(s.sample(3 + 4000, 1 - 2000).color, origin.color);
}

TEST(PatternTileSampler, BoxAveragesTheFootprint) {
  const PixelBuffer t = tile(PixelFormat::rgba8(), 128);
  const PatternTileSampler half = make_pattern_tile_sampler(t, 0.5, 0.0, 0.0, 0.0);
  const PatternSample s = half.sample(0, 0);  // tile pixels (0..1, 0..1)
  EXPECT_EQ(s.color, (RgbColor{55, 7, 1}));   // (0 + 10 + 100 + 110) / 4, (0 + 1 + 0 + 1) / 4
  EXPECT_FLOAT_EQ(s.alpha, 128.0f / 255.0f);

  // Colours are averaged by area alone: a transparent black pixel pulls toward black.
  PixelBuffer mixed(2, 1, PixelFormat::rgba8());
  mixed.pixel(0, 0)[0] = 200;
  mixed.pixel(0, 0)[3] = 255;
  const PatternSample m = make_pattern_tile_sampler(mixed, 0.5, 0.0, 0.0, 0.0).sample(0, 0);
  EXPECT_EQ(m.color, (RgbColor{100, 0, 0}));
  EXPECT_FLOAT_EQ(m.alpha, 0.5f);
}

TEST(PatternTileSampler, BilinearInterpolatesAndWraps) {
  const PixelBuffer t = tile(PixelFormat::rgb8());
  const PatternTileSampler twice = make_pattern_tile_sampler(t, 2.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(twice.sample(1, 0).color.r, 5);   // halfway between columns 0 and 1
  EXPECT_EQ(twice.sample(7, 0).color.r, 15);  // halfway from the last column back to the first
  EXPECT_EQ(twice.sample(0, 1).color.r, 50);  // halfway between rows

  // A quarter turn maps document x onto tile y.
  const PatternTileSampler turned = make_pattern_tile_sampler(t, 1.0, 90.0, 0.0, 0.0);
  EXPECT_EQ(turned.sample(1, 0).color.r, 100);
}

TEST(PatternTileSampler, UnreadableInputsGiveNothing) {
  const PixelBuffer t = tile(PixelFormat::rgba8());
  PatternTileSampler s = make_pattern_tile_sampler(t, 2.0, 0.0, 1e300, 0.0);
  EXPECT_EQ(s.sample(0, 0).alpha, 1.0f);  // finite: wraps
  s.origin_x = std::numeric_limits<double>::infinity();
  EXPECT_EQ(s.sample(0, 0).alpha, 0.0f);
  s.tile = nullptr;
  EXPECT_EQ(s.sample(0, 0).alpha, 0.0f);
  const PixelBuffer gray(3, 3, PixelFormat::gray8());
  EXPECT_EQ(make_pattern_tile_sampler(gray, 1.0, 0.0, 0.0, 0.0).sample(0, 0).alpha, 0.0f);
}

}  // namespace
}  // namespace kestro
