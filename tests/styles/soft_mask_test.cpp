// Tests of the soft masks: the spread or choke share of the size, the range gain, the
// inversions of the inner effects and the precise interior falloff.
#include "styles/soft_mask.h"

#include <gtest/gtest.h>

#include <vector>

#include "styles/mask_blur.h"

namespace kestro::render_detail {
namespace {

// A 15 x 15 plane with a 5 x 5 block of value v in the middle.
std::vector<float> block(float v = 1.0f) {
  std::vector<float> plane(15 * 15, 0.0f);
  for (int y = 5; y < 10; ++y) {
    for (int x = 5; x < 10; ++x) {
      plane[static_cast<std::size_t>(y * 15 + x)] = v;
    }
  }
  return plane;
}

std::vector<float> tent(std::vector<float> plane, float radius) {
  blur_satin_tent_mask_in_place(plane, 15, 15, radius);
  return plane;
}

std::vector<float> dilated_by(int r) {
  std::vector<float> plane = block();
  prepare_layer_style_soft_mask(plane, 15, 15, static_cast<float>(r), 100.0f);
  return plane;
}

TEST(SoftMask, SizeSplitsIntoDilationAndTent) {
  struct Case {
    const char* name;
    float size;
    float spread;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"size 0 leaves the mask", 0.0f, 50.0f, block()},
      {"size 0.4 rounds to nothing", 0.4f, 0.0f, block()},
      {"size 1 blurs with a tent of 2", 1.0f, 40.0f, tent(block(), 2.0f)},
      {"size 2 likewise", 2.0f, 0.0f, tent(block(), 2.0f)},
      {"spread 50 of size 1 dilates by 1", 1.0f, 50.0f, dilated_by(1)},
      {"spread 50 of size 6 dilates by 3, tent 3", 6.0f, 50.0f, tent(dilated_by(3), 3.0f)},
      {"spread 100 leaves no blur", 4.0f, 100.0f, dilated_by(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> plane = block();
    prepare_layer_style_soft_mask(plane, 15, 15, c.size, c.spread);
    EXPECT_EQ(plane, c.expected);
  }
}

TEST(SoftMask, OuterGlowRangeGain) {
  struct Case {
    float range;
    float expected;  // of a 0.2 block with size 0
  };
  for (const Case c : {Case{100.0f, 0.2f}, Case{150.0f, 0.2f}, Case{50.0f, 0.4f}, Case{25.0f, 0.8f},
                       Case{0.0f, 1.0f}}) {
    SCOPED_TRACE(c.range);
    std::vector<float> plane = block(0.2f);
    prepare_outer_glow_softer_mask(plane, 15, 15, 0.0f, 0.0f, c.range);
    EXPECT_FLOAT_EQ(plane[7 * 15 + 7], c.expected);
    EXPECT_EQ(plane[0], 0.0f);
  }
}

TEST(SoftMask, InteriorMasksInvertTheShape) {
  std::vector<float> shadow = block(0.75f);
  prepare_photoshop_interior_soft_mask(shadow, 15, 15, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(shadow[7 * 15 + 7], 0.25f);
  EXPECT_EQ(shadow[0], 1.0f);

  // Centre glow (invert_result) with size 0: 1 - min((1 - a) x gain, 1).
  std::vector<float> centre = block(0.75f);
  prepare_inner_glow_softer_mask(centre, 15, 15, 0.0f, 0.0f, 50.0f, true);
  EXPECT_FLOAT_EQ(centre[7 * 15 + 7], 0.5f);
  EXPECT_EQ(centre[0], 0.0f);

  std::vector<float> edge = block(0.75f);
  prepare_inner_glow_softer_mask(edge, 15, 15, 0.0f, 0.0f, 50.0f, false);
  EXPECT_FLOAT_EQ(edge[7 * 15 + 7], 0.5f);
  EXPECT_EQ(edge[0], 1.0f);
}

TEST(SoftMask, InteriorFalloff) {
  // Choke 0: the shape blurred three times with radius lroundf(size / 2), then inverted.
  std::vector<float> expected = block();
  blur_mask_in_place(expected, 15, 15, 2, 3);
  for (float& v : expected) {
    v = 1.0f - v;
  }
  std::vector<float> plane = block();
  prepare_layer_style_interior_falloff_mask(plane, 15, 15, 4.0f, 0.0f);
  EXPECT_EQ(plane, expected);

  // Choke 100: the inverted shape grown by the whole size (1), no blur.
  std::vector<float> choked = block();
  prepare_layer_style_interior_falloff_mask(choked, 15, 15, 1.0f, 100.0f);
  EXPECT_EQ(choked[0], 1.0f);
  EXPECT_EQ(choked[7 * 15 + 5], 1.0f);  // one pixel inside the edge
  EXPECT_EQ(choked[7 * 15 + 6], 0.0f);  // two pixels inside
  EXPECT_EQ(choked[7 * 15 + 7], 0.0f);
}

}  // namespace
}  // namespace kestro::render_detail
