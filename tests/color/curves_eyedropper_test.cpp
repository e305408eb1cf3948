// Tests of curves built from eyedropper samples.
#include "color/curves_eyedropper.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using Points = std::vector<CurveControlPoint>;

// In each channel the black sample maps to 0, gray to 128 and white to 255. Input positions must
// strictly increase, so black is capped at 254 to leave room for white, and gray is moved between
// the two or dropped.
TEST(CurvesEyedropper, BuildsChannelCurvesFromSamples) {
  struct Case {
    const char* name;
    // The initialisers below give black, gray and white in that order, each followed by whether it
    // was sampled. Without a sample, black stands at 0, white at 255, and gray adds no point.
    CurvesEyedropperSamples samples;
    Points red, green, blue;
  };
  const Case cases[] = {
      {"no samples", {}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}, {{0, 0}, {255, 255}}},
      {"black and white",
       {{10, 20, 255}, true, {}, false, {200, 0, 255}, true},
       {{10, 0}, {200, 255}},
       {{20, 0}, {21, 255}},  // white at or below black moves above black
       {{254, 0}, {255, 255}}},
      {"white only", {{}, false, {}, false, {0, 100, 255}, true},
       {{0, 0}, {1, 255}},  // white is at least 1
       {{0, 0}, {100, 255}},
       {{0, 0}, {255, 255}}},
      {"gray between, clamped inside",
       {{40, 40, 40}, true, {100, 10, 250}, true, {200, 200, 41}, true},
       {{40, 0}, {100, 128}, {200, 255}},
       {{40, 0}, {41, 128}, {200, 255}},
       {{40, 0}, {41, 255}}},  // no room for gray
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurvesAdjustment curves = curves_adjustment_from_eyedropper_samples(c.samples);
    // The samples act on the single channels only, so the composite curve stays the identity in
    // each case.
    EXPECT_EQ(curves.composite, (Points{{0, 0}, {255, 255}}));
    EXPECT_EQ(curves.red, c.red);
    EXPECT_EQ(curves.green, c.green);
    EXPECT_EQ(curves.blue, c.blue);
  }
}

}  // namespace
}  // namespace kestro
