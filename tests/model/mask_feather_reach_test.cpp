// Tests of the bound on where a feathered plane can depart from its uniform value, against the
// blur of whole planes worked out sample by sample.
#include "model/mask_feather_reach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "model/mask_feather.h"

namespace kestro {
namespace {

// The smallest rectangle of a plane's samples more than `tolerance` from `beyond`.
Rect departing_rect(const std::vector<std::uint16_t>& plane, int width, int height, std::uint16_t beyond,
                    int tolerance) {
  int left = width, top = height, right = 0, bottom = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sample = plane[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      if (std::abs(sample - int(beyond)) <= tolerance) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  return right > left ? Rect{left, top, right - left, bottom - top} : Rect{};
}

struct Pattern {
  const char* name;
  // A 16-bit sample of the varying rectangle of w x h over the uniform value `beyond`.
  std::function<int(int x, int y, int w, int h, int beyond)> value;
};

TEST(MaskFeatherReach, HoldsEveryDepartureTheBlurLeavesAndLittleMore) {
  std::mt19937 random(7);
  const Pattern patterns[] = {
      {"filled", [](int, int, int, int, int) { return 65535; }},
      {"rhombus",  // as a shape's drawing: its edge half covered, the uniform value around it
       [](int x, int y, int w, int h, int beyond) {
         const double u = std::abs((x + 0.5) / w - 0.5) * 2 + std::abs((y + 0.5) / h - 0.5) * 2;
         return u <= 1.0 ? 65535 : u <= 1.08 ? (65535 + beyond) / 2 : beyond;
       }},
      {"faint", [](int, int, int, int, int) { return 900; }},
      {"noise", [&random](int, int, int, int, int) { return int(random() % 65536); }},
  };
  const struct {
    double feather;
    Rect varying;  // in a plane grown by the blur's reach around it
    std::uint16_t beyond;
    int tolerance;
  } cases[] = {
      {2, {0, 0, 30, 8}, 0, 128},          {2, {0, 0, 9, 40}, 65535, 128},   {5, {0, 0, 41, 17}, 0, 128},
      {10, {0, 0, 60, 12}, 13107, 128},    {10, {0, 0, 3, 3}, 0, 0},         {24, {0, 0, 50, 70}, 0, 128},
      {24, {0, 0, 50, 70}, 32768, 0},      {40, {0, 0, 120, 20}, 0, 128},    {60, {0, 0, 30, 90}, 65535, 128},
  };
  for (const auto& c : cases) {
    for (const Pattern& pattern : patterns) {
      const std::array<int, 3> radii = mask_feather_box_radii(c.feather);
      const int s = radii[0] + radii[1] + radii[2];
      const int width = c.varying.width + 2 * s;
      const int height = c.varying.height + 2 * s;
      SCOPED_TRACE(testing::Message() << pattern.name << " feather " << c.feather << " varying " << c.varying.width
                                      << "x" << c.varying.height << " beyond " << c.beyond << " tolerance "
                                      << c.tolerance);
      std::vector<std::uint16_t> plane(std::size_t(width) * std::size_t(height), c.beyond);
      PlaneDepartures departures = plane_departures({s, s, c.varying.width, c.varying.height});
      double peak = 0;
      for (int y = 0; y < c.varying.height; ++y) {
        for (int x = 0; x < c.varying.width; ++x) {
          const int v = pattern.value(x, y, c.varying.width, c.varying.height, c.beyond);
          plane[std::size_t(s + y) * std::size_t(width) + std::size_t(s + x)] = std::uint16_t(v);
          const double departure = std::abs(v - int(c.beyond));
          add_plane_departure(departures, x, y, departure);
          peak = std::max(peak, departure);
        }
      }
      mask_feather_blur(plane, width, height, radii);
      const Rect truth = departing_rect(plane, width, height, c.beyond, c.tolerance);
      const Rect bound = feather_departure_reach(departures, radii, c.tolerance);
      const Rect coarse = feather_peak_reach(departures.varying, peak, radii, c.tolerance);
      if (truth.empty()) {
        // Nothing departs: the bound may still hold a little, never past the varying rectangle
        // grown by the blur's reach.
        EXPECT_EQ(intersect_rect(bound, {0, 0, width, height}), bound);
        continue;
      }
      EXPECT_EQ(intersect_rect(bound, truth), truth);
      EXPECT_EQ(intersect_rect(coarse, bound), bound);
      // Tight: each side within a tenth of the blur's reach (and two samples) of the truth, where
      // the rounding's own reach does not decide it.
      if (c.tolerance == 0) continue;
      const int slack = 2 + s / 10;
      EXPECT_LE(truth.x - bound.x, slack);
      EXPECT_LE(truth.y - bound.y, slack);
      EXPECT_LE(bound.x + bound.width - truth.x - truth.width, slack);
      EXPECT_LE(bound.y + bound.height - truth.y - truth.height, slack);
    }
  }
}

}  // namespace
}  // namespace kestro
