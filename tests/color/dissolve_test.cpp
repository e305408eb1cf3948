// Tests of the dissolve decision.
#include "color/dissolve.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// At or beyond the limits the noise has no say, so full layers get no holes and empty ones no
// specks. Negative coordinates are covered too.
TEST(Dissolve, FullAndEmptyCoverageDecideEveryPixel) {
  for (int y = -20; y < 20; ++y) {
    for (int x = -20; x < 20; ++x) {
      EXPECT_EQ(dissolve_coverage(x, y, 0.0f, DissolveField::layer_content), 0.0f);
      EXPECT_EQ(dissolve_coverage(x, y, -0.5f, DissolveField::stroke), 0.0f);
      EXPECT_EQ(dissolve_coverage(x, y, 1.0f, DissolveField::drop_shadow), 1.0f);
      EXPECT_EQ(dissolve_coverage(x, y, 1.5f, DissolveField::bevel_emboss), 1.0f);
    }
  }
}

// The pixel's 24-bit hash decides: covered exactly when coverage·2^24 exceeds it.
TEST(Dissolve, PixelHashesAreFixed) {
  struct Case {
    int x, y;
    DissolveField field;
    int hash;
  };
  const Case cases[] = {
      {3, 5, DissolveField::layer_content, 15998503},
      {3, 5, DissolveField::drop_shadow, 878489},
      {-7, 2, DissolveField::composited_layer, 4836887},
      {1000, -3, DissolveField::bevel_emboss, 16162576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    // Coverage equal to the hash does not cover, and one step more does. Both quotients are exact,
    // because a float holds integers up to 2^24 and dividing by a power of two loses nothing. Any
    // change to the hash moves the pixels that show, and fails here.
    EXPECT_EQ(dissolve_coverage(c.x, c.y, static_cast<float>(c.hash) / 16777216.0f, c.field), 0.0f);
    EXPECT_EQ(dissolve_coverage(c.x, c.y, static_cast<float>(c.hash + 1) / 16777216.0f, c.field),
              1.0f);
  }
}

TEST(Dissolve, HalfCoverageCoversAboutHalfAndDiffersByField) {
  int covered = 0;
  int differing = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const float a = dissolve_coverage(x, y, 0.5f, DissolveField::layer_content);
      covered += a == 1.0f ? 1 : 0;
      differing += a != dissolve_coverage(x, y, 0.5f, DissolveField::inner_glow) ? 1 : 0;
    }
  }
  // Half of the 65536 pixels is 32768. For random noise the standard deviation would be √(65536/4)
  // = 128, so 655 allows about five of them, or one percent of the pixels. The hash is fixed, so
  // the counts do not vary between runs.
  EXPECT_NEAR(covered, 32768, 655);
  EXPECT_NEAR(differing, 32768, 655);  // independent noise differs on about half the pixels
}

}  // namespace
}  // namespace kestro
