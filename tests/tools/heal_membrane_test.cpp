// Tests of the healing membrane solver against worked values and a direct solve.
#include "tools/heal_membrane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kestro {
namespace {

// One channel of a grid: mask bytes and values, all three channels equal.
struct Grid {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> mask;
  std::vector<std::int16_t> values;  // three per pixel

  Grid(int w, int h) : width(w), height(h), mask(std::size_t(w) * h, 0), values(std::size_t(w) * h * 3, 0) {}
  void known(int x, int y, std::int16_t v) {
    const std::size_t i = std::size_t(y) * width + x;
    mask[i] = 0;
    for (int c = 0; c < 3; ++c) values[i * 3 + c] = v;
  }
  void unknown(int x, int y) {
    const std::size_t i = std::size_t(y) * width + x;
    mask[i] = 1;
    // Whatever an unknown pixel holds on entry is ignored.
    for (int c = 0; c < 3; ++c) values[i * 3 + c] = std::int16_t(-7 - c);
  }
  std::int16_t at(int x, int y, int c = 0) const { return values[(std::size_t(y) * width + x) * 3 + c]; }
  void solve() { solve_heal_membrane(mask.data(), width, height, values.data()); }
};

// The same equations solved directly in double precision: every unknown pixel equals the
// mean of its existing four neighbours, every known pixel its value. One equation per pixel
// in row-major order couples pixels at most a row apart, so Gaussian elimination runs within
// that band; the system is diagonally dominant and needs no pivoting.
std::vector<double> direct_solve(const Grid& grid, int channel) {
  const std::ptrdiff_t n = std::ptrdiff_t(grid.mask.size()), band = grid.width;
  const std::ptrdiff_t stride = 2 * band + 1;
  std::vector<double> a(std::size_t(n * stride), 0.0), b(std::size_t(n), 0.0);
  const auto at = [&](std::ptrdiff_t i, std::ptrdiff_t j) -> double& {
    return a[std::size_t(i * stride + (j - i + band))];
  };
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const std::ptrdiff_t i = std::ptrdiff_t(y) * grid.width + x;
      if (!grid.mask[std::size_t(i)]) {
        at(i, i) = 1.0;
        b[std::size_t(i)] = grid.at(x, y, channel);
        continue;
      }
      const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& [nx, ny] : neighbours) {
        if (nx < 0 || ny < 0 || nx >= grid.width || ny >= grid.height) continue;
        at(i, i) += 1.0;
        at(i, std::ptrdiff_t(ny) * grid.width + nx) -= 1.0;
      }
    }
  }
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    for (std::ptrdiff_t i = k + 1; i < std::min(n, k + band + 1); ++i) {
      const double f = at(i, k) / at(k, k);
      if (f == 0.0) continue;
      for (std::ptrdiff_t j = k; j < std::min(n, k + band + 1); ++j) at(i, j) -= f * at(k, j);
      b[std::size_t(i)] -= f * b[std::size_t(k)];
    }
  }
  std::vector<double> solution(static_cast<std::size_t>(n));
  for (std::ptrdiff_t k = n - 1; k >= 0; --k) {
    double s = b[std::size_t(k)];
    for (std::ptrdiff_t j = k + 1; j < std::min(n, k + band + 1); ++j) s -= at(k, j) * solution[std::size_t(j)];
    solution[std::size_t(k)] = s / at(k, k);
  }
  return solution;
}

TEST(HealMembrane, ThreeByOneTakesTheRoundedMeanWithinTheSixteenBitRange) {
  struct Case {
    std::int16_t left, right, middle;
  };
  // Ends at the limits of the range: over-relaxation overshoots the mean by 70%, which must
  // neither overflow nor wrap.
  const Case cases[] = {{0, 100, 50},         {3, 0, 2},           {-3, 0, -2},
                        {32767, 32767, 32767}, {-32768, -32768, -32768}, {-32768, 32767, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " .. " + std::to_string(c.right));
    Grid grid(3, 1);
    grid.known(0, 0, c.left);
    grid.unknown(1, 0);
    grid.known(2, 0, c.right);
    grid.solve();
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(grid.at(1, 0, ch), c.middle);
    EXPECT_EQ(grid.at(0, 0), c.left);
    EXPECT_EQ(grid.at(2, 0), c.right);
  }
}

TEST(HealMembrane, GridsWithNothingToSolveOrNothingFixedAreLeftAlone) {
  Grid single(1, 1);
  single.unknown(0, 0);
  Grid all_known(4, 3);
  for (int i = 0; i < 12; ++i) all_known.known(i % 4, i / 4, std::int16_t(i * 5));
  Grid all_unknown(20, 10);
  for (int i = 0; i < 200; ++i) all_unknown.unknown(i % 20, i / 20);
  for (Grid* grid : {&single, &all_known, &all_unknown}) {
    const std::vector<std::int16_t> before = grid->values;
    grid->solve();
    EXPECT_EQ(grid->values, before);
  }
  std::vector<std::int16_t> values(3, 9);
  solve_heal_membrane(nullptr, 1, 1, values.data());
  solve_heal_membrane(single.mask.data(), 0, 1, values.data());
  EXPECT_EQ(values, std::vector<std::int16_t>(3, 9));
}

TEST(HealMembrane, ConstantBorderFillsTheInsideWithThatValue) {
  // 8 x 8 is solved on one level; 9 x 8 and larger grids go through the pyramid.
  for (const auto& [w, h] : {std::pair{8, 8}, std::pair{9, 8}, std::pair{57, 31}}) {
    for (const std::int16_t k : {std::int16_t(-1234), std::int16_t(32767)}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(k));
      Grid grid(w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
            grid.known(x, y, k);
          } else {
            grid.unknown(x, y);
          }
        }
      }
      grid.solve();
      for (std::size_t i = 0; i < grid.values.size(); ++i) ASSERT_EQ(grid.values[i], k) << i;
    }
  }
}

TEST(HealMembrane, RandomBordersMatchADirectSolveWithinOne) {
  std::mt19937 random(19);
  struct Case {
    int width, height;
    std::int16_t low, high;
  };
  const Case cases[] = {{8, 8, -255, 255}, {9, 8, -255, 255}, {23, 17, -255, 255},
                        {40, 24, -255, 255}, {64, 48, -255, 255}, {101, 77, -255, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::uniform_int_distribution<int> value(c.low, c.high);
    std::uniform_int_distribution<int> chance(0, 19);
    Grid grid(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // A fixed frame with a few fixed pixels inside, as around a painted stroke.
        const bool frame = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
        if (frame || chance(random) == 0) {
          const std::size_t i = std::size_t(y) * c.width + x;
          grid.mask[i] = 0;
          for (int ch = 0; ch < 3; ++ch) grid.values[i * 3 + ch] = std::int16_t(value(random));
        } else {
          grid.unknown(x, y);
        }
      }
    }
    Grid solved = grid;
    solved.solve();
    for (int ch = 0; ch < 3; ++ch) {
      const std::vector<double> exact = direct_solve(grid, ch);
      for (std::size_t i = 0; i < exact.size(); ++i) {
        ASSERT_NEAR(solved.values[i * 3 + ch], exact[i], 1.0) << "pixel " << i << " channel " << ch;
      }
    }
  }
}

}  // namespace
}  // namespace kestro
