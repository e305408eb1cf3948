// Tests of the folded fill effects: preparation order and per-pixel folding of overlays and
// satins into a content colour.
#include "styles/interior_overlays.h"

#include <gtest/gtest.h>

#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using Color = std::array<std::uint8_t, 3>;
using test::shape_layer;

// Four overlays survive out of six: the colour with opacity 0 and the pattern whose id "q" is not
// in the store yield no entry. The style lists its colours first, yet the result runs pattern,
// gradient, colours, so the folding order comes from the kind and not from the order of
// assignment. Within the colours the list order is kept.
TEST(InteriorOverlays, PreparedPatternsThenGradientsThenColours) {
  PatternStore store;
  PatternResource pattern;
  pattern.id = "p";
  pattern.tile = PixelBuffer(1, 1, PixelFormat::rgb8());
  store.resources.push_back(pattern);
  LayerStyle style;
  LayerColorOverlay colour;
  colour.enabled = true;
  colour.color = {1, 2, 3};
  style.color_overlays = {colour, colour};
  style.color_overlays[1].color = {4, 5, 6};
  LayerColorOverlay silent = colour;
  silent.opacity = 0.0f;
  style.color_overlays.push_back(silent);
  LayerGradientFill gradient;
  gradient.enabled = true;
  style.gradient_fills = {gradient};
  LayerPatternOverlay tiled;
  tiled.enabled = true;
  tiled.pattern_id = "p";
  LayerPatternOverlay missing = tiled;
  missing.pattern_id = "q";
  style.pattern_overlays = {missing, tiled};

  const Layer layer = shape_layer({0, 0, 4, 4});
  const auto prepared =
      prepare_interior_overlays(layer, style, layer.pixels(), layer.bounds(), &store);
  ASSERT_EQ(prepared.size(), 4u);
  EXPECT_EQ(prepared[0].kind, 0);
  EXPECT_TRUE(prepared[0].sampler.has_value());
  EXPECT_EQ(prepared[1].kind, 1);
  // Compares addresses: the prepared entry points into the style instead of holding a copy, so the
  // style must outlive the prepared list.
  EXPECT_EQ(prepared[1].gradient, &style.gradient_fills[0].gradient);
  EXPECT_EQ(prepared[1].paint_bounds, GradientBox::from_rect(layer.bounds()));
  EXPECT_EQ(prepared[2].color, (RgbColor{1, 2, 3}));
  EXPECT_EQ(prepared[3].color, (RgbColor{4, 5, 6}));
  // Without a store no pattern id can be resolved, so the tiled pattern drops out as well and the
  // gradient and the two colours remain.
  EXPECT_EQ(prepare_interior_overlays(layer, style, layer.pixels(), layer.bounds(), nullptr).size(),
            3u);
}

// The modes differ in where the alpha enters. Normal mixes the result: (100 + 200) / 2 = 150.
// Linear dodge scales the effect first: 200 x 0.5 + 100 = 200, while mixing the clamped sum 255 at
// half would give 178. Linear burn fades the effect toward white first: 100 + 127.5 - 255 falls
// below 0 and clamps to 0, where mixing afterwards would leave 50.
TEST(InteriorOverlays, FoldEffectColour) {
  struct Case {
    const char* name;
    BlendMode mode;
    RgbColor effect;
    float alpha;
    Color expected;
  };
  const Color content{100, 100, 100};
  const Case cases[] = {
      {"normal at 1 replaces", BlendMode::normal, {200, 0, 50}, 1.0f, {200, 0, 50}},
      {"normal at 0.5 goes halfway", BlendMode::normal, {200, 0, 50}, 0.5f, {150, 50, 75}},
      {"dodge halves toward black first", BlendMode::colorDodge, {0, 0, 0}, 0.5f, {100, 100, 100}},
      {"burn fades toward white first", BlendMode::colorBurn, {0, 0, 0}, 0.0f, {100, 100, 100}},
      {"linear burn at 0.5", BlendMode::linearBurn, {0, 0, 0}, 0.5f, {0, 0, 0}},
      {"linear dodge scales toward black first", BlendMode::linearDodge, {200, 101, 0}, 0.5f,
       {200, 151, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        fold_effect_color(content, c.effect, c.alpha, c.mode, 0, 0, DissolveField::color_overlay),
        c.expected);
  }
  // Dissolve replaces all or nothing.
  int replaced = 0;
  // The pixel position decides between the two outcomes, so the loop walks along x; at alpha 0.5
  // about half of the 100 pixels should change, and the limits leave room for an uneven pattern.
  for (int x = 0; x < 100; ++x) {
    const Color out = fold_effect_color(content, {9, 9, 9}, 0.5f, BlendMode::dissolve, x, 0,
                                        DissolveField::color_overlay);
    ASSERT_TRUE(out == content || out == (Color{9, 9, 9}));
    replaced += out == content ? 0 : 1;
  }
  EXPECT_GT(replaced, 30);
  EXPECT_LT(replaced, 70);
}

// Opaque red and then half blue gives 127.5 in both channels, rounded to 128. In the reverse order
// the opaque red covers whatever the blue left, so swapping two entries changes the picture.
TEST(InteriorOverlays, FoldsInListOrder) {
  PreparedInteriorOverlay red;
  red.kind = 2;
  red.opacity = 1.0f;
  red.color = {255, 0, 0};
  PreparedInteriorOverlay half_blue = red;
  half_blue.color = {0, 0, 255};
  half_blue.opacity = 0.5f;
  EXPECT_EQ(fold_interior_overlays({0, 0, 0}, {red, half_blue}, 0, 0), (Color{128, 0, 128}));
  EXPECT_EQ(fold_interior_overlays({0, 0, 0}, {half_blue, red}, 0, 0), (Color{255, 0, 0}));
}

TEST(InteriorOverlays, FoldsSatins) {
  LayerSatin settings;
  settings.blend_mode = BlendMode::normal;
  settings.color = {200, 200, 200};
  settings.opacity = 1.5f;  // counts as 1
  StyleMaskEntry entry;
  entry.mask = {0.5f, 0.0f};
  // The mask covers two pixels from x = 3, so x = 3 reads 0.5 and x = 4 reads 0. The satin keeps a
  // pointer to the settings, which is why the later edits to them take effect without building the
  // list again.
  const std::vector<PreparedSatin> satins{
      PreparedSatin(&settings, std::make_shared<const StyleMaskEntry>(entry), {3, 0, 2, 1})};
  EXPECT_EQ(fold_prepared_satins({0, 0, 0}, satins, 3, 0), (Color{100, 100, 100}));
  EXPECT_EQ(fold_prepared_satins({7, 7, 7}, satins, 4, 0), (Color{7, 7, 7}));
  settings.blend_mode = BlendMode::colorDodge;  // no pre-fade: blended at its alpha
  settings.color = {255, 255, 255};
  settings.opacity = 1.0f;
  // White dodged onto 100 gives 255, mixed at 0.5 to 177.5 and rounded to 178. Fading the white to
  // half first would give 100 / (1 - 0.5) = 200 instead.
  EXPECT_EQ(fold_prepared_satins({100, 100, 100}, satins, 3, 0), (Color{178, 178, 178}));
}

}  // namespace
}  // namespace kestro::render_detail
