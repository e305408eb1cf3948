// Tests of the pattern tile sampler: its set-up rule and the nearest, box and bilinear reads.
#include "vector/pattern_tile_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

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

// The sampler as its definition states it, tile indices reduced by the library's remainder
// (std::fmod): where a coordinate lands, not how fast.
PatternSample fmod_reference(const PixelBuffer& t, const PatternTileSampler& s, int x, int y) {
  const int w = t.width();
  const int h = t.height();
  const auto reduce = [](double& v, int n) {
    if (!std::isfinite(v)) return false;
    v = std::fmod(v, double(n));
    if (v < 0.0) v += double(n);
    return true;
  };
  const auto at = [&](std::int64_t i, std::int64_t j) {
    const auto wrap = [](std::int64_t k, int n) {
      const auto r = static_cast<int>(k % n);
      return r < 0 ? r + n : r;
    };
    return t.pixel(wrap(i, w), wrap(j, h));
  };
  const auto alpha = [](const std::uint8_t* p) { return static_cast<float>(p[3]) / 255.0f; };
  const double px = x;
  const double py = y;
  const double dx = px - s.origin_x;
  const double dy = py - s.origin_y;
  if (s.box) {
    double x0 = dx * s.inverse_scale, x1 = (px + 1.0 - s.origin_x) * s.inverse_scale;
    double y0 = dy * s.inverse_scale, y1 = (py + 1.0 - s.origin_y) * s.inverse_scale;
    const double span_x = x1 - x0, span_y = y1 - y0;
    if (!reduce(x0, w) || !reduce(y0, h)) return {};
    x1 = x0 + span_x;
    y1 = y0 + span_y;
    double total = 0, r = 0, g = 0, b = 0, a = 0;
    for (auto j = static_cast<std::int64_t>(std::floor(y0)); j < static_cast<std::int64_t>(std::ceil(y1)); ++j) {
      const double wy = std::min(double(j) + 1.0, y1) - std::max(double(j), y0);
      if (!(wy > 0.0)) continue;
      for (auto i = static_cast<std::int64_t>(std::floor(x0)); i < static_cast<std::int64_t>(std::ceil(x1)); ++i) {
        const double wx = std::min(double(i) + 1.0, x1) - std::max(double(i), x0);
        if (!(wx > 0.0)) continue;
        const std::uint8_t* p = at(i, j);
        total += wx * wy;
        r += wx * wy * p[0];
        g += wx * wy * p[1];
        b += wx * wy * p[2];
        a += wx * wy * static_cast<double>(alpha(p));
      }
    }
    if (!(total > 0.0)) return {};
    const auto c = [total](double v) { return std::uint8_t(std::clamp<long>(std::lround(v / total), 0, 255)); };
    return {{c(r), c(g), c(b)}, std::clamp(static_cast<float>(a / total), 0.0f, 1.0f)};
  }
  if (s.nearest) {
    double u = px + 0.5 - s.origin_x, v = py + 0.5 - s.origin_y;
    if (!reduce(u, w) || !reduce(v, h)) return {};
    const std::uint8_t* p = at(static_cast<std::int64_t>(std::floor(u)), static_cast<std::int64_t>(std::floor(v)));
    return {{p[0], p[1], p[2]}, alpha(p)};
  }
  double u = s.rotated ? dx * s.cos_angle - dy * s.sin_angle : dx;
  double v = s.rotated ? dx * s.sin_angle + dy * s.cos_angle : dy;
  u *= s.inverse_scale;
  v *= s.inverse_scale;
  if (!reduce(u, w) || !reduce(v, h)) return {};
  const auto x0 = static_cast<std::int64_t>(std::floor(u)), y0 = static_cast<std::int64_t>(std::floor(v));
  const auto fx = static_cast<float>(u - std::floor(u)), fy = static_cast<float>(v - std::floor(v));
  const std::uint8_t* q[4] = {at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1)};
  const auto mix = [fx, fy](float c00, float c10, float c01, float c11) {
    const float top = c00 + (c10 - c00) * fx;
    const float bottom = c01 + (c11 - c01) * fx;
    return top + (bottom - top) * fy;
  };
  const auto c = [&](int k) {
    return std::uint8_t(std::clamp(std::lroundf(mix(q[0][k], q[1][k], q[2][k], q[3][k])), 0L, 255L));
  };
  return {{c(0), c(1), c(2)}, std::clamp(mix(alpha(q[0]), alpha(q[1]), alpha(q[2]), alpha(q[3])), 0.0f, 1.0f)};
}

// Pixels and origins of every size, down to 1e-300 and up to 2^52 (where a remainder's last bits
// and a rounded addition of the tile's side decide the tile pixel), in every reading mode: the
// sampler, and a row of it (wrapping the tile), read what the library's remainder places there, to the bit.
TEST(PatternTileSampler, ReadsWhereTheLibrarysRemainderPlacesIt) {
  PixelBuffer t(5, 3, PixelFormat::rgba8());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      std::uint8_t* p = t.pixel(x, y);
      p[0] = std::uint8_t(51 * x);
      p[1] = std::uint8_t(120 * y + 7 * x);
      p[2] = std::uint8_t((x + y) % 2 == 0 ? 250 : 5);
      p[3] = std::uint8_t(80 + 40 * y + 9 * x);
    }
  }
  const double origins[] = {0.0,    1e-300, -1e-300, 1e-20,  -1e-20,         0.1,         -0.3,
                            2.5,    -7.25,  4096.3,  -2047.7, 1048575.3,     -1048575.3,  0x1p40 + 0.5,
                            -0x1p45, 0x1p52 - 1.0, -0x1p52 + 3.0, 0x1p53, 123456789.123, -5.0 + 1e-12,
                            // A pixel's position a last bit below a whole number (and a period),
                            // whose remainder put back into the period rounds up to the next one.
                            0.5 + 0x1p-53,  3.5 + 0x1p-51};
  const double scales[] = {1.0, 0.37, 1.7, 1.3};
  const double angles[] = {0.0, 0.0, 0.0, 33.0};
  std::mt19937_64 random(5);
  std::uniform_int_distribution<int> far(-(1 << 30), 1 << 30);
  std::uniform_int_distribution<int> near(-40, 40);
  constexpr std::size_t kOrigins = std::size(origins);
  for (std::size_t mode = 0; mode < 4; ++mode) {
    for (std::size_t o = 0; o < kOrigins; ++o) {
      const double ox = origins[o];
      for (const double oy : {origins[(o + 3) % kOrigins], -ox}) {
        const PatternTileSampler s = make_pattern_tile_sampler(t, scales[mode], angles[mode], ox, oy);
        for (int k = 0; k < 40; ++k) {
          const int x = k % 2 == 0 ? near(random) : far(random);
          const int y = k % 4 < 2 ? near(random) : far(random);
          const PatternSample want = fmod_reference(t, s, x, y);
          // A row long enough to wrap the tile several times, and to cross from negative
          // positions to positive ones near the origin.
          std::array<PatternSample, 23> row{};
          s.sample_row(x, y, int(row.size()), row.data());
          for (int i = 0; i < int(row.size()); ++i) {
            const PatternSample got = i == 0 ? s.sample(x, y) : row[std::size_t(i)];
            const PatternSample expected = i == 0 ? want : fmod_reference(t, s, x + i, y);
            ASSERT_EQ(got.color, expected.color) << mode << " " << ox << " " << oy << " at " << x + i << ", " << y;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got.alpha), std::bit_cast<std::uint32_t>(expected.alpha))
                << mode << " " << ox << " " << oy << " at " << x + i << ", " << y;
          }
          ASSERT_EQ(row[0].color, want.color);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestro
