// Tests of the feather blur over a window of a plane uniform outside one rectangle, against the
// blur of the whole plane.
#include "model/mask_feather_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>

#include "model/feather_reference_blur.h"
#include "model/mask_feather.h"

namespace kestro {
namespace {

TEST(MaskFeatherWindow, MatchesTheWholePlaneBlurOverTheWindow) {
  constexpr int kHuge = std::numeric_limits<int>::max();
  const struct {
    int width, height;
    Rect varying;
    std::uint16_t beyond;
    std::array<int, 3> radii;
    Rect window;
  } cases[] = {
      {40, 30, {12, 9, 7, 5}, 0, {1, 1, 2}, {10, 8, 12, 9}},           // in the middle
      {40, 30, {12, 9, 7, 5}, 65535, {9, 9, 10}, {0, 0, 40, 30}},      // the whole plane
      {40, 30, {12, 9, 7, 5}, 21845, {0, 0, 1}, {13, 10, 1, 1}},       // one sample
      {40, 30, {0, 10, 6, 8}, 257, {1, 1, 2}, {0, 5, 10, 10}},         // varying on the left edge
      {40, 30, {15, 0, 9, 4}, 0, {9, 9, 10}, {14, 0, 1, 1}},           // on the top edge
      {40, 30, {33, 24, 7, 6}, 4112, {9, 9, 10}, {30, 20, 10, 10}},    // on the right and bottom
      {40, 30, {0, 0, 40, 30}, 0, {2, 3, 4}, {5, 6, 20, 11}},          // all of the plane
      {40, 30, {0, 0, 3, 2}, 0, {1, 1, 2}, {30, 20, 10, 10}},          // beyond the blur's reach
      {40, 30, {12, 9, 0, 5}, 12850, {9, 9, 10}, {0, 0, 40, 30}},      // nothing varying
      {40, 30, {12, 9, 7, 5}, 100, {0, 0, 0}, {10, 8, 12, 9}},         // no blur
      {20, 30, {6, 11, 5, 4}, 65535, {50, 50, 51}, {0, 0, 20, 30}},    // radii beyond the plane
      {20, 30, {0, 26, 20, 4}, 3000, {50, 0, 51}, {0, 0, 20, 1}},      // ... and on its far edge
      {1, 25, {0, 5, 1, 4}, 0, {3, 3, 4}, {0, 0, 1, 25}},              // one sample wide
      {25, 1, {5, 0, 4, 1}, 9000, {3, 3, 4}, {2, 0, 20, 1}},           // one sample high
      {7, 5, {2, 1, 3, 2}, 40000, {0, 0, kHuge}, {0, 0, 7, 5}},        // a radius far past the plane
      {40, 30, {18, 14, 3, 2}, 777, {12, 3, 2}, {0, 0, 40, 30}},       // rows shared past later windows
      {300, 260, {140, 120, 20, 22}, 0, {30, 30, 31}, {120, 100, 60, 60}},  // a long reach
      {300, 260, {2, 3, 20, 22}, 65535, {70, 70, 71}, {0, 200, 50, 60}},   // ... from a corner
      // Large enough to be shared out among workers, where there are several: rows shared and
      // not, and windows cut on every side.
      {1500, 1100, {300, 420, 700, 90}, 1234, {60, 60, 61}, {0, 0, 1500, 1100}},
      {1500, 1100, {0, 0, 1500, 1100}, 0, {5, 40, 7}, {20, 30, 1400, 1000}},
      {1300, 1200, {600, 500, 40, 30}, 65535, {200, 200, 201}, {100, 150, 1100, 1000}},
  };
  std::mt19937 random(20240611);
  FeatherBlurRoom room;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " varying " << c.varying.x << ","
                                    << c.varying.y << " " << c.varying.width << "x" << c.varying.height << " r"
                                    << c.radii[0] << "/" << c.radii[1] << "/" << c.radii[2] << " window "
                                    << c.window.x << "," << c.window.y << " " << c.window.width << "x"
                                    << c.window.height);
    std::vector<std::uint16_t> samples;
    std::vector<std::uint16_t> whole(std::size_t(c.width) * std::size_t(c.height), c.beyond);
    for (int y = 0; y < c.varying.height; ++y) {
      for (int x = 0; x < c.varying.width; ++x) {
        samples.push_back(static_cast<std::uint16_t>(random() % 65536));
        whole[std::size_t(c.varying.y + y) * std::size_t(c.width) + std::size_t(c.varying.x + x)] = samples.back();
      }
    }
    mask_feather_blur(whole, c.width, c.height, c.radii);
    std::vector<std::uint16_t> expected;
    for (int y = c.window.y; y < c.window.y + c.window.height; ++y) {
      const auto row = whole.begin() + std::ptrdiff_t(y) * c.width;
      expected.insert(expected.end(), row + c.window.x, row + c.window.x + c.window.width);
    }

    // Alone, and in the room the cases before it blurred in (its memory left as they left it).
    for (FeatherBlurRoom* in : {static_cast<FeatherBlurRoom*>(nullptr), &room}) {
      // Rows may be read and given from several threads at once, each its own.
      std::vector<std::atomic<int>> reads(std::size_t(c.varying.height));
      const UniformBeyondPlane plane{c.width, c.height, c.varying, c.beyond, [&](int y, std::uint16_t* out) {
                                       ++reads[std::size_t(y)];
                                       const auto row = samples.begin() + std::ptrdiff_t(y) * c.varying.width;
                                       std::copy(row, row + c.varying.width, out);
                                     }};
      std::vector<std::uint16_t> got(expected.size());
      std::vector<std::atomic<int>> given(std::size_t(c.window.height));
      mask_feather_blur_window(
          plane, c.radii, c.window,
          [&](int y, const std::uint16_t* row) {
            ++given[std::size_t(y)];
            std::copy(row, row + c.window.width, got.begin() + std::ptrdiff_t(y) * c.window.width);
          },
          in);
      EXPECT_EQ(got, expected);
      // Each row of the window is given once, and each varying row read once at most.
      EXPECT_TRUE(std::all_of(given.begin(), given.end(), [](const std::atomic<int>& n) { return n == 1; }));
      EXPECT_TRUE(std::all_of(reads.begin(), reads.end(), [](const std::atomic<int>& n) { return n <= 1; }));
    }
  }
}

TEST(MaskFeatherWindow, RejectsRectanglesOutsideThePlane) {
  const auto blur = [](Rect varying, Rect window) {
    int rows = 0;
    const UniformBeyondPlane plane{10, 8, varying, 0, [](int, std::uint16_t*) {}};
    mask_feather_blur_window(plane, {1, 1, 2}, window, [&rows](int, const std::uint16_t*) { ++rows; });
    return rows;
  };
  EXPECT_THROW(blur({2, 2, 3, 3}, {8, 0, 3, 1}), std::invalid_argument);
  EXPECT_THROW(blur({-1, 2, 3, 3}, {0, 0, 1, 1}), std::invalid_argument);
  EXPECT_THROW(blur({2, 2, 3, 7}, {0, 0, 1, 1}), std::invalid_argument);
  EXPECT_EQ(blur({2, 2, 3, 3}, {4, 4, 0, 0}), 0);
}

// A plane uniform outside `varying`, blurred whole by the reference blur and over windows by
// mask_feather_blur_window.
struct WindowCase {
  int width = 0;
  int height = 0;
  Rect varying;
  std::uint16_t beyond = 0;
  std::vector<std::uint16_t> samples;  // of `varying`, row by row

  WindowCase(int w, int h, Rect v, std::uint16_t b)
      : width(w), height(h), varying(v), beyond(b), samples(std::size_t(v.width) * std::size_t(v.height), b) {}

  std::uint16_t& at(int x, int y) { return samples[std::size_t(y) * std::size_t(varying.width) + std::size_t(x)]; }

  // The reference blur of the whole plane over `window`.
  std::vector<std::uint16_t> expected(const std::array<int, 3>& radii, Rect window) const {
    std::vector<std::uint16_t> whole(std::size_t(width) * std::size_t(height), beyond);
    for (int y = 0; y < varying.height; ++y) {
      std::copy_n(samples.begin() + std::ptrdiff_t(y) * varying.width, varying.width,
                  whole.begin() + std::ptrdiff_t(varying.y + y) * width + varying.x);
    }
    test::reference_feather_blur(whole, width, height, radii);
    std::vector<std::uint16_t> out;
    for (int y = window.y; y < window.y + window.height; ++y) {
      const auto row = whole.begin() + std::ptrdiff_t(y) * width;
      out.insert(out.end(), row + window.x, row + window.x + window.width);
    }
    return out;
  }

  // The window blurred by mask_feather_blur_window, and the samples its passes worked out; each
  // of its rows must be given once.
  std::vector<std::uint16_t> blurred(const std::array<int, 3>& radii, Rect window, FeatherBlurRoom* room,
                                     std::uint64_t* worked = nullptr) const {
    const UniformBeyondPlane plane{width, height, varying, beyond, [this](int y, std::uint16_t* out) {
                                     std::copy_n(samples.begin() + std::ptrdiff_t(y) * varying.width, varying.width,
                                                 out);
                                   }};
    std::vector<std::uint16_t> got(std::size_t(window.width) * std::size_t(window.height));
    std::vector<std::atomic<int>> given(std::size_t(window.height));
    const std::uint64_t before = feather_blur_samples_worked();
    mask_feather_blur_window(
        plane, radii, window,
        [&](int y, const std::uint16_t* row) {
          ++given[std::size_t(y)];
          std::copy_n(row, window.width, got.begin() + std::ptrdiff_t(y) * window.width);
        },
        room);
    if (worked != nullptr) *worked = feather_blur_samples_worked() - before;
    EXPECT_TRUE(std::all_of(given.begin(), given.end(), [](const std::atomic<int>& n) { return n == 1; }))
        << "a row of the window not given once";
    return got;
  }
};

TEST(MaskFeatherWindow, MatchesTheWholePlaneBlurWhereDeparturesDieOut) {
  // Faint and sparse drawings, of both signs, that passes wipe out whole or in part, on planes
  // they may touch the edges of (where the end samples are read again), under radii small and
  // far larger than the plane; windows anywhere.
  const std::array<int, 3> radii_table[] = {{0, 0, 1},  {1, 1, 2},    {2, 2, 3},    {0, 3, 0},       {5, 5, 6},
                                            {9, 0, 10}, {12, 12, 13}, {40, 40, 41}, {200, 200, 201}, {3, 90, 2}};
  std::mt19937 random(2024);
  const auto pick = [&random](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
  FeatherBlurRoom room;
  for (int round = 0; round < 400; ++round) {
    const std::array<int, 3>& radii = radii_table[std::size_t(round) % std::size(radii_table)];
    const int width = pick(1, 70);
    const int height = pick(1, 70);
    Rect varying{pick(0, width - 1), pick(0, height - 1), 0, 0};
    varying.width = random() % 4 == 0 ? width - varying.x : pick(1, std::min(20, width - varying.x));
    varying.height = random() % 4 == 0 ? height - varying.y : pick(1, std::min(20, height - varying.y));
    if (random() % 5 == 0) varying = {0, 0, width, height};
    const std::uint16_t beyond = std::array<std::uint16_t, 3>{0, 65535, std::uint16_t(random())}[random() % 3];
    const int magnitude = std::array<int, 5>{1, 3, 30, 600, 65535}[random() % 5];
    const bool sparse = random() % 3 != 0;
    WindowCase c(width, height, varying, beyond);
    const int count = sparse ? pick(1, 4) : varying.width * varying.height;
    for (int i = 0; i < count; ++i) {
      const int x = sparse ? pick(0, varying.width - 1) : i % varying.width;
      const int y = sparse ? pick(0, varying.height - 1) : i / varying.width;
      const int d = pick(0, magnitude);
      c.at(x, y) = static_cast<std::uint16_t>(std::clamp(int(beyond) + (random() % 2 == 0 ? d : -d), 0, 65535));
    }
    Rect window{pick(0, width - 1), pick(0, height - 1), 0, 0};
    window.width = pick(1, width - window.x);
    window.height = pick(1, height - window.y);
    SCOPED_TRACE(testing::Message() << "round " << round << " plane " << width << "x" << height << " varying "
                                    << varying.x << "," << varying.y << " " << varying.width << "x" << varying.height
                                    << " radii " << radii[0] << "/" << radii[1] << "/" << radii[2] << " beyond "
                                    << beyond << " magnitude " << magnitude << " window " << window.x << ","
                                    << window.y << " " << window.width << "x" << window.height);
    EXPECT_EQ(c.blurred(radii, window, round % 2 == 0 ? &room : nullptr), c.expected(radii, window));
  }
}

TEST(MaskFeatherWindow, WorksOutOnlyWhatCanDepart) {
  // One pixel under radii 1000, 1000, 1001 leaves floor((d + 1000) / 2001) over the 2,001
  // columns of its row, which the second pass wipes out: the blur works out that one row.
  for (const int departure : {15000, 65535}) {
    WindowCase c(4001, 4001, {2000, 2000, 1, 1}, 0);
    c.at(0, 0) = static_cast<std::uint16_t>(departure);
    const Rect window{1900, 1950, 200, 100};
    std::uint64_t worked = 0;
    const std::vector<std::uint16_t> got = c.blurred({1000, 1000, 1001}, window, nullptr, &worked);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](std::uint16_t s) { return s == 0; }));
    EXPECT_EQ(worked, 2001u) << "departure " << departure;
  }
  // Radii of 8e8 (a feather of 1e9) wipe out a drawing of 100 x 100 in the first pass, read once;
  // a drawing 20,000 wide survives it, at 1 a sample (floor((65535 * 20000 + 8e8) / (16e8 + 1)))
  // over its three rows, which the second pass wipes out.
  const std::array<int, 3> huge{800000000, 800000000, 800000001};
  struct {
    int width, height;
    Rect varying;
    std::uint64_t worked;
  } const cases[] = {{900, 700, {400, 300, 100, 100}, 0}, {20000, 40, {0, 10, 20000, 3}, 3 * 20000}};
  for (const auto& k : cases) {
    WindowCase c(k.width, k.height, k.varying, 0);
    std::fill(c.samples.begin(), c.samples.end(), std::uint16_t{65535});
    const Rect window{0, 0, k.width, k.height};
    std::uint64_t worked = 0;
    EXPECT_EQ(c.blurred(huge, window, nullptr, &worked), c.expected(huge, window));
    EXPECT_EQ(worked, k.worked);
  }
}

}  // namespace
}  // namespace kestro
