// Tests of rectangle containment, intersection and union.
#include "model/rect.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestro {
namespace {

// The last member ends in an underscore because union is a C++ keyword.
struct RectCase {
  const char* name;
  Rect a;
  Rect b;
  Rect intersection;
  Rect union_;
};

// An intersection takes the larger left and top edges even when nothing overlaps, and its size
// then stops at 0. In the disjoint case the left edge is 20 with width 0, while the rows 5 to 9
// still overlap and give height 4.
TEST(Rect, IntersectAndUnite) {
  const RectCase cases[] = {
      {"disjoint keeps left and top", {0, 0, 10, 10}, {20, 5, 4, 4}, {20, 5, 0, 4}, {0, 0, 24, 10}},
      {"negative sizes normalised", {10, 10, -5, -5}, {0, 0, 10, 10}, {5, 5, 5, 5}, {0, 0, 10, 10}},
      {"empty first yields second", {0, 0, 0, 0}, {3, 3, 2, 2}, {3, 3, 0, 0}, {3, 3, 2, 2}},
      {"bounding box", {1, 1, 2, 2}, {5, 0, 1, 1}, {5, 1, 0, 0}, {1, 0, 5, 3}},
      {"empty second yields first", {1, 1, 2, 2}, {9, 9, 0, 4}, {9, 9, 0, 0}, {1, 1, 2, 2}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intersect_rect(c.a, c.b), c.intersection);
    EXPECT_EQ(unite_rect(c.a, c.b), c.union_);
  }
}

TEST(Rect, EdgesNearTheIntegerLimitsSaturate) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  // The right edge kMax - 1 + 10 does not fit an int and is held at kMax.
  EXPECT_EQ(unite_rect({kMax - 1, 0, 10, 1}, {0, 0, 1, 1}), (Rect{0, 0, kMax, 1}));
  EXPECT_EQ(intersect_rect({kMin, kMin, kMin, kMin}, {kMin, kMin, 1, 1}), (Rect{kMin, kMin, 0, 0}));
  EXPECT_FALSE((Rect{kMax, 0, kMax, 1}).contains(0, 0));
  // Here the far edge must not be held at kMax: the range is half-open, so a limit of kMax would
  // exclude the point kMax itself.
  EXPECT_TRUE((Rect{kMax - 1, 0, kMax, 1}).contains(kMax, 0));
}

TEST(Rect, ContainsIsHalfOpen) {
  const Rect r{2, 2, 3, 3};
  EXPECT_TRUE(r.contains(2, 2));
  EXPECT_TRUE(r.contains(4, 4));
  EXPECT_FALSE(r.contains(5, 2));
  EXPECT_FALSE(r.contains(2, 5));
  // Unlike the intersection, contains does not normalise a negative width, which would otherwise
  // cover x from -3 to 0.
  EXPECT_FALSE((Rect{0, 0, -3, 3}).contains(-1, 1));
  // One zero extent is enough to make a rectangle empty.
  EXPECT_TRUE((Rect{0, 0, 1, 0}).empty());
}

}  // namespace
}  // namespace kestro
