// Tests of the satin mask and its preparation.
#include "styles/satin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using test::shape_layer;

LayerSatin satin(float angle, float distance, float size = 0.0f, bool invert = false) {
  LayerSatin r;
  r.enabled = true;
  r.angle = angle;
  r.distance = distance;
  r.size = size;
  r.invert = invert;
  return r;
}

// Where a one-pixel dot at (20, 20) of a clear 41 x 41 layer shows up in the hard satin mask
// that prepare_satin makes: at the dot minus the offset and plus it.
TEST(Satin, OffsetFromAngleAndDistance) {
  struct Case {
    float angle;
    float distance;
    int dx;
    int dy;
  };
  const Rect region{0, 0, 41, 41};
  PixelBuffer pixels(41, 41, PixelFormat::rgba8());
  pixels.pixel(20, 20)[3] = 255;
  const Layer dot(1, "dot", pixels);
  // At angle 120 an odd distance's horizontal share is an exact half, rounded up.
  for (const Case c : {Case{19, 11, -10, 4}, Case{90, 5, 0, 5}, Case{0, 5, -5, 0},
                       Case{180, 5, 5, 0}, Case{45, 10, -7, 7}, Case{19, 0, -1, 0},
                       Case{120, 5, 3, 4}, Case{120, 3, 2, 3}, Case{120, 7, 4, 6},
                       Case{120, 1, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.angle << " " << c.distance);
    const PreparedSatin prepared =
        prepare_satin(dot, dot.pixels(), region, dot.bounds(), satin(c.angle, c.distance),
                      std::nullopt, nullptr, 0);
    ASSERT_EQ(prepared.mask_rect, region);  // size 0: no margin
    const std::vector<float>& mask = prepared.mask->mask;
    EXPECT_EQ(mask[static_cast<std::size_t>((20 - c.dy) * 41 + 20 - c.dx)], 1.0f);
    EXPECT_EQ(mask[static_cast<std::size_t>((20 + c.dy) * 41 + 20 + c.dx)], 1.0f);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1.0f), 2);
  }
}

TEST(Satin, UniformInteriorAndInversion) {
  const Layer square = shape_layer({0, 0, 30, 30});
  const Rect region{0, 0, 30, 30};
  const std::vector<float> plain = satin_alpha_mask(square.pixels(), square, square.bounds(),
                                                    region, 3, 2, 0.0f, false, std::nullopt);
  const std::vector<float> inverted = satin_alpha_mask(square.pixels(), square, square.bounds(),
                                                       region, 3, 2, 0.0f, true, std::nullopt);
  EXPECT_EQ(plain[15 * 30 + 15], 0.0f);
  EXPECT_EQ(inverted[15 * 30 + 15], 1.0f);
  EXPECT_EQ(plain[15 * 30 + 1], 1.0f);  // near the left edge only one copy covers it
  EXPECT_EQ(inverted[15 * 30 + 1], 0.0f);
}

TEST(Satin, MaskRectGrowsByTheTentsReach) {
  const Layer square = shape_layer({0, 0, 30, 30});
  const Layer group(5, "group", LayerKind::group);
  const Rect clip{0, 10, 30, 5};
  struct Case {
    float size;
    Rect rect;
  };
  for (const Case c : {Case{0.0f, {0, 10, 30, 5}}, Case{1.0f, {-1, 9, 32, 7}},
                       Case{2.0f, {-1, 9, 32, 7}}, Case{10.0f, {-9, 1, 48, 23}}}) {
    SCOPED_TRACE(c.size);
    const LayerSatin r = satin(19.0f, 11.0f, c.size);
    EXPECT_EQ(
        prepare_satin(square, square.pixels(), clip, square.bounds(), r, std::nullopt, nullptr, 0)
            .mask_rect,
        c.rect);
    // A group's silhouette reaches the same rect, so its mask is cut to the clip as well.
    const PreparedSatin grouped =
        prepare_satin(group, square.pixels(), clip, square.bounds(), r, std::nullopt, nullptr, 0);
    EXPECT_EQ(grouped.mask_rect, c.rect);
    EXPECT_EQ(grouped.mask->mask.size(), static_cast<std::size_t>(c.rect.width * c.rect.height));
    EXPECT_EQ(grouped.settings, &r);
  }
}

}  // namespace
}  // namespace kestro::render_detail
