// Tests of the blend modes and of compositing a blended colour.
#include "color/blend_modes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestro {
namespace {

// Blends two greys and returns the first channel, which is enough for modes that treat channels
// separately. The arguments must lie in 0..255, because the casts would wrap anything else.
std::uint8_t blend(BlendMode mode, int s, int b) {
  const auto sb = static_cast<std::uint8_t>(s);
  const auto bb = static_cast<std::uint8_t>(b);
  return blend_rgb({sb, sb, sb}, {bb, bb, bb}, mode)[0];
}

// Each case is source, backdrop, result. Subtract is backdrop minus source, so 100 over 200 gives
// 100 and 200 over 100 stops at 0. Divide is backdrop over source: 100·255/200 = 127.5 → 128.
// Pass-through, dissolve and the cast value 99 return the source just as normal does.
TEST(BlendModes, WorkedValues) {
  struct Case {
    BlendMode mode;
    int s, b, expected;
  };
  using M = BlendMode;
  // The limits need their own cases, since the formulas would divide by zero there. Dodge with
  // source 255 gives 0 over 0 but 255 over 1, and burn with source 0 keeps 255 but turns 254 into
  // 0. Vivid light differs from burn there: source 0 over 255 gives 0. Hard mix is not symmetric:
  // 128 over 127 gives 0, while 127 over 128 gives 255.
  const Case cases[] = {
      {M::normal, 10, 200, 10},       {M::passThrough, 10, 200, 10}, {M::dissolve, 10, 200, 10},
      {M::multiply, 200, 100, 78},    {M::screen, 200, 100, 222},    {M::overlay, 200, 100, 156},
      {M::overlay, 100, 200, 189},    {M::darken, 200, 100, 100},    {M::lighten, 200, 100, 200},
      {M::colorDodge, 128, 100, 201}, {M::colorDodge, 255, 0, 0},    {M::colorDodge, 255, 1, 255},
      {M::colorBurn, 128, 100, 0},    {M::colorBurn, 200, 100, 57},  {M::colorBurn, 0, 255, 255},
      {M::colorBurn, 0, 254, 0},      {M::hardLight, 100, 200, 156}, {M::softLight, 255, 64, 128},
      {M::softLight, 0, 128, 64},     {M::difference, 100, 200, 100}, {M::linearBurn, 100, 200, 45},
      {M::pinLight, 255, 200, 254},   {M::pinLight, 100, 250, 200},  {M::exclusion, 100, 200, 144},
      {M::linearDodge, 100, 200, 255}, {M::subtract, 100, 200, 100}, {M::subtract, 200, 100, 0},
      {M::divide, 0, 17, 255},        {M::divide, 0, 0, 0},          {M::divide, 200, 100, 128},
      {M::vividLight, 64, 200, 145},  {M::vividLight, 200, 100, 232}, {M::vividLight, 128, 100, 100},
      {M::vividLight, 0, 255, 0},
      {M::vividLight, 255, 0, 255},   {M::linearLight, 200, 100, 244}, {M::linearLight, 60, 100, 0},
      {M::hardMix, 128, 127, 0},      {M::hardMix, 128, 128, 255},   {M::hardMix, 127, 128, 255},
      {M::hardMix, 0, 255, 255},      {M::hardMix, 0, 254, 0},
      {static_cast<M>(99), 33, 200, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " " << c.s << " " << c.b);
    EXPECT_EQ(blend(c.mode, c.s, c.b), c.expected);
  }
}

// Every pair of bytes, per separable mode: a neutral source value that returns the
// backdrop (where the mode has one) and the direction in which the result moves.
TEST(BlendModes, SeparableModePropertiesOverAllBytePairs) {
  // Difference and exclusion use none because their direction depends on the other input. Over a
  // backdrop of 100, difference falls from 100 to 0 as the source goes from 0 to 100, then rises
  // to 155 at 255.
  enum Order { none, rising, falling };
  struct Case {
    const char* name;
    BlendMode mode;
    int neutral;  // source value that leaves the backdrop, or -1
    Order in_source;
    Order in_backdrop;
  };
  using M = BlendMode;
  const Case cases[] = {
      {"multiply", M::multiply, 255, rising, rising},
      {"screen", M::screen, 0, rising, rising},
      {"overlay", M::overlay, -1, rising, rising},
      {"darken", M::darken, 255, rising, rising},
      {"lighten", M::lighten, 0, rising, rising},
      {"colorDodge", M::colorDodge, 0, rising, rising},
      {"colorBurn", M::colorBurn, 255, rising, rising},
      {"hardLight", M::hardLight, -1, rising, rising},
      {"softLight", M::softLight, -1, rising, rising},
      {"difference", M::difference, 0, none, none},
      {"linearBurn", M::linearBurn, 255, rising, rising},
      {"pinLight", M::pinLight, 128, rising, rising},
      {"exclusion", M::exclusion, 0, none, none},
      {"linearDodge", M::linearDodge, 0, rising, rising},
      {"subtract", M::subtract, 0, falling, rising},
      {"divide", M::divide, 255, falling, rising},
      {"vividLight", M::vividLight, 128, rising, rising},
      {"linearLight", M::linearLight, 128, rising, rising},
      {"hardMix", M::hardMix, -1, rising, rising},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int failures = 0;
    // Both loops stop at five failures, so a broken mode reports a few examples instead of up to
    // 65536 lines, and the next mode still gets its turn.
    for (int s = 0; s < 256 && failures < 5; ++s) {
      for (int b = 0; b < 256 && failures < 5; ++b) {
        const int r = blend(c.mode, s, b);
        // This is true without further check when the mode has no neutral value or when s is a
        // different source value.
        bool ok = c.neutral < 0 || s != c.neutral || r == b;
        // Comparing each result with that of its direct neighbour proves the order over the whole
        // range. Equal neighbours are allowed, since clamped and two-valued modes have flat
        // stretches. Skipping s = 0 matters because blend() would wrap -1 to 255.
        if (c.in_source != none && s > 0) {
          const int prev = blend(c.mode, s - 1, b);
          ok = ok && (c.in_source == rising ? prev <= r : prev >= r);
        }
        if (c.in_backdrop != none && b > 0) {
          const int prev = blend(c.mode, s, b - 1);
          ok = ok && (c.in_backdrop == rising ? prev <= r : prev >= r);
        }
        if (!ok) {
          ++failures;
          ADD_FAILURE() << "s=" << s << " b=" << b << " result=" << r;
        }
      }
    }
  }
  for (int s = 0; s < 256; ++s) {
    for (int b = 0; b < 256; ++b) {
      // Overlay is hard light with the two inputs exchanged, and the equality is exact, so both
      // must round in the same way. A change to the rounding of one has to be made in the other
      // too.
      ASSERT_EQ(blend(BlendMode::overlay, s, b), blend(BlendMode::hardLight, b, s));
      ASSERT_EQ(blend(BlendMode::multiply, s, b), blend(BlendMode::multiply, b, s));
      ASSERT_EQ(blend(BlendMode::exclusion, s, b), blend(BlendMode::exclusion, b, s));
      // Hard mix has only two outputs per channel, so an intermediate value means that its
      // threshold step was lost.
      const int mix = blend(BlendMode::hardMix, s, b);
      ASSERT_TRUE(mix == 0 || mix == 255);
    }
  }
}

// Each channel gets a different pair, so a mix-up of channels shows. Multiply gives 128·30/255 =
// 15.06 → 15, and linear dodge clamps 255 + 20 to 255 while its neighbours stay at 10 and 130.
TEST(BlendModes, SeparableModesWorkPerChannel) {
  EXPECT_EQ(blend_rgb({255, 0, 128}, {10, 20, 30}, BlendMode::multiply), (Rgb8{10, 0, 15}));
  EXPECT_EQ(blend_rgb({0, 255, 100}, {10, 20, 30}, BlendMode::linearDodge), (Rgb8{10, 255, 130}));
}

// These modes return one of the two inputs whole. Taking the minimum per channel, as darken does,
// would turn red and green into black, a colour that neither input has.
TEST(BlendModes, DarkerAndLighterColorPickWholeColorsByLuma) {
  const Rgb8 red{255, 0, 0};
  const Rgb8 green{0, 255, 0};
  const Rgb8 blue{0, 0, 255};
  // Lumas 77, 150 and 28.
  EXPECT_EQ(blend_rgb(red, green, BlendMode::darkerColor), red);
  EXPECT_EQ(blend_rgb(red, green, BlendMode::lighterColor), green);
  EXPECT_EQ(blend_rgb(red, blue, BlendMode::darkerColor), blue);
  EXPECT_EQ(blend_rgb(blue, red, BlendMode::lighterColor), red);
  // (0, 150, 100) and grey 100 have luma 100 each: equal lumas give the backdrop.
  const Rgb8 teal{0, 150, 100};
  const Rgb8 grey{100, 100, 100};
  EXPECT_EQ(blend_rgb(teal, grey, BlendMode::darkerColor), grey);
  EXPECT_EQ(blend_rgb(teal, grey, BlendMode::lighterColor), grey);
  // Red's luma of 77 against greys of luma 76 and 77.
  EXPECT_EQ(blend_rgb(red, Rgb8{76, 76, 76}, BlendMode::lighterColor), red);
  // Red's 76.5 must round up here, unlike in blend_if_gray_value, which gives 76 for the same red.
  // Rounded down, it would tie with grey 76 and the check before this one would return the grey.
  EXPECT_EQ(blend_rgb(red, Rgb8{77, 77, 77}, BlendMode::lighterColor), (Rgb8{77, 77, 77}));
}

// Luminosity of red over (40, 120, 200) shows the method. The luminosities are 76.5 and 104.8, so
// the backdrop shifts by -28.3 to (11.7, 91.7, 171.7), which rounds to (12, 92, 172). Colour
// shifts red the other way to (283.3, 28.3, 28.3), and the excess is pulled in towards the
// luminosity, giving (255, 40, 40) instead of a plain clamp.
TEST(BlendModes, NonSeparableModes) {
  struct Case {
    BlendMode mode;
    Rgb8 source, backdrop, expected;
  };
  using M = BlendMode;
  // Reference values worked out from the PDF blend functions.
  const Case cases[] = {
      {M::hue, {255, 0, 0}, {40, 120, 200}, {217, 57, 57}},
      {M::saturation, {255, 0, 0}, {40, 120, 200}, {3, 129, 255}},
      {M::color, {255, 0, 0}, {40, 120, 200}, {255, 40, 40}},
      {M::luminosity, {255, 0, 0}, {40, 120, 200}, {12, 92, 172}},
      {M::hue, {30, 200, 90}, {250, 240, 10}, {155, 255, 190}},
      {M::saturation, {30, 200, 90}, {250, 240, 10}, {241, 233, 71}},
      {M::color, {30, 200, 90}, {250, 240, 10}, {155, 255, 190}},
      {M::luminosity, {30, 200, 90}, {250, 240, 10}, {158, 152, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(blend_rgb(c.source, c.backdrop, c.mode), c.expected);
  }
  // Greys: no hue or saturation to give, and the lightness of a grey is its value.
  for (int v = 0; v < 256; v += 5) {
    const auto g = static_cast<std::uint8_t>(v);
    const Rgb8 grey{g, g, g};
    // Hue keeps the backdrop's saturation, which is 0 for a grey, so the red source has no effect.
    // Saturation finds no spread between the backdrop's channels that it could stretch.
    EXPECT_EQ(blend_rgb({200, 10, 60}, grey, M::hue), grey);
    EXPECT_EQ(blend_rgb({200, 10, 60}, grey, M::saturation), grey);
    EXPECT_EQ(blend_rgb(grey, grey, M::color), grey);
    EXPECT_EQ(blend_rgb(grey, grey, M::luminosity), grey);
  }
  // A colour blended onto itself comes back unchanged in every non-separable mode.
  for (const Rgb8& colour : {Rgb8{200, 10, 60}, Rgb8{0, 255, 128}, Rgb8{17, 34, 240}}) {
    for (BlendMode mode : {M::hue, M::saturation, M::color, M::luminosity}) {
      // Equality is exact, so the luminosity shift must cancel without a rounding error, even for
      // the colour that has channels at both 0 and 255.
      EXPECT_EQ(blend_rgb(colour, colour, mode), colour) << static_cast<int>(mode);
    }
  }
}

// The last two arguments are the source's and the backdrop's alpha. The result is a colour with
// the combined alpha divided out, so a source at 0.3 over nothing stays 200 instead of dropping to
// 60. With both alphas at 0 there is nothing to divide by and the result is black.
TEST(BlendModes, CompositesBlendOverBackdrop) {
  const Rgb8 s{200, 200, 200};
  const Rgb8 b{100, 100, 100};
  EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 0.0f, 0.0f), (Rgb8{0, 0, 0}));
  EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 0.3f, 0.0f), s);
  EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 0.0f, 0.7f), b);
  EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::normal, 0.5f, 1.0f), (Rgb8{150, 150, 150}));
  // multiply(200, 100) = 78; half the backdrop is transparent: 200·0.5 + 78·0.5.
  EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::multiply, 1.0f, 0.5f), (Rgb8{139, 139, 139}));
  // Alphas are clamped to 0..1.
  EXPECT_EQ(composite_blended_rgb(s, b, BlendMode::normal, 3.0f, -1.0f), s);
}

}  // namespace
}  // namespace kestro
