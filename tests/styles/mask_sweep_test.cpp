// Tests of the long-shadow sweep of a mask plane.
#include "styles/mask_sweep.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestro::render_detail {
namespace {

// The position must lie inside the plane, since the index is not checked. A single pixel of 1
// makes the swept path readable directly from the result.
std::vector<float> dot(int w, int h, int x, int y) {
  std::vector<float> plane(static_cast<std::size_t>(w * h), 0.0f);
  plane[static_cast<std::size_t>(y * w + x)] = 1.0f;
  return plane;
}

// The sweep keeps the dot and draws up to and including the offset: from 2 by 5 it fills columns 2
// to 7. Fade 100 lowers step i to 1 - i / 5, so the last step reaches 0. Starting at 9, the steps
// to columns 13 and 14 fall outside the plane and are dropped.
TEST(MaskSweep, StretchesTowardTheOffset) {
  struct Case {
    const char* name;
    int x;
    int dx;
    int dy;
    float fade;
    std::vector<float> row;
  };
  const Case cases[] = {
      {"zero offset", 6, 0, 0, 0.0f, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"right", 2, 5, 0, 0.0f, {0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
      {"left", 10, -5, 0, 0.0f, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0}},
      {"fade 100", 2, 5, 0, 100.0f, {0, 0, 1, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0, 0, 0, 0, 0}},
      {"cut by the plane", 9, 5, 0, 0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> plane = dot(13, 3, c.x, 1);
    sweep_layer_style_mask_in_place(plane, 13, 3, c.dx, c.dy, c.fade);
    // Cuts out the middle of the three rows, where the dot lies; a horizontal sweep must leave the
    // row above it empty.
    const std::vector<float> row(plane.begin() + 13, plane.begin() + 26);
    for (std::size_t i = 0; i < row.size(); ++i) {
      EXPECT_FLOAT_EQ(row[i], c.row[i]) << i;
    }
    EXPECT_EQ(std::vector<float>(plane.begin(), plane.begin() + 13), std::vector<float>(13, 0.0f));
  }
}

TEST(MaskSweep, DiagonalAndSteepOffsets) {
  // (3, 3) draws a diagonal, (1, -4) a steep line upward, one pixel sideways halfway.
  std::vector<float> diagonal = dot(6, 6, 1, 1);
  sweep_layer_style_mask_in_place(diagonal, 6, 6, 3, 3, 0.0f);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(diagonal[static_cast<std::size_t>(i * 6 + i)], 1.0f) << i;
  }
  EXPECT_EQ(diagonal[5 * 6 + 5], 0.0f);
  // The neighbour beside the diagonal stays empty, so the line is one pixel wide.
  EXPECT_EQ(diagonal[1 * 6 + 2], 0.0f);

  std::vector<float> steep = dot(5, 7, 1, 5);
  sweep_layer_style_mask_in_place(steep, 5, 7, 1, -4, 0.0f);
  float total = 0.0f;
  for (const float v : steep) {
    total += v;
  }
  // The longer axis sets the number of steps, here 4. A sum of exactly 5 means no step was
  // skipped, doubled or faded, and the two checks below pin the ends.
  EXPECT_EQ(total, 5.0f);  // the dot and four steps
  EXPECT_EQ(steep[5 * 5 + 1], 1.0f);
  EXPECT_EQ(steep[1 * 5 + 2], 1.0f);  // four rows up, one column right
}

}  // namespace
}  // namespace kestro::render_detail
