// Tests of compositing with the fill opacity inside the blend.
#include "color/special_fill.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestro {
namespace {

// Expects 0 to 255; a larger number would wrap in the cast.
Rgb8 grey(int v) {
  const auto b = static_cast<std::uint8_t>(v);
  return {b, b, b};
}

// With full coverage and opacity over an opaque backdrop the result is the blended colour.
std::uint8_t faded_blend(BlendMode mode, int s, int b, float fill) {
  // Equal channels go in, so the first channel is enough to represent the result. The fill is the
  // second of the four fractions; the other three are 1.
  return composite_special_fill_rgb(grey(s), grey(b), mode, 1.0f, fill, 1.0f, 1.0f).color[0];
}

TEST(SpecialFill, ModesWithSpecialFill) {
  // The range starts at -1 so that a negative value is covered as well. Spelling the modes as
  // numbers means that renumbering the enumerators makes this test fail.
  for (int value = -1; value <= 28; ++value) {
    const auto mode = static_cast<BlendMode>(value);
    const bool expected = value == 7 || value == 8 || value == 11 || value == 12 || value == 19 ||
                          value == 22 || value == 23 || value == 24;
    EXPECT_EQ(blend_mode_has_special_fill(mode), expected) << value;
  }
}

TEST(SpecialFill, FadedSourceValues) {
  struct Case {
    const char* name;
    BlendMode mode;
    int s, b;
    // The fill is rounded to a byte F: 0.9981 * 255 = 254.5 gives 255, and 0.0019 * 255 = 0.48
    // gives 0.
    float fill;
    int expected;
  };
  using M = BlendMode;
  // The fill moves the source toward the mode's neutral colour before blending. Linear dodge and
  // difference fade toward black: 200 at half fill is 100, and 100 + 100 = 200. Linear burn fades
  // toward white: 0 at quarter fill is about 191, and 200 + 191 - 255 = 136.
  const Case cases[] = {
      {"vivid light, F = 255", M::vividLight, 255, 100, 0.9981f, 255},
      {"vivid light, F = 254", M::vividLight, 255, 100, 254.0f / 255.0f, 255},
      {"vivid light, F = 254, dark backdrop", M::vividLight, 255, 0, 254.0f / 255.0f, 0},
      {"vivid light, F = 254, b = 1", M::vividLight, 255, 1, 254.0f / 255.0f, 255},
      {"vivid light, F = 0", M::vividLight, 255, 100, 0.0019f, 100},
      {"vivid light, half fill, dark source", M::vividLight, 0, 200, 0.5f, 145},
      {"linear light, F = 0", M::linearLight, 255, 100, 0.0f, 100},
      {"linear light, faint fill leaves b - 1", M::linearLight, 128, 100, 1.0f / 255.0f, 99},
      {"linear light, half fill", M::linearLight, 255, 100, 0.5f, 227},
      {"hard mix, F = 0", M::hardMix, 255, 100, 0.001f, 100},
      {"hard mix, half fill", M::hardMix, 200, 100, 0.5f, 145},
      {"color dodge divides by 256 - m", M::colorDodge, 128, 100, 1.0f, 200},
      {"color dodge, half fill", M::colorDodge, 200, 100, 0.5f, 164},
      {"color burn divides by m", M::colorBurn, 200, 100, 1.0f, 57},
      {"color burn, half fill", M::colorBurn, 0, 100, 0.5f, 0},
      {"color burn, zero fill fades to the neutral white", M::colorBurn, 0, 100, 0.0f, 100},
      {"difference, half fill", M::difference, 200, 50, 0.5f, 50},
      {"linear burn fades toward white", M::linearBurn, 0, 100, 0.5f, 0},
      {"linear burn, quarter fill", M::linearBurn, 0, 200, 0.25f, 136},
      {"linear dodge, half fill", M::linearDodge, 200, 100, 0.5f, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(faded_blend(c.mode, c.s, c.b, c.fill), c.expected);
  }
}

TEST(SpecialFill, FullFillEqualsPlainModeForIntegerModes) {
  // With F = 255 the source is not faded, so all 65536 pairs of source and backdrop must match the
  // plain blend exactly for both modes.
  for (BlendMode mode : {BlendMode::vividLight, BlendMode::linearLight}) {
    for (int s = 0; s < 256; ++s) {
      for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(faded_blend(mode, s, b, 1.0f), blend_rgb(grey(s), grey(b), mode)[0])
            << static_cast<int>(mode) << " s=" << s << " b=" << b;
      }
    }
  }
}

TEST(SpecialFill, CompositesWithCoverageOpacityAndBackdropAlpha) {
  // difference: the source 200 faded by half is 100, |100 − 100| = 0; phi = 0.5,
  // alpha out = 0.5·0.5 + 0.5 = 0.75; colour = (0 + 200·0.5·0.5) / 0.75.
  SpecialFillResult r = composite_special_fill_rgb(grey(200), grey(100), BlendMode::difference,
                                                   1.0f, 0.5f, 1.0f, 0.5f);
  // The sum 50 / 0.75 = 66.7 rounds to 67. Where the backdrop is absent the source shows unfaded,
  // as 200 and not 100.
  EXPECT_EQ(r.color, grey(67));
  EXPECT_FLOAT_EQ(r.alpha, 0.75f);
  // The backdrop keeps the weight 1 − coverage·opacity, not 1 − phi.
  r = composite_special_fill_rgb(grey(200), grey(100), BlendMode::linearDodge, 0.5f, 0.5f, 1.0f,
                                 1.0f);
  // Here phi is 0.25; weighting the backdrop by 1 − phi would give 100·0.75 + 200·0.25 = 125
  // instead.
  EXPECT_EQ(r.color, grey(150));  // (100·0.5 + min(255, 100 + 100)·0.5) / 1
  EXPECT_FLOAT_EQ(r.alpha, 1.0f);
  r = composite_special_fill_rgb(grey(200), grey(100), BlendMode::colorDodge, 0.0f, 0.5f, 1.0f,
                                 0.0f);
  // With a resulting alpha of 0 there is nothing to divide by, and the colour is defined as black.
  EXPECT_EQ(r.color, grey(0));
  EXPECT_FLOAT_EQ(r.alpha, 0.0f);
  // Fractions outside 0..1, and not-a-number, are clamped.
  r = composite_special_fill_rgb(grey(200), grey(100), BlendMode::hardMix, 2.0f, std::nanf(""),
                                 -1.0f, 5.0f);
  // The not-a-number fill counts as 0 and the backdrop alpha of 5 as 1, so the backdrop comes
  // through unchanged and opaque.
  EXPECT_EQ(r.color, grey(100));
  EXPECT_FLOAT_EQ(r.alpha, 1.0f);
}

}  // namespace
}  // namespace kestro
