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
#include "model/feather_reference_blur.h"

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

// Whether `outer` holds every sample of `inner`.
bool holds(Rect outer, Rect inner) { return inner.empty() || intersect_rect(outer, inner) == inner; }

// A plane of `width` x `height` samples at `beyond` but over `varying`, whose departures the
// record counts.
struct DepartingPlane {
  int width = 0;
  int height = 0;
  std::uint16_t beyond = 0;
  std::vector<std::uint16_t> samples;
  PlaneDepartures departures;

  DepartingPlane(int w, int h, Rect varying, std::uint16_t b)
      : width(w), height(h), beyond(b), samples(std::size_t(w) * std::size_t(h), b),
        departures(plane_departures(varying)) {}

  void set(int x, int y, int value) {
    const auto sample = static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
    samples[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sample;
    const Rect& v = departures.varying;
    if (sample != beyond) add_plane_departure(departures, x - v.x, y - v.y, std::abs(int(sample) - int(beyond)));
  }
};

TEST(MaskFeatherExactReach, LeavesEverySampleOutsideItAtTheUniformValue) {
  // Random planes, each in a plane grown by the radii's sum around its varying rectangle, which
  // the blur cannot reach past: what the reference blur leaves other than the uniform value must
  // lie within the bound, and the bound within the blur's reach.
  const std::array<int, 3> radii_table[] = {{0, 0, 0},    {1, 0, 0},    {0, 1, 0},   {1, 1, 2},    {2, 2, 3},
                                            {3, 3, 4},    {5, 0, 7},    {9, 9, 10},  {12, 12, 13}, {20, 20, 21},
                                            {30, 30, 31}, {60, 60, 61}, {2, 40, 1}};
  std::mt19937 random(9801);
  const auto pick = [&random](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
  int emptied = 0;
  int found_empty = 0;
  int survived = 0;
  for (int round = 0; round < 260; ++round) {
    const std::array<int, 3>& radii = radii_table[std::size_t(round) % std::size(radii_table)];
    const int s = radii[0] + radii[1] + radii[2];
    const int w = pick(1, 14);
    const int h = pick(1, 14);
    const std::uint16_t beyond = std::array<std::uint16_t, 4>{0, 65535, 32768, std::uint16_t(random())}[random() % 4];
    const int magnitude = std::array<int, 4>{2, 40, 2000, 65535}[random() % 4];
    const bool sparse = random() % 2 == 0;
    const int sign = int(random() % 3);  // up, down or both
    DepartingPlane plane(w + 2 * s, h + 2 * s, {s, s, w, h}, beyond);
    const int count = sparse ? pick(1, 3) : w * h;
    for (int i = 0; i < count; ++i) {
      const int x = sparse ? pick(0, w - 1) : i % w;
      const int y = sparse ? pick(0, h - 1) : i / w;
      const int d = pick(0, magnitude);
      const bool down = sign == 1 || (sign == 2 && random() % 2 == 0);
      plane.set(s + x, s + y, int(beyond) + (down ? -d : d));
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " varying " << w << "x" << h << " radii " << radii[0]
                                    << "/" << radii[1] << "/" << radii[2] << " beyond " << beyond << " magnitude "
                                    << magnitude << (sparse ? " sparse" : " dense"));
    const Rect bound = feather_exact_reach(plane.departures, radii);
    test::reference_feather_blur(plane.samples, plane.width, plane.height, radii);
    const Rect truth = departing_rect(plane.samples, plane.width, plane.height, beyond, 0);
    EXPECT_TRUE(holds(bound, truth)) << "truth " << truth.x << "," << truth.y << " " << truth.width << "x"
                                     << truth.height << " bound " << bound.x << "," << bound.y << " " << bound.width
                                     << "x" << bound.height;
    EXPECT_TRUE(holds({0, 0, plane.width, plane.height}, bound));
    (truth.empty() ? emptied : survived) += 1;
    if (truth.empty() && bound.empty()) ++found_empty;
  }
  // Both outcomes were met, and the bound found most planes the blur leaves uniform (126 of the
  // 131 here).
  EXPECT_GT(emptied, 20);
  EXPECT_GT(survived, 20);
  EXPECT_GE(found_empty * 10, emptied * 9);
}

TEST(MaskFeatherExactReach, WorkedCases) {
  const auto one_pixel = [](int departure) {
    PlaneDepartures d = plane_departures({5, 7, 1, 1});
    add_plane_departure(d, 0, 0, departure);
    return d;
  };
  // One pixel of 15,000 under radii 1000, 1000, 1001: the first pass leaves
  // floor((15000 + 1000) / 2001) = 7 over 2,001 columns of its row, and the second, whose windows
  // then hold 7 <= 1000 down each column, leaves nothing. Likewise 65,535 (33 a column) and 2,000
  // under one radius of 1000 (1 a column); 3 under 1, 1, 2 leaves floor(4 / 3) = 1 over three
  // columns and nothing after the second pass.
  EXPECT_TRUE(feather_exact_reach(one_pixel(15000), {1000, 1000, 1001}).empty());
  EXPECT_TRUE(feather_exact_reach(one_pixel(65535), {1000, 1000, 1001}).empty());
  EXPECT_TRUE(feather_exact_reach(one_pixel(2000), {1000, 0, 0}).empty());
  EXPECT_TRUE(feather_exact_reach(one_pixel(3), {1, 1, 2}).empty());
  // A radius of 8e8 wipes out a pixel in the first pass, and a full drawing of 100,000 x 100,000
  // in the second: the first leaves at most floor((65535e5 + 8e8) / (16e8 + 1)) = 4 a sample, and
  // a column then holds at most 400,000 <= 8e8.
  EXPECT_TRUE(feather_exact_reach(one_pixel(65535), {800000000, 800000000, 800000001}).empty());
  PlaneDepartures huge = plane_departures({-50000, -50000, 100000, 100000});
  std::fill(huge.column_sums.begin(), huge.column_sums.end(), 65535.0 * 100000);
  std::fill(huge.row_sums.begin(), huge.row_sums.end(), 65535.0 * 100000);
  std::fill(huge.column_peaks.begin(), huge.column_peaks.end(), 65535.0);
  std::fill(huge.row_peaks.begin(), huge.row_peaks.end(), 65535.0);
  EXPECT_TRUE(feather_exact_reach(huge, {800000000, 800000000, 800000001}).empty());
  // Under one radius of 2^20 it stays: its windows hold up to 65535e5 > 2^20 along each axis, and
  // the bound, past profiles of 2^18 positions, is what the blur can reach.
  const int r = 1 << 20;
  EXPECT_EQ(feather_exact_reach(huge, {r, 0, 0}), (Rect{-50000 - r, -50000 - r, 100000 + 2 * r, 100000 + 2 * r}));
  // Without a blur, the rectangle of the departures themselves.
  PlaneDepartures some = plane_departures({10, 20, 8, 5});
  add_plane_departure(some, 2, 1, 9);
  add_plane_departure(some, 4, 1, 1);
  EXPECT_EQ(feather_exact_reach(some, {0, 0, 0}), (Rect{12, 21, 3, 1}));
  // A record whose lengths do not match its rectangle says nothing.
  PlaneDepartures broken = some;
  broken.row_sums.pop_back();
  EXPECT_TRUE(feather_exact_reach(broken, {1, 1, 2}).empty());
}

TEST(MaskFeatherExactReach, StaysCloseToWhatTheBlurLeaves) {
  // Simple drawings, each side of the bound within two samples of what the reference blur leaves
  // other than the uniform value (most of them on it).
  constexpr int kSlack = 2;
  const struct {
    Rect filled;  // of 65535 over 0, in a varying rectangle of 16 x 12
    std::array<int, 3> radii;
  } cases[] = {
      {{0, 0, 1, 1}, {1, 1, 2}},   {{0, 0, 1, 1}, {9, 9, 10}},    {{3, 2, 10, 8}, {9, 9, 10}},
      {{0, 0, 16, 12}, {2, 2, 3}}, {{7, 0, 1, 12}, {12, 12, 13}}, {{0, 5, 16, 1}, {30, 30, 31}},
  };
  for (const auto& c : cases) {
    const int s = c.radii[0] + c.radii[1] + c.radii[2];
    DepartingPlane plane(16 + 2 * s, 12 + 2 * s, {s, s, 16, 12}, 0);
    for (int y = c.filled.y; y < c.filled.y + c.filled.height; ++y) {
      for (int x = c.filled.x; x < c.filled.x + c.filled.width; ++x) plane.set(s + x, s + y, 65535);
    }
    SCOPED_TRACE(testing::Message() << "filled " << c.filled.x << "," << c.filled.y << " " << c.filled.width << "x"
                                    << c.filled.height << " radii " << c.radii[0] << "/" << c.radii[1] << "/"
                                    << c.radii[2]);
    const Rect bound = feather_exact_reach(plane.departures, c.radii);
    test::reference_feather_blur(plane.samples, plane.width, plane.height, c.radii);
    const Rect truth = departing_rect(plane.samples, plane.width, plane.height, 0, 0);
    ASSERT_FALSE(truth.empty());
    EXPECT_EQ(intersect_rect(bound, truth), truth);
    EXPECT_LE(truth.x - bound.x, kSlack);
    EXPECT_LE(truth.y - bound.y, kSlack);
    EXPECT_LE(bound.x + bound.width - truth.x - truth.width, kSlack);
    EXPECT_LE(bound.y + bound.height - truth.y - truth.height, kSlack);
  }
}

}  // namespace
}  // namespace kestro
