// Tests of the exact and chamfer distance transforms and the source strengths of blobs.
#include "styles/distance_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kestro::render_detail {
namespace {

// Checks the distance transforms that measure how far each pixel lies from a source, and the
// strength a source passes on. The exact transform works on squared distances, first in one
// dimension and then over planes compared with a brute-force search. The chamfer transform yields
// a distance and a strength per pixel; its update rule and the per-blob source strengths are also
// tested on their own. This value marks pixels that no source reaches, in the inputs as well as in
// the expected results.
constexpr float kFar = 1e20f;

TEST(DistanceTransform, OneDimensionalEnvelope) {
  struct Case {
    const char* name;
    std::vector<float> f;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"two seeds", {0, kFar, kFar, 0}, {0, 1, 1, 0}},
      {"single sample", {7.5f}, {7.5f}},
      {"raised seed", {kFar, 4, kFar, kFar, kFar}, {5, 4, 5, 8, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.f.size());
    std::vector<float> d(c.f.size());
    std::vector<int> v(c.f.size());
    // The envelope of n parabolas needs up to n + 1 boundaries, so z is one longer than v.
    std::vector<double> z(c.f.size() + 1);
    squared_distance_transform_1d(c.f.data(), d.data(), v.data(), z.data(), n);
    EXPECT_EQ(d, c.expected);
  }
}

TEST(DistanceTransform, ExactTransformMatchesBruteForceOnRandomPlanes) {
  // The fixed seed makes runs repeatable. Standard libraries may still draw different planes from
  // it, which does no harm because the expected distances come from the seeds actually drawn.
  std::mt19937 random(7);
  struct Size {
    int w;
    int h;
    double density;
  };
  for (const Size size : {Size{1, 1, 1.0}, Size{1, 9, 0.2}, Size{13, 1, 0.2}, Size{17, 11, 0.05},
                          Size{23, 29, 0.3}, Size{40, 8, 0.01}}) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    std::bernoulli_distribution seeded(size.density);
    std::vector<float> plane(static_cast<std::size_t>(size.w * size.h), kFar);
    std::vector<std::pair<int, int>> seeds;
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        if (seeded(random)) {
          plane[static_cast<std::size_t>(y * size.w + x)] = 0.0f;
          seeds.emplace_back(x, y);
        }
      }
    }
    // The plane is overwritten in place, so the seed positions have to be collected beforehand.
    exact_squared_distance_transform(plane, size.w, size.h);
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) {
        // A plane that drew no seeds must keep kFar everywhere. Other results are small whole
        // numbers that float holds exactly, which is why the comparison below needs no tolerance.
        float best = kFar;
        for (const auto& [sx, sy] : seeds) {
          best = std::min(best, static_cast<float>((x - sx) * (x - sx) + (y - sy) * (y - sy)));
        }
        ASSERT_EQ(plane[static_cast<std::size_t>(y * size.w + x)], best) << x << "," << y;
      }
    }
  }
}

TEST(DistanceTransform, ChamferStepsFromOneSeed) {
  const int w = 7;
  const int h = 7;
  std::vector<float> mask(w * h, 0.0f);
  mask[3 * w + 3] = 0.6f;
  std::vector<float> distance;
  std::vector<float> strength;
  chamfer_distance_and_strengths(mask, w, h, distance, strength);
  struct Case {
    int dx;
    int dy;
    float distance;
  };
  // Paths consist of straight steps of 1 and diagonal steps of sqrt 2, so (2, 1) costs 2.414
  // rather than the Euclidean 2.236. The source's strength of 0.6 travels along unchanged and does
  // not alter the distance.
  for (const Case c : {Case{0, 0, 0.0f}, Case{1, 0, 1.0f}, Case{0, -2, 2.0f}, Case{-3, 0, 3.0f},
                       Case{1, 1, 1.4142135f}, Case{-2, -2, 2.828427f}, Case{2, 1, 2.4142135f}}) {
    const std::size_t p = static_cast<std::size_t>((3 + c.dy) * w + 3 + c.dx);
    EXPECT_FLOAT_EQ(distance[p], c.distance) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(strength[p], 0.6f);
  }
}

TEST(DistanceTransform, ChamferOfEmptyMaskReachesNothing) {
  const std::vector<float> mask(12, 0.0f);
  std::vector<float> distance;
  std::vector<float> strength;
  chamfer_distance_and_strengths(mask, 4, 3, distance, strength);
  // Both outputs are passed in empty and come back sized to the mask, with distance kFar and
  // strength 0 where there is no source.
  EXPECT_EQ(distance, std::vector<float>(12, kFar));
  EXPECT_EQ(strength, std::vector<float>(12, 0.0f));
}

TEST(DistanceTransform, EqualDistanceTakesTheStrongerSource) {
  // Sources at either end of a row, the middle pixel equally far from both.
  for (const bool strong_first : {true, false}) {
    std::vector<float> mask{strong_first ? 0.9f : 0.3f, 0.0f, 0.0f, 0.0f,
                            strong_first ? 0.3f : 0.9f};
    std::vector<float> distance;
    std::vector<float> strength;
    chamfer_distance_and_strengths(mask, 5, 1, distance, strength);
    EXPECT_FLOAT_EQ(distance[2], 2.0f);
    EXPECT_FLOAT_EQ(strength[2], 0.9f) << strong_first;
  }
}

TEST(DistanceTransform, RelaxationRule) {
  struct Case {
    const char* name;
    float distance;
    float strength;
    float candidate_distance;
    float candidate_strength;
    bool taken;
  };
  // A stronger candidate may win even when slightly longer: 0.0005 extra is accepted, 0.01 is not.
  // A shorter one wins even if weaker, but a candidate of strength 0 is refused however short it
  // is.
  const Case cases[] = {
      {"stronger within tolerance", 3.0f, 0.3f, 3.0005f, 0.9f, true},
      {"stronger but longer", 3.0f, 0.3f, 3.01f, 0.9f, false},
      {"shorter and weaker", 3.01f, 0.9f, 3.0f, 0.3f, true},
      {"equal strength tie", 3.0f, 0.5f, 3.0f, 0.5f, false},
      {"no strength", 5.0f, 0.5f, 1.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float d = c.distance;
    float s = c.strength;
    relax_distance(d, s, c.candidate_distance, c.candidate_strength);
    // Distance and strength change together or not at all; a mix would pair one source's distance
    // with another's strength.
    EXPECT_EQ(d, c.taken ? c.candidate_distance : c.distance);
    EXPECT_EQ(s, c.taken ? c.candidate_strength : c.strength);
  }
}

TEST(DistanceTransform, SourceStrengthsPerBlob) {
  // Two blobs touching at a corner form one; a third stays apart; values above 1 count as 1.
  const std::vector<float> mask{
      0.2f, 0.0f, 0.0f, 0.0f, 0.0f,  //
      0.0f, 0.5f, 0.0f, 0.0f, 0.3f,  //
      0.0f, 0.0f, 0.0f, 0.0f, 0.1f,  //
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  //
      4.0f, 0.0f, 0.0f, 0.0f, 0.0f,
  };
  // Each nonzero pixel takes the maximum of its blob, so 0.2 becomes 0.5 through the diagonal
  // contact and 0.1 becomes 0.3. Zero pixels stay 0.
  const std::vector<float> strengths = layer_style_source_strengths(mask, 5, 5);
  const std::vector<float> expected{
      0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  //
      0.0f, 0.5f, 0.0f, 0.0f, 0.3f,  //
      0.0f, 0.0f, 0.0f, 0.0f, 0.3f,  //
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  //
      1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
  };
  EXPECT_EQ(strengths, expected);
}

}  // namespace
}  // namespace kestro::render_detail
