// Clipping runs: how a list groups into runs, what the base hides and passes on, and the
// run's merge.
#include <gtest/gtest.h>

#include "color/adjustment_settings.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

constexpr RgbColor kRunRed{255, 0, 0};
constexpr RgbColor kGreen{0, 255, 0};
constexpr RgbColor kRunBlue{0, 0, 255};
constexpr RgbColor kRunWhite{255, 255, 255};
const FlatPixel kNothing{0, 0, 0, 0};

Layer clipped(Layer layer) {
  layer.set_clipped(true);
  return layer;
}

// Pixel x of row 0 for each x of the document.
std::vector<FlatPixel> run_row_of(const Document& document) {
  const Flattened flat = flatten(document);
  std::vector<FlatPixel> row;
  for (int x = 0; x < document.width(); ++x) row.push_back(flat.at(x, 0));
  return row;
}

FlatPixel opaque(RgbColor c) { return {c.r, c.g, c.b, 255}; }

TEST(ClippingRuns, ListGroupsIntoRuns) {
  Layer hidden_member = clipped(solid_layer(3, {0, 0, 12, 1}, kGreen));
  hidden_member.set_visible(false);
  // Runs: 1 with 2 and 3; 4 with 5. Member pixels outside their base never show.
  const Document document =
      document_of(12, 1,
                  {solid_layer(1, {0, 0, 4, 1}, kRunRed), clipped(solid_layer(2, {2, 0, 4, 1}, kRunBlue)),
                   std::move(hidden_member), solid_layer(4, {8, 0, 2, 1}, kGreen),
                   clipped(solid_layer(5, {6, 0, 6, 1}, kRunWhite))});
  const std::vector<FlatPixel> expected = {
      opaque(kRunRed), opaque(kRunRed), opaque(kRunBlue),  opaque(kRunBlue),  kNothing, kNothing,
      kNothing,     kNothing,     opaque(kRunWhite), opaque(kRunWhite), kNothing, kNothing};
  EXPECT_EQ(run_row_of(document), expected);
}

TEST(ClippingRuns, LayersWithoutAUsableBaseDrawAlone) {
  AdjustmentSettings invert;
  invert.kind = AdjustmentKind::invert;
  // A clipped layer at the bottom, and one above an adjustment layer, draw as unclipped.
  const Document document =
      document_of(3, 1,
                  {clipped(solid_layer(1, {0, 0, 1, 1}, kRunRed)), adjustment_of(2, invert),
                   clipped(solid_layer(3, {1, 0, 1, 1}, kRunBlue))});
  const std::vector<FlatPixel> expected = {{0, 255, 255, 255}, opaque(kRunBlue), kNothing};
  EXPECT_EQ(run_row_of(document), expected);
}

TEST(ClippingRuns, AClippedGroupIsClippedAsOneMember) {
  // The group's children are composited on their own (the blue child clips to the green
  // one inside it), and the group's result is clipped to the run's base; the layer clipped
  // above the group still clips to the base, not to the group.
  Layer group = group_of(3, {solid_layer(4, {1, 0, 3, 1}, kGreen),
                             clipped(solid_layer(5, {2, 0, 2, 1}, kRunBlue))});
  group.set_clipped(true);
  const Document document =
      document_of(4, 1,
                  {solid_layer(1, {0, 0, 3, 1}, kRunRed), std::move(group),
                   clipped(solid_layer(6, {0, 0, 1, 1}, kRunWhite))});
  const std::vector<FlatPixel> expected = {opaque(kRunWhite), opaque(kGreen), opaque(kRunBlue),
                                           kNothing};
  EXPECT_EQ(run_row_of(document), expected);
}

TEST(ClippingRuns, TheBaseFillOpacityFadesTheBaseAlone) {
  // Base red at fill 0.2 and opacity 0.5. x 0: the base alone, at 0.1. x 1: an opaque blue
  // member shows at the base's opacity, 0.5, unfaded by its fill. x 2: a blue member at
  // half alpha over the faded base: relative to the base's shape it covers 0.5 + 0.2 x 0.5
  // = 0.6, colour (0.2 x 0.5 x 255, 0, 0.5 x 255) / 0.6 = (42.5, 0, 212.5); alpha 0.3.
  // x 3: at fill 0, an opaque member still shows.
  Layer base = solid_layer(1, {0, 0, 3, 1}, kRunRed);
  base.set_opacity(0.5f);
  base.set_fill_opacity(0.2f);
  Layer zero_fill = solid_layer(4, {3, 0, 1, 1}, kRunRed);
  zero_fill.set_fill_opacity(0.0f);
  const Document document = document_of(
      4, 1,
      {std::move(base), clipped(solid_layer(2, {1, 0, 1, 1}, kRunBlue)),
       clipped(solid_layer(3, {2, 0, 1, 1}, kRunBlue, 128)), std::move(zero_fill),
       clipped(solid_layer(5, {3, 0, 1, 1}, kRunBlue))});
  const std::vector<FlatPixel> row = run_row_of(document);
  EXPECT_EQ(row[0], (FlatPixel{255, 0, 0, 26}));
  EXPECT_EQ(row[1], (FlatPixel{0, 0, 255, 128}));
  EXPECT_NEAR(row[2].r, 42, 1);
  EXPECT_EQ(row[2].g, 0);
  EXPECT_NEAR(row[2].b, 213, 1);
  EXPECT_NEAR(row[2].a, 77, 1);
  EXPECT_EQ(row[3], opaque(kRunBlue));
}

TEST(ClippingRuns, AStyledBaseFadedByItsFillDrawsItsSatinOnce) {
  // A styled base at fill 0.5 with a satin, once alone and once as the base of a run whose
  // only member draws nothing: the run's content holds the faded base, and the satin is
  // drawn over it once, as over the base alone (within a level: the run's content goes
  // through bytes).
  const auto base = [] {
    Layer layer = solid_layer(1, {1, 1, 6, 4}, {200, 150, 100});
    layer.set_fill_opacity(0.5f);
    LayerSatin satin;
    satin.enabled = true;
    satin.color = {0, 0, 255};
    satin.opacity = 1.0f;
    satin.blend_mode = BlendMode::normal;
    satin.distance = 2.0f;
    satin.size = 1.0f;
    layer.layer_style().satins = {satin};
    return layer;
  };
  const Flattened alone = flatten(document_of(8, 6, {base()}));
  const Flattened run =
      flatten(document_of(8, 6, {base(), clipped(solid_layer(2, {0, 0, 8, 6}, kRunBlue, 0))}));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const FlatPixel a = alone.at(x, y);
      const FlatPixel b = run.at(x, y);
      EXPECT_NEAR(a.r, b.r, 1);
      EXPECT_NEAR(a.g, b.g, 1);
      EXPECT_NEAR(a.b, b.b, 1);
      EXPECT_NEAR(a.a, b.a, 1);
    }
  }
}

TEST(ClippingRuns, TheBaseHidesItsRun) {
  struct Case {
    const char* name;
    bool visible;
    float opacity;
    std::uint8_t restriction;
  };
  const Case cases[] = {{"hidden", false, 1.0f, 0},
                        {"opacity 0", true, 0.0f, 0},
                        {"all channels restricted", true, 1.0f, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer base = solid_layer(1, {0, 0, 2, 1}, kRunRed);
    base.set_visible(c.visible);
    base.set_opacity(c.opacity);
    base.set_restricted_channels(c.restriction);
    const Document document =
        document_of(2, 1, {std::move(base), clipped(solid_layer(2, {0, 0, 2, 1}, kRunBlue))});
    EXPECT_EQ(run_row_of(document), (std::vector<FlatPixel>{kNothing, kNothing}));
  }
}

TEST(ClippingRuns, MembersTakeTheBaseCoverage) {
  Layer base = solid_layer(1, {0, 0, 2, 1}, kRunRed);
  base.set_opacity(0.5f);
  Layer multiply = clipped(solid_layer(3, {1, 0, 1, 1}, {128, 128, 128}));
  multiply.set_blend_mode(BlendMode::multiply);
  multiply.set_opacity(0.5f);
  const Document document = document_of(
      2, 1, {std::move(base), clipped(solid_layer(2, {0, 0, 1, 1}, kRunBlue)), std::move(multiply)});
  // A member at full alpha takes the colour and keeps the base's coverage; a multiply
  // member at half strength mixes as if the run were opaque.
  const std::vector<FlatPixel> expected = {{0, 0, 255, 128}, {192, 0, 0, 128}};
  EXPECT_EQ(run_row_of(document), expected);
}

TEST(ClippingRuns, AdjustmentMembersReachOnlyTheRun) {
  AdjustmentSettings invert;
  invert.kind = AdjustmentKind::invert;
  const Document document =
      document_of(2, 1,
                  {solid_layer(1, {1, 0, 1, 1}, kGreen), solid_layer(2, {0, 0, 1, 1}, kRunRed),
                   clipped(adjustment_of(3, invert))});
  const std::vector<FlatPixel> expected = {{0, 255, 255, 255}, opaque(kGreen)};
  EXPECT_EQ(run_row_of(document), expected);
}

TEST(ClippingRuns, BaseUnderlyingBlendIfSeesTheTargetBelowTheRun) {
  // The base shows only over dark or empty backdrops; its backdrop is the layer below,
  // not the (empty) run it is drawn into.
  Layer base = solid_layer(2, {0, 0, 2, 1}, kRunRed);
  LayerBlendIf blend_if;
  blend_if.gray_underlying = {0, 0, 50, 50};
  ASSERT_TRUE(base.set_blend_if(blend_if, true));
  Layer member = clipped(solid_layer(3, {0, 0, 2, 1}, kRunBlue));
  member.set_visible(false);
  const Document document =
      document_of(2, 1, {solid_layer(1, {1, 0, 1, 1}, kRunWhite), std::move(base), std::move(member)});
  const std::vector<FlatPixel> expected = {opaque(kRunRed), opaque(kRunWhite)};
  EXPECT_EQ(run_row_of(document), expected);
}

TEST(ClippingRuns, StyledAndGroupBasesDrawTheirContent) {
  // A base whose style renders takes the styled road, a group base is drawn from its
  // silhouette; both clip their members to what they cover.
  Layer styled = solid_layer(1, {0, 0, 2, 1}, kRunRed);
  styled.layer_style().drop_shadows.push_back({});
  styled.layer_style().drop_shadows.back().enabled = true;
  styled.layer_style().drop_shadows.back().opacity = 0.0f;  // renders, draws nothing
  Layer group = group_of(3, {solid_layer(4, {3, 0, 1, 1}, kGreen)});
  const Document document =
      document_of(5, 1,
                  {std::move(styled), clipped(solid_layer(2, {1, 0, 4, 1}, kRunBlue)),
                   std::move(group), clipped(solid_layer(5, {0, 0, 5, 1}, kRunWhite))});
  const std::vector<FlatPixel> expected = {opaque(kRunRed), opaque(kRunBlue), kNothing, opaque(kRunWhite),
                                           kNothing};
  EXPECT_EQ(run_row_of(document), expected);
}

TEST(ClippingRuns, PassThroughBaseKeepsBlendingWithWhatLiesBelow) {
  // The group's difference children work on the backdrop, as they would without the run;
  // the screen member then works on what the group shows, wherever the group covers, and
  // at the group's coverage: fully at x 0, half at x 1, not at x 2.
  Layer opaque_child = solid_layer(3, {0, 0, 1, 1}, {50, 50, 50});
  opaque_child.set_blend_mode(BlendMode::difference);
  Layer half_child = solid_layer(4, {1, 0, 1, 1}, {50, 50, 50}, 128);
  half_child.set_blend_mode(BlendMode::difference);
  Layer member = clipped(solid_layer(5, {0, 0, 3, 1}, {0, 0, 100}));
  member.set_blend_mode(BlendMode::screen);
  const Document document = document_of(
      3, 1,
      {solid_layer(1, {0, 0, 3, 1}, {200, 100, 50}),
       group_of(2, {std::move(opaque_child), std::move(half_child)}, BlendMode::passThrough),
       std::move(member)});
  // difference (150, 50, 0), screened with (0, 0, 100): (150, 50, 100); at x 1 that over
  // the backdrop at 128 / 255.
  const std::vector<FlatPixel> row = run_row_of(document);
  EXPECT_EQ(row[0], (FlatPixel{150, 50, 100, 255}));
  const FlatPixel half{175, 75, 75, 255};
  EXPECT_NEAR(row[1].r, half.r, 1);
  EXPECT_NEAR(row[1].g, half.g, 1);
  EXPECT_NEAR(row[1].b, half.b, 1);
  EXPECT_EQ(row[2], (FlatPixel{200, 100, 50, 255}));
}

TEST(ClippingRuns, APassThroughBaseOfAdjustmentsStillAdjusts) {
  // A pass-through group holding only an invert adjustment: the adjustment inverts what lies
  // below wherever its own bounds say, empty (as one made by a command) or the canvas's (as
  // one read from a file); the group covers nothing, so the blue member clipped to it shows
  // nowhere, and the row is the red backdrop inverted either way.
  AdjustmentSettings invert;
  invert.kind = AdjustmentKind::invert;
  for (const Rect bounds : {Rect{}, Rect{0, 0, 3, 1}}) {
    SCOPED_TRACE(bounds.width);
    Layer adjustment = adjustment_of(3, invert);
    adjustment.set_bounds(bounds);
    const Document document = document_of(
        3, 1,
        {solid_layer(1, {0, 0, 3, 1}, kRunRed), group_of(2, {std::move(adjustment)}, BlendMode::passThrough),
         clipped(solid_layer(4, {0, 0, 2, 1}, kRunBlue))});
    const FlatPixel cyan{0, 255, 255, 255};
    EXPECT_EQ(run_row_of(document), (std::vector<FlatPixel>{cyan, cyan, cyan}));
  }
}

}  // namespace
}  // namespace kestro::test
