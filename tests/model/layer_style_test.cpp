// Tests of layer style emptiness and value semantics.
#include "model/layer_style.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Checks when a layer style counts as empty, and that assigning or copying one copies its nested
// data. A style is empty until one of its effect records is enabled, so the default bevel added
// first changes nothing.
TEST(LayerStyle, EmptyCountsEnabledRecordsOnly) {
  LayerStyle style;
  EXPECT_TRUE(style.empty());
  EXPECT_TRUE(style.enabled);
  EXPECT_TRUE(style.blend_clipped_layers);
  EXPECT_FALSE(style.layer_mask_hides_effects);
  EXPECT_FALSE(style.blend_interior_effects);

  style.bevels.push_back(LayerBevelEmboss{});
  EXPECT_TRUE(style.empty());

  style.enabled = false;
  LayerSatin satin;
  satin.enabled = true;
  style.satins.push_back(satin);
  EXPECT_FALSE(style.empty());  // the master switch is not consulted
}

// Fills nested vectors and strings on purpose, because they would show a copy that shared storage:
// recolouring stop 1 of the copy must leave 9, 9, 9 in the original.
TEST(LayerStyle, CopiesAreIndependent) {
  LayerStyle style;
  LayerStroke stroke;
  stroke.enabled = true;
  stroke.gradient_fill = true;
  stroke.gradient.color_stops = {{0.0f, {0, 0, 0}, 0.5f, 0},
                                 {0.5f, {9, 9, 9}, 0.5f, 0},
                                 {1.0f, {255, 255, 255}, 0.5f, 0}};
  style.strokes = {stroke, LayerStroke{}};
  LayerBevelEmboss bevel;
  bevel.gloss_contour.points = {{0, 0, false}, {128, 200, true}};
  bevel.texture.pattern_id = "pattern";
  style.bevels.push_back(bevel);

  LayerStyle copy = style;
  copy.strokes[0].gradient.color_stops[1].color = {1, 2, 3};
  EXPECT_EQ(style.strokes[0].gradient.color_stops[1].color, (RgbColor{9, 9, 9}));
  EXPECT_EQ(copy.strokes[0].gradient.name, "Custom");

  // Going through this reference makes the next line a self-assignment, after which the contour
  // points and pattern id must still be there.
  const LayerStyle& same = style;
  style = same;
  EXPECT_EQ(style.bevels[0].gloss_contour.points.size(), 2u);
  EXPECT_EQ(style.bevels[0].texture.pattern_id, "pattern");
  EXPECT_EQ(style.bevels[0].contour.contour.name, "Linear");
}

}  // namespace
}  // namespace kestro
