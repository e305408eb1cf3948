// Tests of mask growth: chamfer expansion, the soft-disc dilation and the flat-disc dilation.
#include "styles/mask_dilation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "styles/soft_mask.h"

namespace kestro::render_detail {
namespace {

// About 85% of the pixels stay 0, and the rest split evenly between exactly 1 and a random partial
// value. The gaps let the edge of a dilation show, and the partial values make overlapping reaches
// compete. The engine is taken by reference, so successive calls give different planes.
std::vector<float> random_plane(int w, int h, std::mt19937& random) {
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  std::bernoulli_distribution covered(0.15);
  std::bernoulli_distribution opaque(0.5);
  std::vector<float> plane(static_cast<std::size_t>(w * h), 0.0f);
  for (float& v : plane) {
    if (covered(random)) {
      v = opaque(random) ? 1.0f : value(random);
    }
  }
  return plane;
}

// The grown value is size + 1 - distance, clamped to 0..1, with a diagonal step costing about
// 1.4142. Offset (1, 1) gives 3 - 1.41, clamped to 1; offset (2, 1) costs one straight and one
// diagonal step, leaving about 0.586, where the true distance 2.236 would leave 0.764.
TEST(MaskDilation, ExpansionAroundOnePixel) {
  const int w = 9;
  std::vector<float> mask(w * w, 0.0f);
  mask[4 * w + 4] = 1.0f;
  expand_layer_style_mask_in_place(mask, w, w, 2.0f, 1.0f);
  const auto at = [&](int dx, int dy) {
    return mask[static_cast<std::size_t>((4 + dy) * w + 4 + dx)];
  };
  EXPECT_EQ(at(2, 0), 1.0f);
  EXPECT_EQ(at(1, 1), 1.0f);
  EXPECT_NEAR(at(2, 1), 3.0f - 2.4142135f, 1e-6f);
  EXPECT_EQ(at(3, 0), 0.0f);
  EXPECT_EQ(at(4, 0), 0.0f);
}

// A plane without coverage has nothing to grow from and must stay 0. Size 0 must also keep the
// partial 0.5 as it is, without hardening it to 1.
TEST(MaskDilation, ExpansionOfNothingChangesNothing) {
  std::vector<float> empty(20, 0.0f);
  expand_layer_style_mask_in_place(empty, 5, 4, 3.0f, 1.0f);
  EXPECT_EQ(empty, std::vector<float>(20, 0.0f));
  std::vector<float> one{0.0f, 0.5f, 0.0f};
  expand_layer_style_mask_in_place(one, 3, 1, 0.0f, 1.0f);
  EXPECT_EQ(one, (std::vector<float>{0.0f, 0.5f, 0.0f}));
}

// Spread 100 turns the whole size into a hard dilation (no tent remains), so the soft mask
// shows the integer-radius dilation alone: up to radius 8 a soft disc, checked here against
// its direct definition, from 9 the chamfer expansion.
TEST(MaskDilation, SoftDiscMatchesItsDefinitionOnRandomPlanes) {
  std::mt19937 random(11);
  for (int r = 1; r <= 8; ++r) {
    SCOPED_TRACE(r);
    const int w = 23 + r;
    const int h = 17;
    const std::vector<float> source = random_plane(w, h, random);
    std::vector<float> dilated = source;
    prepare_layer_style_soft_mask(dilated, w, h, static_cast<float>(r), 100.0f);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The pixel itself counts at full weight, so dilation never lowers a value; the loops
        // below skip the centre for that reason.
        float best = source[static_cast<std::size_t>(y * w + x)];
        for (int dy = -(r + 1); dy <= r + 1; ++dy) {
          for (int dx = -(r + 1); dx <= r + 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) {
              continue;
            }
            // The weight is 1 up to distance r and falls to 0 at r + 1. For r = 2, offset (2, 0)
            // weighs 1, (2, 1) at distance 2.236 weighs 0.764 and (3, 0) weighs 0. It is computed
            // in double and then narrowed, because the comparison below is exact.
            const auto weight = static_cast<float>(
                std::min(1.0, std::max(0.0, r + 1 - std::sqrt(double(dx * dx + dy * dy)))));
            if (weight > 0.0f) {
              best = std::max(best, source[static_cast<std::size_t>(ny * w + nx)] * weight);
            }
          }
        }
        ASSERT_EQ(dilated[static_cast<std::size_t>(y * w + x)], best) << x << "," << y;
      }
    }
  }
}

// The two distances part at offsets such as (8, 4): the chamfer counts 4 + 4 x 1.4142 = 9.66 and
// leaves 0.34, while the true distance 8.94 would give full weight. Equal planes therefore show
// which method ran.
TEST(MaskDilation, RadiusNineRunsOnTheChamfer) {
  std::mt19937 random(5);
  const std::vector<float> source = random_plane(30, 30, random);
  std::vector<float> dilated = source;
  prepare_layer_style_soft_mask(dilated, 30, 30, 9.0f, 100.0f);
  std::vector<float> expanded = source;
  expand_layer_style_mask_in_place(expanded, 30, 30, 9.0f, 1.0f);
  EXPECT_EQ(dilated, expanded);
}

TEST(MaskDilation, FlatDiscMatchesItsDefinition) {
  std::mt19937 random(3);
  const int w = 19;
  const int h = 13;
  const std::vector<float> source = random_plane(w, h, random);
  for (const int r : {1, 2, 3, 6, 40}) {
    SCOPED_TRACE(r);
    const std::vector<float> dilated = dilate_mask(source, w, h, r);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float best = 0.0f;
        for (int dy = -r; dy <= r; ++dy) {
          // Half the width of the disc in this row, the square root of r x r - dy x dy rounded
          // down: for r = 3 and dy = 2 it is 2.236, so 2. Samples inside count in full and those
          // outside not at all. Radius 40 covers the whole 19 x 13 plane from any pixel.
          const int reach = static_cast<int>(std::floor(std::sqrt(float((r - dy) * (r + dy)))));
          for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
              best = std::max(best, source[static_cast<std::size_t>(ny * w + nx)]);
            }
          }
        }
        ASSERT_EQ(dilated[static_cast<std::size_t>(y * w + x)], best) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(dilate_mask(source, w, h, 0), source);
}

// The last two arguments are the row and the reach to each side. With reach 1 the fourth sample
// sees 2, 0, 3 and gives 3; with reach 2 it also sees the 8. The queue is handed on between calls
// as it is, so what an earlier row left in it must not affect the next.
TEST(MaskDilation, RowMaximumFilter) {
  const std::vector<float> src{1, 5, 2, 0, 3, 8};
  std::vector<float> dst(6);
  std::vector<int> queue;
  max_filter_row(src, dst, queue, 6, 0, 1);
  EXPECT_EQ(dst, (std::vector<float>{5, 5, 5, 3, 8, 8}));
  max_filter_row(src, dst, queue, 6, 0, 2);
  EXPECT_EQ(dst, (std::vector<float>{5, 5, 5, 8, 8, 8}));
  // Row 1 of a plane three wide.
  max_filter_row(src, dst, queue, 3, 1, 0);
  // Row 1 is read from offset 3 of the source but written from the start of the destination, which
  // holds a single row.
  EXPECT_EQ(std::vector<float>(dst.begin(), dst.begin() + 3), (std::vector<float>{0, 3, 8}));
}

}  // namespace
}  // namespace kestro::render_detail
