// Layer styles through the compositor: fill effects and satins folded into the content or
// drawn on their own, the blend-interior flag, clip-run bases and pass-through groups.
#include <gtest/gtest.h>

#include "compositor/compositor.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

LayerColorOverlay color_overlay(RgbColor color, float opacity = 1.0f) {
  LayerColorOverlay r;
  r.enabled = true;
  r.color = color;
  r.opacity = opacity;
  return r;
}

// An opaque white satin of size 0 in normal mode: where only one of its two offset copies
// covers the layer it paints white.
LayerSatin white_satin() {
  LayerSatin r;
  r.enabled = true;
  r.blend_mode = BlendMode::normal;
  r.color = {255, 255, 255};
  r.opacity = 1.0f;
  r.size = 0.0f;
  r.invert = false;
  return r;
}

TEST(PixelLayerStyles, ColourOverlayIsFoldedIntoTheContent) {
  Layer layer = solid_layer(1, {2, 2, 4, 4}, {255, 0, 0});
  layer.layer_style().color_overlays = {color_overlay({0, 0, 255}, 0.5f)};
  const Flattened out = flatten(document_of(8, 8, {std::move(layer)}));
  EXPECT_EQ(out.at(3, 3), (FlatPixel{128, 0, 128, 255}));
  EXPECT_EQ(out.at(0, 0), (FlatPixel{0, 0, 0, 0}));  // never where the layer is transparent
}

TEST(PixelLayerStyles, BelowFullFillTheOverlayIsDrawnOnItsOwn) {
  Layer backdrop = solid_layer(1, {0, 0, 4, 4}, {255, 255, 255});
  Layer layer = solid_layer(2, {0, 0, 4, 4}, {255, 0, 0});
  layer.set_fill_opacity(0.5f);
  layer.layer_style().color_overlays = {color_overlay({0, 0, 255})};
  const Flattened out = flatten(document_of(4, 4, {std::move(backdrop), std::move(layer)}));
  EXPECT_EQ(out.at(1, 1), (FlatPixel{0, 0, 255, 255}));
}

TEST(PixelLayerStyles, BlendInteriorFlagDecidesWhetherTheModeAppliesToTheFills) {
  for (const bool blend_interior : {false, true}) {
    SCOPED_TRACE(blend_interior);
    Layer backdrop = solid_layer(1, {0, 0, 4, 4}, {128, 128, 128});
    Layer layer = solid_layer(2, {0, 0, 4, 4}, {200, 100, 50});
    layer.set_blend_mode(BlendMode::multiply);
    layer.layer_style().color_overlays = {color_overlay({0, 255, 0})};
    layer.layer_style().blend_interior_effects = blend_interior;
    const Flattened out = flatten(document_of(4, 4, {std::move(backdrop), std::move(layer)}));
    // Clear: the overlay lands over the multiplied colour; set: it is multiplied itself.
    EXPECT_EQ(out.at(1, 1),
              blend_interior ? (FlatPixel{0, 128, 0, 255}) : (FlatPixel{0, 255, 0, 255}));
  }
}

TEST(PixelLayerStyles, SatinIsFoldedIntoTheContent) {
  Layer layer = solid_layer(1, {4, 4, 40, 40}, {0, 0, 0});
  layer.layer_style().satins = {white_satin()};
  const Flattened out = flatten(document_of(48, 48, {std::move(layer)}));
  EXPECT_EQ(out.at(24, 24), (FlatPixel{0, 0, 0, 255}));       // both offset copies cover it
  EXPECT_EQ(out.at(4, 24), (FlatPixel{255, 255, 255, 255}));  // one copy misses the left edge
  EXPECT_EQ(out.at(2, 24).a, 0);
}

TEST(PixelLayerStyles, ClipBaseFoldsItsFillsBeforeTheClippedLayers) {
  // Blend interior set, blend clipped clear: the base is coloured before its clipped layer
  // is drawn over it.
  for (const bool fold : {true, false}) {
    SCOPED_TRACE(fold);
    Layer base = solid_layer(1, {0, 0, 4, 4}, {255, 0, 0});
    base.layer_style().color_overlays = {color_overlay({0, 0, 255})};
    base.layer_style().blend_interior_effects = fold;
    base.layer_style().blend_clipped_layers = !fold;
    Layer clipped = solid_layer(2, {0, 0, 4, 4}, {255, 255, 255});
    clipped.set_opacity(0.5f);
    clipped.set_clipped(true);
    const Flattened out = flatten(document_of(4, 4, {std::move(base), std::move(clipped)}));
    EXPECT_EQ(out.at(1, 1), fold ? (FlatPixel{128, 128, 255, 255}) : (FlatPixel{0, 0, 255, 255}));
  }
}

TEST(PixelLayerStyles, PassThroughGroupDrawsItsSatin) {
  Layer group = group_of(1, {solid_layer(2, {4, 4, 40, 40}, {0, 0, 0})}, BlendMode::passThrough);
  group.layer_style().satins = {white_satin()};
  const Flattened out = flatten(document_of(48, 48, {std::move(group)}));
  EXPECT_EQ(out.at(24, 24), (FlatPixel{0, 0, 0, 255}));
  EXPECT_EQ(out.at(4, 24), (FlatPixel{255, 255, 255, 255}));
}

TEST(PixelLayerStyles, EffectsAroundTheContent) {
  // A drop shadow under, an inner shadow over the content.
  Layer layer = solid_layer(1, {10, 10, 10, 10}, {255, 255, 255});
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.opacity = 1.0f;
  shadow.size = 0.0f;
  shadow.angle = 90.0f;
  shadow.distance = 4.0f;
  shadow.blend_mode = BlendMode::normal;
  LayerInnerShadow inner;
  inner.enabled = true;
  inner.opacity = 1.0f;
  inner.size = 0.0f;
  inner.angle = 90.0f;
  inner.distance = 2.0f;
  inner.blend_mode = BlendMode::normal;
  layer.layer_style().drop_shadows = {shadow};
  layer.layer_style().inner_shadows = {inner};
  const Flattened out = flatten(document_of(30, 30, {std::move(layer)}));
  EXPECT_EQ(out.at(15, 22), (FlatPixel{0, 0, 0, 255}));        // the shadow below the layer
  EXPECT_EQ(out.at(15, 10), (FlatPixel{0, 0, 0, 255}));        // the inner shadow's top band
  EXPECT_EQ(out.at(15, 15), (FlatPixel{255, 255, 255, 255}));  // the content
  EXPECT_EQ(out.at(15, 25).a, 0);
}

TEST(PixelLayerStyles, StrokeAndPartlyTransparentPixelsShareEachPixel) {
  // A red layer at alpha 102 (0.4) over white with an opaque green stroke of size 2. The
  // stroke covers the part of each pixel the layer leaves clear (outside) or the part it
  // covers (inside), as Photoshop draws it: outside, the stroke lies fully under the red,
  // 0.4 red + 0.6 green; inside, every pixel stands for an edge, so the band replaces the
  // red, 0.4 green + 0.6 white.
  struct Case {
    const char* name;
    std::int32_t position;
    FlatPixel inside;
  };
  const Case cases[] = {{"outside", 0, {102, 153, 0, 255}}, {"inside", 1, {153, 255, 153, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer white = solid_layer(1, {0, 0, 20, 20}, {255, 255, 255});
    Layer layer = solid_layer(2, {6, 6, 8, 8}, {255, 0, 0});
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) layer.pixels().pixel(x, y)[3] = 102;
    }
    LayerStroke stroke;
    stroke.enabled = true;
    stroke.color = {0, 255, 0};
    stroke.size = 2.0f;
    stroke.position = c.position;
    layer.layer_style().strokes = {stroke};
    const Flattened out = flatten(document_of(20, 20, {std::move(white), std::move(layer)}));
    for (const auto& [x, y] : {std::pair{6, 6}, std::pair{9, 10}, std::pair{13, 7}}) {
      const FlatPixel p = out.at(x, y);
      EXPECT_NEAR(p.r, c.inside.r, 1) << x << "," << y;
      EXPECT_NEAR(p.g, c.inside.g, 1) << x << "," << y;
      EXPECT_NEAR(p.b, c.inside.b, 1) << x << "," << y;
    }
    // Outside the layer the band runs 2 pixels beyond the pixels' edge, which alpha 0.4
    // places 0.4 into the layer's first pixel (6, 10): full at distance 1 from it, 2 + 0.4 - 2
    // = 0.4 at distance 2, nothing at distance 3.
    if (c.position == 0) {
      EXPECT_EQ(out.at(5, 10), (FlatPixel{0, 255, 0, 255}));
      const FlatPixel edge = out.at(4, 10);
      EXPECT_NEAR(edge.r, 153, 1);
      EXPECT_NEAR(edge.g, 255, 1);
      EXPECT_NEAR(edge.b, 153, 1);
      EXPECT_EQ(out.at(3, 10), (FlatPixel{255, 255, 255, 255}));
    } else {
      EXPECT_EQ(out.at(5, 10), (FlatPixel{255, 255, 255, 255}));
    }
  }
}

}  // namespace
}  // namespace kestro::test
