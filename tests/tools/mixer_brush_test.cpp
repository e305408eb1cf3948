// Tests of the mixer brush's dab colour.
#include "tools/mixer_brush.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Checks single dabs from a fresh state, then one dry stroke that fades with the distance
// travelled. Each table case needs its own state, since the first dab fills the reservoir that
// later dabs build on.
TEST(MixerBrushDabColor, WetnessMixAndLoad) {
  const EditColor black{0, 0, 0, 255};
  const EditColor white{255, 255, 255, 255};
  struct Case {
    const char* name;
    int wet, load, mix;
    EditColor picked;
    EditColor expected;
  };
  // At wetness 50 and mix 50 white enters at a ratio of 0.47: 255 x 0.47 = 119.85, rounded to 120.
  const Case cases[] = {{"dry brush keeps its colour", 0, 100, 100, white, black},
                        {"wet and mixed takes the reservoir", 100, 100, 100, white, white},
                        {"half wet, half mixed", 50, 100, 50, white, {120, 120, 120, 255}},
                        {"transparent pickup", 100, 100, 100, {9, 9, 9, 0}, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixerBrushState state;
    EXPECT_EQ(mixer_brush_dab_color(state, 0, 0, 10, black, c.picked, c.wet, c.load, c.mix), c.expected);
  }
  // A dry brush with little load runs out: (24 x 0.01 + 6.6) x 10 = 68.4 pixels.
  MixerBrushState state;
  begin_mixer_brush_stroke(state);
  mixer_brush_dab_color(state, 0, 0, 10, black, white, 0, 1, 0);
  // 34.2 is half of 68.4, so half the paint is left and 127.5 rounds to 128.
  EXPECT_EQ(mixer_brush_dab_color(state, 34.2, 0, 10, black, white, 0, 1, 0),
            (EditColor{0, 0, 0, 128}));
  EXPECT_EQ(mixer_brush_dab_color(state, 120, 0, 10, black, white, 0, 1, 0).a, 0);
}

}  // namespace
}  // namespace kestro
