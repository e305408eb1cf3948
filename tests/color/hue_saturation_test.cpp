// Tests of the hue/saturation adjustment and its constant tables.
#include <gtest/gtest.h>

#include <vector>

#include "color/adjustment_color.h"
#include "color/detail/hue_saturation_tables.h"

namespace kestro {
namespace {

// Runs a single colour through the public entry point, so the tests see the master, band and
// colorize steps combined. Settings other than the kind and the hue/saturation block keep their
// defaults.
RgbColor adjust(RgbColor c, const HueSaturationAdjustment& hs) {
  AdjustmentSettings s;
  s.kind = AdjustmentKind::hue_saturation;
  s.hue_saturation = hs;
  return apply_adjustment_to_color(c, s);
}

// Sets just the three master deltas; bands and colorize fields stay at their defaults, so a result
// that differs from the input comes from the master controls.
HueSaturationAdjustment master(int hue, int saturation, int lightness) {
  HueSaturationAdjustment hs;
  hs.hue_shift = hue;
  hs.saturation_delta = saturation;
  hs.lightness_delta = lightness;
  return hs;
}

const RgbColor kRed{255, 0, 0};
const RgbColor kYellow{255, 255, 0};
const RgbColor kGreen{0, 255, 0};
const RgbColor kCyan{0, 255, 255};
const RgbColor kBlue{0, 0, 255};
const RgbColor kMagenta{255, 0, 255};

TEST(HueSaturation, TablesKeepTheirFixedRowsAndRiseMonotonically) {
  // The index is the saturation delta plus 100: 0 removes all chroma, 100 is neutral, 200
  // multiplies by 128. EXPECT_DOUBLE_EQ allows a few units in the last place, so the table must
  // hold these nine-decimal literals; an exact 19/75 in place of 0.253333333 would fail.
  const struct {
    int index;
    double value;
  } master_rows[] = {{0, 0.0},          {1, 0.015503876},   {25, 0.253333333}, {50, 0.5},
                     {75, 0.753246753}, {98, 0.984126984},  {99, 1.0},         {100, 1.0},
                     {101, 1.011764706}, {102, 1.023255814}, {125, 1.333333333}, {150, 2.0},
                     {175, 3.933333333}, {190, 9.5},         {198, 36.5},       {199, 64.0},
                     {200, 128.0}};
  for (const auto& row : master_rows) {
    EXPECT_DOUBLE_EQ(kMasterSaturationScale[static_cast<std::size_t>(row.index)], row.value);
  }
  // Indexed directly by the colorize saturation, 0 to 100. The last entry lies slightly above 1:
  // at lightness 127 it gives a half-range of 127 * 1.0039525, about 127.5.
  const struct {
    int index;
    double value;
  } colorize_rows[] = {{0, 0.0},          {1, 0.007905262},  {25, 0.249015748}, {50, 0.501968504},
                       {75, 0.751984252}, {99, 0.992156742}, {100, 1.0039525}};
  for (const auto& row : colorize_rows) {
    EXPECT_DOUBLE_EQ(kColorizeSaturationScale[static_cast<std::size_t>(row.index)], row.value);
  }
  // Equal neighbours are allowed because entries 99 and 100 are both 1.0.
  for (std::size_t i = 1; i < kMasterSaturationScale.size(); ++i) {
    EXPECT_LE(kMasterSaturationScale[i - 1], kMasterSaturationScale[i]) << i;
  }
  for (std::size_t i = 1; i < kColorizeSaturationScale.size(); ++i) {
    EXPECT_LE(kColorizeSaturationScale[i - 1], kColorizeSaturationScale[i]) << i;
  }

  // Runs of consecutive degrees around turning points of the ramp: the start, the peak at 60 and
  // 61, the trough from 120 to 122, and the last five degrees up to 359.
  const struct {
    int first_degree;
    std::vector<int> values;
  } hue_rows[] = {{0, {0, 0, 7, 14, 14, 21}},
                  {55, {231, 231, 237, 244, 244, 255, 255, 244, 244, 237, 231}},
                  {115, {28, 21, 14, 14, 7, 0, 0, 0, 7, 14, 14}},
                  {355, {28, 21, 21, 14, 7}}};
  for (const auto& row : hue_rows) {
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      EXPECT_EQ(kColorizeHueInterp[static_cast<std::size_t>(row.first_degree) + i], row.values[i])
          << row.first_degree + static_cast<int>(i);
    }
  }
  for (int degree = 1; degree < 360; ++degree) {
    // The direction changes at multiples of 60, and the step into such a degree still belongs to
    // the previous sextant. From 59 to 60 the table goes from 244 up to 255, although 60 / 60 = 1
    // marks a falling sextant, so the check below would reject it.
    if (degree % 60 == 0) {
      continue;
    }
    const int step = kColorizeHueInterp[static_cast<std::size_t>(degree)] -
                     kColorizeHueInterp[static_cast<std::size_t>(degree - 1)];
    const bool rising = (degree / 60) % 2 == 0;
    // A zero step passes in both directions, since the table has plateaus such as 14, 14 at
    // degrees 3 and 4.
    EXPECT_TRUE(rising ? step >= 0 : step <= 0) << degree;
    // The bound is reached beside the peak, where 255 drops to 244 between degrees 61 and 62.
    EXPECT_LE(std::abs(step), 11) << degree;
  }
}

// Pure hues sit 60 degrees (255 wheel units) apart: red 0, yellow 255, green 510,
// cyan 765, blue 1020, magenta 1275.
TEST(HueSaturation, MasterHueTurnsAroundTheWheel) {
  const RgbColor wheel[] = {kRed, kYellow, kGreen, kCyan, kBlue, kMagenta};
  for (int from = 0; from < 6; ++from) {
    for (int turn = -3; turn <= 3; ++turn) {
      // The remainder of a negative number is negative in C++, so 6 is added before the second
      // reduction: red turned by -3 gives -3, then 3, which is cyan, the same as a turn of +3.
      const int to = ((from + turn) % 6 + 6) % 6;
      EXPECT_EQ(adjust(wheel[from], master(60 * turn, 0, 0)), wheel[to])
          << from << " turned by " << turn;
    }
  }
  // A shift beyond 180 is clamped, not wrapped; wrapping would make 300 act as -60 and give
  // another colour.
  EXPECT_EQ(adjust({255, 128, 0}, master(300, 0, 0)), adjust({255, 128, 0}, master(180, 0, 0)));
}

TEST(HueSaturation, MasterSaturationAndLightnessExtremes) {
  const std::vector<RgbColor> colors{{200, 50, 100}, {150, 100, 120}, {0, 30, 255}, {90, 90, 90}};
  for (const RgbColor& c : colors) {
    // Lightness +100 or -100 wins over whatever hue and saturation produce, hence the arbitrary
    // other two deltas.
    EXPECT_EQ(adjust(c, master(40, 50, 100)), (RgbColor{255, 255, 255}));
    EXPECT_EQ(adjust(c, master(-40, -50, -100)), (RgbColor{0, 0, 0}));
    // Lightness is the truncated middle of the largest and smallest channel: {0, 30, 255} gives
    // 255 / 2 = 127.
    const int l = (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2;
    const auto grey = static_cast<std::uint8_t>(l);
    EXPECT_EQ(adjust(c, master(0, -100, 0)), (RgbColor{grey, grey, grey}));
  }
  // +100 multiplies the half-range by 128 but stops at the room left at its lightness...
  EXPECT_EQ(adjust({150, 100, 120}, master(0, 100, 0)), (RgbColor{250, 0, 100}));
  // ...or at the current half-range where that is larger: it never reduces chroma.
  EXPECT_EQ(adjust({255, 0, 0}, master(0, 100, 0)), kRed);
  // The lightness 227.5 truncates to 227, which leaves room for 255 - 227 = 28 on either side: 227
  // + 28 = 255 and 227 - 28 = 199.
  EXPECT_EQ(adjust({255, 200, 255}, master(0, 100, 0)), (RgbColor{255, 199, 255}));
}

TEST(HueSaturation, BandsActByHue) {
  HueSaturationAdjustment reds;
  // The first band works on the reds with its default limits. Pure red has full weight there, so
  // it falls to the grey of its lightness, 255 / 2 = 127, while green lies outside and stays as it
  // is.
  reds.bands[0].saturation = -100;
  EXPECT_EQ(adjust(kRed, reds), (RgbColor{127, 127, 127}));
  EXPECT_EQ(adjust(kGreen, reds), kGreen);
  // Hue 30 lies halfway down the reds' ramp (15..45): weight 0.496, half the chroma.
  EXPECT_EQ(adjust({255, 128, 0}, reds), (RgbColor{191, 127, 63}));

  HueSaturationAdjustment turn;
  turn.bands[0].hue = 60;
  EXPECT_EQ(adjust(kRed, turn), kYellow);
  EXPECT_EQ(adjust(kBlue, turn), kBlue);

  HueSaturationAdjustment lighter;
  lighter.bands[0].lightness = 100;
  EXPECT_EQ(adjust(kRed, lighter), (RgbColor{255, 255, 255}));

  // A band with all deltas zero has no weight; a band whose ranges are empty never acts.
  HueSaturationAdjustment silent;
  // The deltas are strong but the limits span no hue. Red is used because its hue 0 coincides with
  // the collapsed limits.
  silent.bands[0] = {{0, 0, 0, 0}, 90, -100, 100};
  // The opposite case: hue 30 of the orange below lies inside these limits, but the deltas keep
  // their default of zero.
  silent.bands[1].limits = {10, 20, 30, 40};
  EXPECT_EQ(adjust(kRed, silent), kRed);
  EXPECT_EQ(adjust({255, 128, 0}, silent), (RgbColor{255, 128, 0}));
}

TEST(HueSaturation, Colorize) {
  HueSaturationAdjustment hs;
  hs.colorize = true;
  hs.colorize_saturation = 0;
  // This shift, the saturation delta and the band lightness would visibly change the colour if
  // colorize let them through.
  hs.hue_shift = 90;
  hs.saturation_delta = -100;
  hs.bands[0].lightness = 100;
  // Saturation 0: a grey of the input's lightness; master and bands play no part.
  EXPECT_EQ(adjust({200, 50, 100}, hs), (RgbColor{125, 125, 125}));

  hs.colorize_saturation = 100;
  for (int hue = 0; hue < 360; ++hue) {
    hs.colorize_hue = hue + 720;  // reduced modulo 360
    const RgbColor c = adjust({127, 127, 127}, hs);
    // Full saturation at lightness 127 spans 0..255, so the middle channel shows the table.
    const std::uint8_t mid = kColorizeHueInterp[static_cast<std::size_t>(hue)];
    // One entry for each 60-degree sextant. The table rises in even sextants and falls in odd
    // ones, so the same value serves as the moving channel throughout, for example green on the
    // way from red to yellow, then red on the way to green.
    const RgbColor expected[] = {{255, mid, 0}, {mid, 255, 0}, {0, 255, mid},
                                 {0, mid, 255}, {mid, 0, 255}, {255, 0, mid}};
    ASSERT_EQ(c, expected[hue / 60]) << hue;
  }
  // A negative hue wraps to 300, magenta. At saturation 25 the half-range is about 127 * 0.249 =
  // 31.6, which puts the channels near 127 + 32 and 127 - 31.
  hs.colorize_hue = -60;
  hs.colorize_saturation = 25;
  EXPECT_EQ(adjust({127, 127, 127}, hs), (RgbColor{159, 96, 159}));
  // The inputs lie near the opposite end of the scale, so the extreme colorize lightness has to
  // override the input's own lightness.
  hs.colorize_lightness = 100;
  EXPECT_EQ(adjust({0, 0, 10}, hs), (RgbColor{255, 255, 255}));
  hs.colorize_lightness = -100;
  EXPECT_EQ(adjust({250, 255, 255}, hs), (RgbColor{0, 0, 0}));
}

}  // namespace
}  // namespace kestro
