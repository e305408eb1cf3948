// Tests of the stroke distance fields: whole-pixel distances against brute force, band
// coverage, the fine grid at hard and soft edges, its whole-pixel fallback for large planes,
// and the half-coverage probe.
#include "styles/stroke_distance_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kestro::render_detail {
namespace {

TEST(StrokeDistanceField, EqualsBruteForceOnBothSides) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-0.5f, 1.0f);
  constexpr int kW = 23;
  constexpr int kH = 17;
  std::vector<float> plane(kW * kH);
  for (float& v : plane) v = value(random) > 0.6f ? value(random) : 0.0f;
  for (const bool seed_side : {true, false}) {
    SCOPED_TRACE(seed_side);
    const std::vector<float> field = stroke_distance_field(plane, kW, kH, seed_side);
    ASSERT_EQ(field.size(), plane.size());
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        float best = 1e30f;
        for (int q = 0; q < kW * kH; ++q) {
          if ((plane[q] > 0.0f) != seed_side) continue;
          const float dx = static_cast<float>(q % kW - x);
          const float dy = static_cast<float>(q / kW - y);
          best = std::min(best, std::sqrt(dx * dx + dy * dy));
        }
        EXPECT_FLOAT_EQ(field[y * kW + x], best) << x << "," << y;
      }
    }
  }
}

TEST(StrokeDistanceField, WithoutSeedsEveryDistanceIsAbout1e10) {
  const std::vector<float> field = stroke_distance_field(std::vector<float>(12, 0.0f), 4, 3, true);
  for (const float d : field) EXPECT_NEAR(d, 1e10f, 1e4f);
  EXPECT_TRUE(stroke_distance_field({}, 0, 0, true).empty());
  EXPECT_TRUE(stroke_distance_field(std::vector<float>(5, 1.0f), 4, 3, true).empty());
}

TEST(StrokeDistanceField, BandCoverage) {
  struct Case {
    float distance, extent, expected;
  };
  for (const Case c : {Case{3.5f, 3.0f, 0.5f}, Case{4.0f, 3.0f, 0.0f}, Case{0.0f, 0.0f, 0.0f},
                       Case{3.0f, 3.0f, 1.0f}, Case{0.0f, 2.0f, 1.0f}, Case{1.0f, -1.0f, 0.0f},
                       Case{1e10f, 3.0f, 0.0f}}) {
    EXPECT_FLOAT_EQ(stroke_band_coverage(c.distance, c.extent), c.expected)
        << c.distance << " " << c.extent;
  }
}

// A plane with a vertical edge: columns below `edge` hold `inside`, the rest 0.
std::vector<float> edge_plane(int w, int h, int edge, float inside, float edge_value) {
  std::vector<float> plane(static_cast<std::size_t>(w) * h, 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < edge; ++x) plane[y * w + x] = inside;
    plane[y * w + edge] = edge_value;
  }
  return plane;
}

TEST(StrokeDistanceField, FineGridAtHardAndSoftEdges) {
  constexpr int kW = 12;
  constexpr int kH = 5;
  std::vector<float> outer;
  std::vector<float> inner;
  // A hard edge after column 5 (column 6 holds 0): the fine fill ends at 5 + 1/3, so the
  // neighbours on both sides read 1, as whole pixels would.
  stroke_subpixel_distance_fields(edge_plane(kW, kH, 6, 1.0f, 0.0f), kW, kH, true, true, outer,
                                  inner);
  EXPECT_FLOAT_EQ(outer[2 * kW + 6], 1.0f);
  EXPECT_FLOAT_EQ(outer[2 * kW + 8], 3.0f);
  EXPECT_FLOAT_EQ(outer[2 * kW + 5], 0.0f);
  EXPECT_FLOAT_EQ(inner[2 * kW + 5], 1.0f);
  EXPECT_FLOAT_EQ(inner[2 * kW + 3], 3.0f);
  EXPECT_FLOAT_EQ(inner[2 * kW + 6], 0.0f);
  // Column 6 at 0.8 moves the half level to 6 + 1/3 + ...: column 6 is filled and column 7
  // is two fine steps from the last filled point (6 + 1/3): 2/3 + 1/3.
  stroke_subpixel_distance_fields(edge_plane(kW, kH, 6, 1.0f, 0.8f), kW, kH, true, false, outer,
                                  inner);
  EXPECT_FLOAT_EQ(outer[2 * kW + 6], 0.0f);
  EXPECT_FLOAT_EQ(outer[2 * kW + 7], 1.0f);
  // Only what is asked for is written.
  std::vector<float> untouched{42.0f};
  stroke_subpixel_distance_fields(edge_plane(kW, kH, 6, 1.0f, 0.5f), kW, kH, false, false,
                                  untouched, untouched);
  EXPECT_EQ(untouched, std::vector<float>{42.0f});
}

TEST(StrokeDistanceField, LargePlanesUseWholePixelsOfTheHalfLevel) {
  constexpr int kW = 1100;
  constexpr int kH = 1000;
  std::vector<float> shape = edge_plane(kW, kH, 500, 1.0f, 0.6f);
  std::vector<float> outer;
  std::vector<float> inner;
  stroke_subpixel_distance_fields(shape, kW, kH, true, true, outer, inner);
  std::vector<float> binary(shape.size());
  for (std::size_t i = 0; i < shape.size(); ++i) binary[i] = shape[i] >= 0.5f ? 1.0f : 0.0f;
  EXPECT_EQ(outer, stroke_distance_field(binary, kW, kH, true));
  EXPECT_EQ(inner, stroke_distance_field(binary, kW, kH, false));
  EXPECT_FLOAT_EQ(outer[400 * kW + 503], 3.0f);
}

TEST(StrokeDistanceField, HalfCoverageProbe) {
  constexpr int kW = 15;
  std::vector<float> matte(kW * kW, 0.0f);
  matte[5 * kW + 5] = 1.0f;  // half level a third of a pixel around (5, 5) on the fine grid
  EXPECT_TRUE(stroke_matte_reaches_half_coverage_near(matte, kW, kW, 8, 5, 3.0f));
  EXPECT_FALSE(stroke_matte_reaches_half_coverage_near(matte, kW, kW, 9, 5, 3.0f));
  EXPECT_TRUE(stroke_matte_reaches_half_coverage_near(matte, kW, kW, 5, 5, 0.0f));
  EXPECT_FALSE(stroke_matte_reaches_half_coverage_near(matte, kW, kW, 8, 5, -1.0f));
  EXPECT_FALSE(stroke_matte_reaches_half_coverage_near(matte, kW, kW, 8, 5, std::nanf("")));
  // Outside the plane the nearest row and column are repeated.
  std::vector<float> top(kW * kW, 0.0f);
  top[5] = 1.0f;
  EXPECT_TRUE(stroke_matte_reaches_half_coverage_near(top, kW, kW, 5, -6, 3.0f));
}

}  // namespace
}  // namespace kestro::render_detail
