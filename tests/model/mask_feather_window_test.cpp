// Tests of the feather blur over a window of a plane uniform outside one rectangle, against the
// blur of the whole plane.
#include "model/mask_feather_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <random>
#include <stdexcept>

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

}  // namespace
}  // namespace kestro
