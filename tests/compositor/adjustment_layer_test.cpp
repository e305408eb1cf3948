// Adjustment layers: where and how strongly they change what lies below them.
#include <gtest/gtest.h>

#include <functional>

#include "color/adjustment_settings.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

AdjustmentSettings invert() {
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::invert;
  return settings;
}

// Reads row 0 only, so the documents passed here are one pixel high and each x stands for a
// separate situation.
std::vector<FlatPixel> row_of(const Document& document) {
  const Flattened flat = flatten(document);
  std::vector<FlatPixel> row;
  for (int x = 0; x < document.width(); ++x) row.push_back(flat.at(x, 0));
  return row;
}

// Each case puts one adjustment layer over a solid layer that covers x 0 and 1 of a three-pixel
// canvas. The empty pixel at x 2 shows that an adjustment creates no coverage: with nothing below,
// the result stays transparent even where the adjustment applies.
TEST(AdjustmentLayers, StrengthAndArea) {
  struct Case {
    const char* name;
    AdjustmentSettings settings;
    std::function<void(Layer&)> edit;
    std::vector<FlatPixel> expected;  // over (200, 100, 0) at x = 0 and 1, nothing at x = 2
  };
  AdjustmentSettings identity_levels;  // levels with every record at its defaults
  AdjustmentSettings desaturate;
  desaturate.kind = AdjustmentKind::hue_saturation;
  // At -100 the colour collapses to the midpoint of its largest and smallest channel, (200 + 0) /
  // 2 = 100. The result depends on all three channels together, unlike invert, which treats each
  // one separately.
  desaturate.hue_saturation.saturation_delta = -100;
  const FlatPixel kept{200, 100, 0, 255};
  const FlatPixel inverted{55, 155, 255, 255};
  const FlatPixel nothing{0, 0, 0, 0};
  const Case cases[] = {
      {"whole clip", invert(), [](Layer&) {}, {inverted, inverted, nothing}},
      {"bounded",
       invert(),
       [](Layer& l) {
         // The bounds start at x 1 and run past the right edge of the canvas, so x 0 keeps its
         // colour.
         l.set_bounds({1, 0, 4, 1});
       },
       {kept, inverted, nothing}},
      {"without effect", identity_levels, [](Layer&) {}, {kept, kept, nothing}},
      {"hidden", invert(), [](Layer& l) { l.set_visible(false); }, {kept, kept, nothing}},
      {"all channels restricted",
       invert(),
       [](Layer& l) { l.set_restricted_channels(7); },
       {kept, kept, nothing}},
      {"blue restricted",
       invert(),
       [](Layer& l) { l.set_restricted_channels(4); },
       {{55, 155, 0, 255}, {55, 155, 0, 255}, nothing}},
      {"multiply acts as normal",
       invert(),
       [](Layer& l) { l.set_blend_mode(BlendMode::multiply); },
       {inverted, inverted, nothing}},
      {"opacity and fill multiply",
       invert(),
       [](Layer& l) {
         // Strength is 0.5 x 0.5 = 0.25, so red moves from 200 a quarter of the way to 55, giving
         // 163.75, stored as 164. Green gives 113.75 and blue 63.75, which round to 114 and 64.
         l.set_opacity(0.5f);
         l.set_fill_opacity(0.5f);
       },
       {{164, 114, 64, 255}, {164, 114, 64, 255}, nothing}},
      {"masked",
       invert(),
       [](Layer& l) {
         // The mask rectangle covers x 0 alone; x 1 lies outside it and is left unadjusted.
         l.set_mask(uniform_mask({0, 0, 1, 1}, 255));
       },
       {inverted, kept, nothing}},
      {"per-colour adjustment",
       desaturate,
       [](Layer&) {},
       {{100, 100, 100, 255}, {100, 100, 100, 255}, nothing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case, so an edit cannot carry over into the next one.
    Layer adjustment = adjustment_of(2, c.settings);
    c.edit(adjustment);
    EXPECT_EQ(row_of(document_of(
                  3, 1, {solid_layer(1, {0, 0, 2, 1}, {200, 100, 0}), std::move(adjustment)})),
              c.expected);
  }
}

TEST(AdjustmentLayers, DissolveAdjustsPixelsFullyOrNotAtAll) {
  Layer adjustment = adjustment_of(2, invert());
  adjustment.set_blend_mode(BlendMode::dissolve);
  adjustment.set_opacity(0.5f);
  const Flattened flat = flatten(
      document_of(32, 8, {solid_layer(1, {0, 0, 32, 8}, {200, 100, 0}), std::move(adjustment)}));
  int inverted = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      const FlatPixel p = flat.at(x, y);
      // A plain 0.5 blend would give a red near 128. Accepting only the two end values proves that
      // each pixel is adjusted entirely or left alone.
      ASSERT_TRUE(p.r == 200 || p.r == 55) << p;
      inverted += p.r == 55;
    }
  }
  // Half of the 32 x 8 = 256 pixels is 128. The limits leave 48 on either side, so the test does
  // not depend on the exact dissolve pattern.
  EXPECT_GT(inverted, 80);
  EXPECT_LT(inverted, 176);
}

TEST(AdjustmentLayers, UnderlyingBlendIfWeighsByTheBackdropAlpha) {
  // Ranges that exclude dark colours: a dark opaque pixel is left alone, a dark pixel of
  // alpha 0.5 is adjusted at half strength, a bright one fully.
  Layer adjustment = adjustment_of(3, invert());
  LayerBlendIf blend_if;
  // The two low values are equal, so the cut at 100 is hard, with no ramp: grey 20 is excluded and
  // grey 200 passes.
  blend_if.gray_underlying = {100, 100, 255, 255};
  ASSERT_TRUE(adjustment.set_blend_if(blend_if, true));
  Layer half = solid_layer(2, {1, 0, 1, 1}, {20, 20, 20});
  half.set_opacity(0.5f);
  const std::vector<FlatPixel> row =
      row_of(document_of(3, 1,
                         {solid_layer(1, {0, 0, 1, 1}, {20, 20, 20}), std::move(half),
                          solid_layer(4, {2, 0, 1, 1}, {200, 200, 200}), std::move(adjustment)}));
  EXPECT_EQ(row[0], (FlatPixel{20, 20, 20, 255}));
  // Half strength takes 20 halfway to its inverse 235, which is 127.5, stored as 128. The alpha is
  // also 128, but that is the backdrop's own 0.5, which the adjustment leaves unchanged.
  EXPECT_EQ(row[1], (FlatPixel{128, 128, 128, 128}));
  EXPECT_EQ(row[2], (FlatPixel{55, 55, 55, 255}));
}

}  // namespace
}  // namespace kestro::test
