// Tests of applying adjustments to colours, lookup tables and pixel buffers.
#include "color/adjustment_color.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kestro {
namespace {

// Every colour of a coarse grid plus every grey.
std::vector<RgbColor> test_colors() {
  // The steps 17, 15 and 51 all divide 255, so each channel reaches both ends of its range. That
  // gives 16 · 18 · 6 = 1728 grid colours, and the greys bring the total to 1984. Black and white
  // occur twice, which does no harm.
  std::vector<RgbColor> colors;
  for (int r = 0; r < 256; r += 17) {
    for (int g = 0; g < 256; g += 15) {
      for (int b = 0; b < 256; b += 51) {
        colors.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(b)});
      }
    }
  }
  for (int v = 0; v < 256; ++v) {
    const auto g = static_cast<std::uint8_t>(v);
    colors.push_back({g, g, g});
  }
  return colors;
}

// Pairs settings with a label for failure messages. The kind alone would not do, since
// brightness/contrast appears in two modes.
struct Named {
  std::string name;
  AdjustmentSettings settings;
};

// Starts from default settings and sets the kind before the edit runs, so a caller names only what
// differs. An empty edit gives the plain defaults of that kind.
AdjustmentSettings of_kind(AdjustmentKind kind, const std::function<void(AdjustmentSettings&)>& edit) {
  AdjustmentSettings s;
  s.kind = kind;
  edit(s);
  return s;
}

// One non-trivial setting per kind.
std::vector<Named> active_settings() {
  using K = AdjustmentKind;
  return {
      {"levels", of_kind(K::levels,
                         [](auto& s) {
                           // A record lists black input, white input, gamma in percent, black
                           // output and white output. Green has a record of its own, so that
                           // channel passes through two stages while red and blue effectively pass
                           // through the master alone.
                           s.levels.master = {20, 230, 150, 10, 250};
                           s.levels.green = {0, 200, 80, 30, 255};
                         })},
      {"curves", of_kind(K::curves,
                         [](auto& s) {
                           // Blue has its own reversed curve besides the composite, so the three
                           // channels do not share one table.
                           s.curves.composite = {{0, 20}, {128, 200}, {255, 240}};
                           s.curves.blue = {{0, 255}, {255, 0}};
                         })},
      {"hue/saturation", of_kind(K::hue_saturation,
                                 [](auto& s) {
                                   s.hue_saturation.hue_shift = 40;
                                   s.hue_saturation.saturation_delta = 30;
                                 })},
      {"color balance", of_kind(K::color_balance,
                                [](auto& s) { s.color_balance = {50, -30, 100}; })},
      {"invert", of_kind(K::invert, [](auto&) {})},
      {"posterize", of_kind(K::posterize, [](auto& s) { s.posterize.levels = 5; })},
      {"threshold", of_kind(K::threshold, [](auto& s) { s.threshold.level = 90; })},
      {"brightness/contrast legacy", of_kind(K::brightness_contrast,
                                             [](auto& s) {
                                               // The members are brightness, contrast and
                                               // use_legacy. The two modes have different limits
                                               // and formulas, so both are listed.
                                               s.brightness_contrast = {40, 30, true};
                                             })},
      {"brightness/contrast modern", of_kind(K::brightness_contrast,
                                             [](auto& s) {
                                               s.brightness_contrast = {-60, 50, false};
                                             })},
  };
}

TEST(AdjustmentColor, IdentitySettingsChangeNothing) {
  std::vector<Named> identities;
  for (int kind = 0; kind < 8; ++kind) {
    const auto k = static_cast<AdjustmentKind>(kind);
    // These kinds have no neutral default: invert is already active with an empty edit, and the
    // other two reduce colours to a few output values.
    if (k == AdjustmentKind::invert || k == AdjustmentKind::posterize ||
        k == AdjustmentKind::threshold) {
      continue;
    }
    identities.push_back({adjustment_kind_key(k), of_kind(k, [](auto&) {})});
  }
  // use_legacy defaults to false, so the loop above covers only the modern mode.
  identities.push_back({"legacy brightness/contrast",
                        of_kind(AdjustmentKind::brightness_contrast,
                                [](auto& s) { s.brightness_contrast.use_legacy = true; })});
  // The levels record is deliberately far from neutral. It must still be ignored, although
  // adjustment_kind_key falls back to "levels" for numbers outside the enum.
  identities.push_back({"unknown kind", of_kind(static_cast<AdjustmentKind>(12), [](auto& s) {
                          s.levels.master = {100, 120, 100, 0, 255};
                        })});
  const std::vector<RgbColor> colors = test_colors();
  for (const Named& n : identities) {
    SCOPED_TRACE(n.name);
    // The predicate and the colour path are checked on the same settings, so a caller that skips
    // work when there is no effect gets the same pixels.
    EXPECT_FALSE(adjustment_has_effect(n.settings));
    for (const RgbColor& c : colors) {
      ASSERT_EQ(apply_adjustment_to_color(c, n.settings), c)
          << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
  }
}

TEST(AdjustmentColor, HasEffect) {
  for (const Named& n : active_settings()) {
    EXPECT_TRUE(adjustment_has_effect(n.settings)) << n.name;
  }
  AdjustmentSettings s;
  s.kind = AdjustmentKind::invert;
  EXPECT_TRUE(adjustment_has_effect(s));
  s.kind = AdjustmentKind::curves;
  s.curves.red = {{0, 0}, {128, 128}, {255, 255}};  // more points, same table
  EXPECT_FALSE(adjustment_has_effect(s));
  s.kind = AdjustmentKind::hue_saturation;
  s.hue_saturation.colorize_hue = 200;  // colorize values alone do not count
  EXPECT_FALSE(adjustment_has_effect(s));
  // A change in a single colour band is enough, even with the overall shifts at zero.
  s.hue_saturation.bands[3].lightness = -5;
  EXPECT_TRUE(adjustment_has_effect(s));
  s.kind = AdjustmentKind::levels;
  // One percent away from the neutral gamma of 100, with the other levels fields at their
  // defaults.
  s.levels.blue.gamma_percent = 101;
  EXPECT_TRUE(adjustment_has_effect(s));
}

TEST(AdjustmentColor, LookupTableEqualsPerColourPath) {
  const std::vector<RgbColor> colors = test_colors();
  for (const Named& n : active_settings()) {
    SCOPED_TRACE(n.name);
    const AdjustmentLut lut = build_adjustment_lut(n.settings);
    // These two kinds need all three channels at once, which separate tables cannot express. With
    // threshold 128, red 127 becomes 255 in (127, 128, 128) but 0 in (127, 127, 128).
    const bool whole_colour = n.settings.kind == AdjustmentKind::hue_saturation ||
                              n.settings.kind == AdjustmentKind::threshold;
    ASSERT_EQ(lut.valid, !whole_colour);
    if (!lut.valid) {
      continue;
    }
    for (const RgbColor& c : colors) {
      // Each channel is looked up only in its own table, by its own value.
      const RgbColor by_table{lut.table[0][c.r], lut.table[1][c.g], lut.table[2][c.b]};
      ASSERT_EQ(by_table, apply_adjustment_to_color(c, n.settings))
          << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
  }
}

TEST(AdjustmentColor, WorkedValues) {
  AdjustmentSettings s;
  s.kind = AdjustmentKind::curves;
  // All three inputs lie on control points, so the result does not depend on how the curve runs
  // between them.
  s.curves.composite = {{0, 0}, {128, 200}, {255, 255}};
  EXPECT_EQ(apply_adjustment_to_color({0, 128, 255}, s), (RgbColor{0, 200, 255}));

  s.kind = AdjustmentKind::posterize;
  // Four levels give the outputs 0, 85, 170 and 255, and 100 falls to 85.
  s.posterize.levels = 4;
  EXPECT_EQ(apply_adjustment_to_color({100, 0, 255}, s), (RgbColor{85, 0, 255}));

  // Threshold compares the rounded luminance: (127, 128, 128) is 127.7, white at 128;
  // (127, 127, 128) is 127.11, black.
  s.kind = AdjustmentKind::threshold;
  s.threshold.level = 128;
  EXPECT_EQ(apply_adjustment_to_color({128, 128, 128}, s), (RgbColor{255, 255, 255}));
  EXPECT_EQ(apply_adjustment_to_color({127, 128, 128}, s), (RgbColor{255, 255, 255}));
  EXPECT_EQ(apply_adjustment_to_color({127, 127, 128}, s), (RgbColor{0, 0, 0}));

  s.kind = AdjustmentKind::brightness_contrast;
  // Full legacy contrast turns the channel into a hard step: 126 goes to 0 and 127 already goes to
  // 255.
  s.brightness_contrast = {0, 100, true};
  EXPECT_EQ(apply_adjustment_to_color({126, 127, 255}, s), (RgbColor{0, 255, 255}));

  // Levels: the channel's record comes first, the master after. Green has none:
  // x = (125 − 50)/150 = 0.5, gamma 2 → √0.5·230 + 10 = 172.6. Red first maps 125 to
  // 125/255·155 + 100 = 176, then x = 126/150 → √0.84·230 + 10 = 220.8.
  s.kind = AdjustmentKind::levels;
  s.levels.master = {50, 200, 200, 10, 240};
  s.levels.red = {0, 255, 100, 100, 255};
  // Blue 40 lies below the master's black input of 50, so it clamps to 0 and comes out at the
  // black output, 10.
  EXPECT_EQ(apply_adjustment_to_color({125, 125, 40}, s), (RgbColor{221, 173, 10}));

  // Colour balance offsets round(value·2.55), clamped per channel.
  s.kind = AdjustmentKind::color_balance;
  // 50 · 2.55 = 127.5 rounds to 128, so 100 becomes 228. The other two channels run out of range
  // and stop at 0 and 255.
  s.color_balance = {50, -100, 150};
  EXPECT_EQ(apply_adjustment_to_color({100, 100, 100}, s), (RgbColor{228, 0, 255}));

  s.kind = AdjustmentKind::invert;
  EXPECT_EQ(apply_adjustment_to_color({0, 100, 255}, s), (RgbColor{255, 155, 0}));
}

// Both settings have the same kind and differ only in their points, so a cache keyed on anything
// less than the points would return the other one's table. For b, 10 maps to 10 · 128 / 255 ≈ 5,
// while a stale table from a would give 245.
TEST(AdjustmentColor, CurvesCacheFollowsChangingSettings) {
  AdjustmentSettings a;
  a.kind = AdjustmentKind::curves;
  a.curves.composite = {{0, 255}, {255, 0}};
  AdjustmentSettings b = a;
  b.curves.composite = {{0, 0}, {255, 128}};
  // Repeating the pair exercises the switch in both directions, including back to settings seen
  // before.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(apply_adjustment_to_color({0, 255, 10}, a), (RgbColor{255, 0, 245}));
    EXPECT_EQ(apply_adjustment_to_color({0, 255, 10}, b), (RgbColor{0, 128, 5}));
  }
}

// Render workers call the per-colour path at once with different settings; each thread
// keeps its own curves tables and lightness ramp.
TEST(AdjustmentColor, ThreadsWithDifferentSettingsGetSerialResults) {
  std::vector<AdjustmentSettings> settings;
  for (int i = 0; i < 8; ++i) {
    AdjustmentSettings s;
    // Even entries use curves and odd ones hue/saturation. Both groups are filled in for every
    // entry, but the kind decides which one applies.
    s.kind = i % 2 == 0 ? AdjustmentKind::curves : AdjustmentKind::hue_saturation;
    s.curves.composite = {{0, 10 * i}, {128, 100 + 10 * i}, {255, 255 - 5 * i}};
    s.hue_saturation.lightness_delta = 10 * i - 40;
    s.hue_saturation.hue_shift = 20 * i;
    settings.push_back(s);
  }
  const std::vector<RgbColor> colors = test_colors();
  // The reference results are computed on this thread before any worker starts.
  std::vector<std::vector<RgbColor>> serial(settings.size());
  for (std::size_t i = 0; i < settings.size(); ++i) {
    for (const RgbColor& c : colors) {
      serial[i].push_back(apply_adjustment_to_color(c, settings[i]));
    }
  }
  // Each thread writes only its own element, so the counts need no lock. They are compared after
  // the joins, which keeps the test assertions on the main thread.
  std::vector<int> mismatches(settings.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < settings.size(); ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // The index moves by two, so thread 3 uses entries 3, 5, 7 and 1. The parity, and with it
      // the kind, stays the same, which makes a thread replace its cached data instead of
      // alternating between two separate caches.
      for (int round = 0; round < 4; ++round) {
        // Alternate with a neighbour's settings so the caches are rebuilt while others run.
        const std::size_t i = (t + static_cast<std::size_t>(round) * 2) % settings.size();
        for (std::size_t k = 0; k < colors.size(); ++k) {
          mismatches[t] += apply_adjustment_to_color(colors[k], settings[i]) != serial[i][k];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int count : mismatches) {
    EXPECT_EQ(count, 0);
  }
}

TEST(AdjustmentColor, PixelsGoThroughTableOrPerColourAndKeepAlpha) {
  PixelBuffer rgba(3, 2, PixelFormat::rgba8());
  std::uint8_t value = 0;
  for (std::uint8_t& byte : rgba.data()) {
    byte = value;
    // The sum wraps at 256. As 37 is odd, all 24 bytes of the buffer differ, so a swapped channel
    // or pixel would show.
    value = static_cast<std::uint8_t>(value + 37);
  }
  for (const Named& n : active_settings()) {
    SCOPED_TRACE(n.name);
    // A fresh copy for each entry keeps adjustments from piling up.
    PixelBuffer adjusted = rgba;
    apply_adjustment_to_pixels(adjusted, n.settings);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const std::uint8_t* in = std::as_const(rgba).pixel(x, y);
        const std::uint8_t* out = std::as_const(adjusted).pixel(x, y);
        // For kinds with a valid table this compares the two paths; hue/saturation and threshold
        // have no table to use.
        const RgbColor expected = apply_adjustment_to_color({in[0], in[1], in[2]}, n.settings);
        EXPECT_EQ((RgbColor{out[0], out[1], out[2]}), expected);
        EXPECT_EQ(out[3], in[3]);
      }
    }
  }
}

TEST(AdjustmentColor, OtherBuffersAreLeftUnchanged) {
  AdjustmentSettings invert;
  invert.kind = AdjustmentKind::invert;
  // The first three buffers have formats the operation does not handle; the last has a handled
  // format but zero width, so it only shows that an empty buffer is accepted.
  for (PixelBuffer buffer : {PixelBuffer(2, 2, PixelFormat::rgb16()),
                             PixelBuffer(2, 2, PixelFormat::rgbf32()),
                             PixelBuffer(2, 2, PixelFormat::gray8()),
                             PixelBuffer(0, 3, PixelFormat::rgba8())}) {
    const PixelBuffer before = buffer;
    apply_adjustment_to_pixels(buffer, invert);
    EXPECT_TRUE(std::equal(buffer.data().begin(), buffer.data().end(),
                           std::as_const(before).data().begin()));
  }
  // Counter-check with the same settings: an 8-bit RGB buffer does change, its initial 0 becoming
  // 255.
  PixelBuffer rgb(1, 1, PixelFormat::rgb8());
  apply_adjustment_to_pixels(rgb, invert);
  EXPECT_EQ(std::as_const(rgb).pixel(0, 0)[1], 255);
}

}  // namespace
}  // namespace kestro
