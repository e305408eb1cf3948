// Tests of effect padding: the worked values of each effect, groups and documents, and the
// padding styled groups add to the layers inside them.
#include "model/effect_padding.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

#include "model/layer_builders.h"

namespace kestro {
namespace {

// Names in the table below give angle, distance and size in this order, so 120/5/5 is an angle of
// 120 with distance 5 and size 5.
LayerStyle drop_shadow_style(float angle, float distance, float size) {
  LayerStyle style;
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.opacity = 0.75f;
  shadow.angle = angle;
  shadow.distance = distance;
  shadow.size = size;
  style.drop_shadows.push_back(shadow);
  return style;
}

// The kind decides whether a bevel pads at all: below, kinds 0 and 4 of size 10 add nothing, while
// kind 2 of size 4.2 with soften 1 needs 8.
LayerBevelEmboss bevel(std::int32_t kind, float size, float soften) {
  LayerBevelEmboss b;
  b.enabled = true;
  b.style = kind;
  b.size = size;
  b.soften = soften;
  return b;
}

TEST(EffectPadding, WorkedValues) {
  // Infinity and NaN cannot be converted to an integer with a defined result, so the padding code
  // has to deal with them before it rounds.
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // A std::function rather than a plain function pointer, because the last two entries capture
    // the special float values.
    std::function<LayerStyle()> style;
    int padding;
  };
  const Case cases[] = {
      {"drop shadow 120/5/5", [] { return drop_shadow_style(120, 5, 5); }, 14},
      {"style disabled",
       [] {
         LayerStyle s = drop_shadow_style(120, 5, 5);
         // Switches off the whole style while its shadow stays enabled, so the style's own flag
         // must be tested too.
         s.enabled = false;
         return s;
       },
       0},
      {"transparent drop shadow",
       [] {
         LayerStyle s = drop_shadow_style(120, 5, 5);
         // An enabled shadow with opacity 0 draws nothing and so needs no room, although its
         // distance and size are unchanged.
         s.drop_shadows[0].opacity = 0;
         return s;
       },
       0},
      {"drop shadow of size 0", [] { return drop_shadow_style(90, 10, 0); }, 12},
      {"inner bevel only",
       [] {
         LayerStyle s;
         s.bevels.push_back(bevel(0, 10, 0));
         return s;
       },
       0},
      {"stroke emboss only",
       [] {
         LayerStyle s;
         s.bevels.push_back(bevel(4, 10, 0));
         return s;
       },
       0},
      {"emboss 4.2 soften 1",
       [] {
         LayerStyle s;
         s.bevels.push_back(bevel(2, 4.2f, 1));
         return s;
       },
       8},
      {"satin of size 0.5",
       [] {
         LayerStyle s;
         LayerSatin satin;
         satin.enabled = true;
         // A size below one pixel still needs whole pixels of room; the result is 2, not 0.
         satin.size = 0.5f;
         s.satins.push_back(satin);
         return s;
       },
       2},
      {"stroke of size 3 beside a larger glow",
       [] {
         // Two outward effects in one style. The stroke alone needs 4, as the next case shows, and
         // together with the glow the result is 7.
         LayerStyle s;
         LayerStroke stroke;
         stroke.enabled = true;
         stroke.size = 3;
         s.strokes.push_back(stroke);
         LayerOuterGlow glow;
         glow.enabled = true;
         glow.size = 4.5f;
         s.outer_glows.push_back(glow);
         return s;
       },
       7},
      {"stroke of size 3",
       [] {
         LayerStyle s;
         LayerStroke stroke;
         stroke.enabled = true;
         stroke.size = 3;
         s.strokes.push_back(stroke);
         return s;
       },
       4},
      {"inner effects only",
       [] {
         LayerStyle s;
         LayerInnerShadow inner;
         inner.enabled = true;
         // A large distance on purpose: an inner shadow falls inside the layer's shape, so even 50
         // must add no padding.
         inner.distance = 50;
         s.inner_shadows.push_back(inner);
         LayerColorOverlay overlay;
         overlay.enabled = true;
         s.color_overlays.push_back(overlay);
         return s;
       },
       0},
      {"infinite distance is capped", [=] { return drop_shadow_style(120, kInf, 5); },
       kMaxEffectPadding},
      {"not-a-number sizes count as 0", [=] { return drop_shadow_style(kNaN, kNaN, kNaN); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layer_style_effect_padding(c.style()), c.padding);
  }
}

// Takes the layer by value and returns it, so the styled copy can be nested straight into a tree.
Layer styled(Layer layer, const LayerStyle& style) {
  layer.layer_style() = style;
  return layer;
}

// The tests below rely on a stroke padding one more than its size: 2 gives 3, 10 gives 11 and 30
// gives 31.
LayerStyle sized_stroke_style(float size) {
  LayerStyle s;
  LayerStroke stroke;
  stroke.enabled = true;
  stroke.size = size;
  s.strokes.push_back(stroke);
  return s;
}

TEST(EffectPadding, GroupsAndDocuments) {
  const Layer group = styled(
      test::group_layer(1, test::tree(styled(test::pixel_layer(2), drop_shadow_style(120, 5, 5)))),
      sized_stroke_style(2));  // pads 3
  // The group takes the larger of its own 3 and its child's 14, not their sum of 17.
  EXPECT_EQ(layer_effect_padding(group), 14);
  EXPECT_TRUE(group_style_renders(group));
  // Needs both a group and a style with a visible effect: a styled pixel layer and a plain group
  // each give false.
  EXPECT_FALSE(group_style_renders(styled(test::pixel_layer(3), sized_stroke_style(2))));
  EXPECT_FALSE(group_style_renders(test::group_layer(4)));

  Document document(4, 4, PixelFormat::rgba8());
  EXPECT_EQ(document_effect_padding(document), 0);
  document.add_layer(group);
  document.add_layer(styled(test::pixel_layer(5), sized_stroke_style(30)));
  // The document also takes the largest value over its layers, here 31 from the stroke of size 30
  // against 14 from the group.
  EXPECT_EQ(document_effect_padding(document), 31);
}

TEST(EffectPadding, AncestorGroupStyleInfoSumsRenderingGroups) {
  // 1[2 3[4 5[6]]] 7[8]: groups 1 (pads 3) and 5 (pads 11) render, 3 and 7 do not.
  const std::vector<Layer> roots = test::tree(
      styled(test::group_layer(
                 1, test::tree(test::pixel_layer(2),
                               test::group_layer(3, test::tree(
                                                        test::pixel_layer(4),
                                                        styled(test::group_layer(
                                                                   5, test::tree(test::pixel_layer(6))),
                                                               sized_stroke_style(10)))))),
             sized_stroke_style(2)),
      test::group_layer(7, test::tree(test::pixel_layer(8))));
  const auto info = collect_ancestor_group_style_info(roots);
  // Entries exist for the pixel layers 2, 4 and 6 alone. Groups 3 and 5 get none, although they
  // too lie inside styled group 1.
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info.at(2).padding, 3);
  EXPECT_EQ(info.at(4).padding, 3);
  // Here the paddings do add up, because layer 6 is drawn through both styled groups: 3 from group
  // 1 plus 11 from group 5. Group 3 in between has no style and adds nothing.
  EXPECT_EQ(info.at(6).padding, 14);
  EXPECT_TRUE(info.at(6).inside_styled_group);
  // Group 7 has no style, so its child has no entry at all rather than one with padding 0; callers
  // must allow for a missing id.
  EXPECT_EQ(info.count(8), 0u);
}

}  // namespace
}  // namespace kestro
