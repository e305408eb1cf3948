// Tests of the spot-heal source choice and of mapping pixels through it.
#include "tools/spot_heal_source_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestro {
namespace {

// A mask over `rect` with the pixels (document coordinates) of a disc of radius r marked.
std::vector<std::uint8_t> disc_mask(Rect rect, double cx, double cy, double r) {
  std::vector<std::uint8_t> mask(std::size_t(rect.width) * rect.height, 0);
  for (int j = 0; j < rect.height; ++j) {
    for (int i = 0; i < rect.width; ++i) {
      const double dx = rect.x + i - cx, dy = rect.y + j - cy;
      if (dx * dx + dy * dy <= r * r) mask[std::size_t(j) * rect.width + i] = 1;
    }
  }
  return mask;
}

// Every masked pixel maps to a pixel inside the image and off the blemish.
void expect_free_sources(const SpotHealSourceMap& map, const std::vector<std::uint8_t>& mask,
                         Rect rect, int width, int height) {
  for (int j = 0; j < rect.height; ++j) {
    for (int i = 0; i < rect.width; ++i) {
      if (!mask[std::size_t(j) * rect.width + i]) continue;
      const auto [x, y] = map.map(rect.x + i, rect.y + j);
      ASSERT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << x << "," << y;
      // The mask says nothing about pixels beyond rect, so those count as free; the test also
      // keeps the index below in range.
      const bool in_rect = x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
      if (in_rect) {
        ASSERT_EQ(mask[std::size_t(y - rect.y) * rect.width + (x - rect.x)], 0) << x << "," << y;
      }
    }
  }
}

TEST(SpotHealSourceMap, MapsByReflectionOrTranslation) {
  SpotHealSourceMap translation;
  translation.valid = true;
  translation.mode = 0;
  translation.direction = {1.0, 0.0};
  translation.distance = 7.0;
  // Mode 0 moves a pixel by distance along direction: 10 + 7 = 17.
  EXPECT_EQ(translation.map(10, 4), (std::pair{17, 4}));
  SpotHealSourceMap reflection;
  reflection.valid = true;
  reflection.mode = 1;
  reflection.direction = {1.0, 0.0};
  reflection.line_point = {5.0, 0.0};
  // Mode 1 mirrors across the line through line_point with direction as its normal: 3 lies 2 left
  // of the line at x = 5, so it lands on 7.
  EXPECT_EQ(reflection.map(3, 2), (std::pair{7, 2}));
}

TEST(SpotHealSourceMap, SinglePixelMirrorsAcrossALineThreePixelsAway) {
  const Rect rect{20, 30, 5, 5};
  std::vector<std::uint8_t> mask(25, 0);
  mask[12] = 1;  // (22, 32)
  const SpotHealSourceMap map = spot_heal_source_map(mask.data(), rect, 100, 100, 2, 0);
  ASSERT_TRUE(map.valid);
  // The nearest free pixel is the first of the four neighbours in row order: the one above.
  EXPECT_EQ(map.mode, 1);
  EXPECT_EQ(map.direction.x, 0.0);
  EXPECT_EQ(map.direction.y, -1.0);
  EXPECT_EQ(map.line_point.x, 22.0);
  EXPECT_EQ(map.line_point.y, 29.0);
  // The line lies 3 above row 32, at row 29, and the mirror image another 3 above that, at row 26.
  EXPECT_EQ(map.map(22, 32), (std::pair{22, 26}));
  EXPECT_EQ(map.alternatives, 8);
}

TEST(SpotHealSourceMap, ChoiceCountsModuloTheConflictFreeCandidates) {
  const Rect rect{40, 40, 21, 21};
  const std::vector<std::uint8_t> mask = disc_mask(rect, 50, 50, 6);
  const SpotHealSourceMap first = spot_heal_source_map(mask.data(), rect, 200, 200, 2, 0);
  ASSERT_TRUE(first.valid);
  const int k = first.alternatives;
  // With more than two candidates the choices 1 and 2 are both in range and distinct from 0, which
  // the comparisons below rely on.
  ASSERT_GT(k, 2);
  const auto same = [](const SpotHealSourceMap& a, const SpotHealSourceMap& b) {
    return a.mode == b.mode && a.direction.x == b.direction.x && a.direction.y == b.direction.y &&
           a.line_point.x == b.line_point.x && a.line_point.y == b.line_point.y &&
           a.distance == b.distance;
  };
  // Choices wrap with a non-negative remainder: -1 means the last candidate, k - 1, where the %
  // operator alone would give -1. Both k and k + 2 go past the end and come back to 0 and 2.
  const std::pair<int, int> choices[] = {{k, 0}, {k + 2, 2}, {-1, k - 1}, {-k - 1, k - 1}};
  for (const auto& [choice, equivalent] : choices) {
    SCOPED_TRACE(choice);
    const SpotHealSourceMap a = spot_heal_source_map(mask.data(), rect, 200, 200, 2, choice);
    const SpotHealSourceMap b = spot_heal_source_map(mask.data(), rect, 200, 200, 2, equivalent);
    EXPECT_TRUE(same(a, b));
    EXPECT_EQ(a.alternatives, k);
    expect_free_sources(a, mask, rect, 200, 200);
  }
  // Without this a function that ignored its choice would pass the comparisons above.
  EXPECT_FALSE(same(spot_heal_source_map(mask.data(), rect, 200, 200, 2, 1), first));
}

TEST(SpotHealSourceMap, BlemishesAtTheImageEdgeTakeSourcesInsideTheImage) {
  // Blemishes touching the left, top and bottom-right edges of a 60 x 50 image.
  struct Case {
    Rect rect;
    double cx, cy;
  };
  // The disc centres sit on border pixels, so a large part of each disc falls outside the image
  // and is missing from the mask. A reflection or shift towards that side would leave the image,
  // so the sources must come from further in.
  const Case cases[] = {{{0, 10, 12, 12}, 0, 16}, {{20, 0, 12, 12}, 26, 0}, {{48, 38, 12, 12}, 59, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cx);
    const std::vector<std::uint8_t> mask = disc_mask(c.rect, c.cx, c.cy, 4);
    const SpotHealSourceMap map = spot_heal_source_map(mask.data(), c.rect, 60, 50, 2, 0);
    ASSERT_TRUE(map.valid);
    expect_free_sources(map, mask, c.rect, 60, 50);
  }
}

TEST(SpotHealSourceMap, NoBlemishOrNoFreePixelIsInvalid) {
  const Rect rect{0, 0, 4, 3};
  // A fully marked rectangle leaves no free pixel, though the 10 by 10 image goes on beyond it:
  // the caller's rectangle has to include some unmarked surroundings of the blemish.
  const std::vector<std::uint8_t> full(12, 1), none(12, 0);
  for (const SpotHealSourceMap& map :
       {spot_heal_source_map(full.data(), rect, 10, 10, 2, 0),
        spot_heal_source_map(none.data(), rect, 10, 10, 2, 0),
        spot_heal_source_map(nullptr, rect, 10, 10, 2, 0),
        spot_heal_source_map(full.data(), {0, 0, 0, 3}, 10, 10, 2, 0),
        spot_heal_source_map(full.data(), rect, 0, 10, 2, 0)}) {
    EXPECT_FALSE(map.valid);
    EXPECT_EQ(map.alternatives, 0);
    EXPECT_EQ(map.mode, 0);
    EXPECT_EQ(map.distance, 0.0);
  }
}

}  // namespace
}  // namespace kestro
