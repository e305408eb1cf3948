// Groups: the isolated, pass-through and silhouette roads of the layer dispatch, group
// masks, opacity fades and channel restriction of groups.
#include <gtest/gtest.h>

#include "color/adjustment_settings.h"
#include "support/document_builders.h"

namespace kestro::test {
namespace {

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kGrey{128, 128, 128};
constexpr RgbColor kWhite{255, 255, 255};

std::vector<FlatPixel> group_row_of(const Document& document) {
  const Flattened flat = flatten(document);
  std::vector<FlatPixel> row;
  for (int x = 0; x < document.width(); ++x) row.push_back(flat.at(x, 0));
  return row;
}

Layer with_mode(Layer layer, BlendMode mode) {
  layer.set_blend_mode(mode);
  return layer;
}

TEST(IsolatedGroups, CoverageAddsUpInOverlapsBeforeTheGroupOpacity) {
  Layer a = solid_layer(1, {0, 0, 2, 1}, kRed);
  a.set_opacity(0.5f);
  Layer b = solid_layer(2, {1, 0, 2, 1}, kRed);
  b.set_opacity(0.5f);
  Layer group = group_of(3, {std::move(a), std::move(b)});
  group.set_opacity(0.5f);
  const std::vector<FlatPixel> row = group_row_of(document_of(3, 1, {std::move(group)}));
  EXPECT_EQ(row[0].a, 64);  // 0.25
  EXPECT_EQ(row[1].a, 96);  // 0.75 x 0.5
  EXPECT_EQ(row[2].a, 64);
}

TEST(GroupRoads, PassThroughBlendsChildrenWithTheBackdrop) {
  struct Case {
    const char* name;
    BlendMode group_mode;
    std::uint8_t blend_if_status;  // 0 none, 1 decoded non-identity, 2 unsupported
    FlatPixel expected;
  };
  // A multiply child over grey: through the group it multiplies the backdrop; isolated it
  // lands on nothing and the group merges its plain colour.
  const Case cases[] = {
      {"pass-through", BlendMode::passThrough, 0, {128, 0, 0, 255}},
      {"pass-through, unsupported Blend If", BlendMode::passThrough, 2, {128, 0, 0, 255}},
      {"pass-through with Blend If is isolated", BlendMode::passThrough, 1, {255, 0, 0, 255}},
      {"normal", BlendMode::normal, 0, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer group = group_of(2, {with_mode(solid_layer(3, {0, 0, 1, 1}, kRed), BlendMode::multiply)},
                           c.group_mode);
    if (c.blend_if_status == 1) {
      LayerBlendIf blend_if;
      blend_if.gray_source = {0, 0, 254, 255};  // non-identity, keeps this red fully
      ASSERT_TRUE(group.set_blend_if(blend_if, true));
    } else if (c.blend_if_status == 2) {
      group.set_blend_if_payload(std::vector<std::uint8_t>(7, 1), true);
      ASSERT_EQ(group.blend_if_payload_status(), BlendIfPayloadStatus::unsupported);
    }
    const std::vector<FlatPixel> row =
        group_row_of(document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kGrey), std::move(group)}));
    EXPECT_EQ(row[0], c.expected);
  }
}

TEST(PassThroughGroups, OpacityFadesEverythingDrawnForTheGroup) {
  // Opacity 0.5: the child ends half over the backdrop.
  Layer group = group_of(2, {solid_layer(3, {0, 0, 1, 1}, kWhite)}, BlendMode::passThrough);
  group.set_opacity(0.5f);
  EXPECT_EQ(group_row_of(document_of(2, 1, {solid_layer(1, {0, 0, 2, 1}, {0, 0, 0}), std::move(group)})),
            (std::vector<FlatPixel>{{128, 128, 128, 255}, {0, 0, 0, 255}}));

  // An adjustment without bounds reaches the whole backdrop, and is faded everywhere.
  AdjustmentSettings invert;
  invert.kind = AdjustmentKind::invert;
  Layer adjusting = group_of(5, {adjustment_of(6, invert)}, BlendMode::passThrough);
  adjusting.set_opacity(0.5f);
  const std::vector<FlatPixel> row =
      group_row_of(document_of(3, 1, {solid_layer(1, {0, 0, 3, 1}, kRed), std::move(adjusting)}));
  for (const FlatPixel& p : row) EXPECT_EQ(p, (FlatPixel{128, 128, 128, 255}));
}

TEST(PassThroughGroups, FillOpacityFadesTheChildren) {
  // A lighter-colour child over red inside a pass-through group of fill 120/255, the case
  // of Photoshop's passthrough_fill_blendmode file: the child's cyan replaces the red at
  // 0.47, (255, 0, 0) becoming (135, 120, 120); opacity 0.5 on top halves that change.
  const auto rendered = [](float opacity) {
    Layer child = with_mode(solid_layer(3, {0, 0, 1, 1}, {0, 255, 255}), BlendMode::lighterColor);
    Layer group = group_of(2, {std::move(child)}, BlendMode::passThrough);
    group.set_fill_opacity(120.0f / 255.0f);
    group.set_opacity(opacity);
    return group_row_of(document_of(2, 1, {solid_layer(1, {0, 0, 2, 1}, kRed), std::move(group)}));
  };
  EXPECT_EQ(rendered(1.0f), (std::vector<FlatPixel>{{135, 120, 120, 255}, {255, 0, 0, 255}}));
  EXPECT_EQ(rendered(0.5f), (std::vector<FlatPixel>{{195, 60, 60, 255}, {255, 0, 0, 255}}));
}

TEST(PassThroughGroups, MasksWeightChildrenAndNest) {
  Layer inner = group_of(3, {solid_layer(4, {0, 0, 2, 1}, kRed)}, BlendMode::passThrough);
  inner.set_mask(uniform_mask({0, 0, 1, 1}, 255, 0));  // shows x = 0 only
  // The last child is an isolated group: its merge goes through the outer mask too.
  Layer outer = group_of(2, {std::move(inner), group_of(5, {solid_layer(6, {2, 0, 1, 1}, kRed)})},
                         BlendMode::passThrough);
  outer.set_mask(uniform_mask({0, 0, 3, 1}, 128));
  const std::vector<FlatPixel> row =
      group_row_of(document_of(3, 1, {solid_layer(1, {0, 0, 3, 1}, kWhite), std::move(outer)}));
  EXPECT_EQ(row[0], (FlatPixel{255, 127, 127, 255}));  // both masks
  EXPECT_EQ(row[1], (FlatPixel{255, 255, 255, 255}));  // the inner mask hides it
  EXPECT_EQ(row[2], (FlatPixel{255, 127, 127, 255}));  // outer mask only, after the inner group
}

TEST(Groups, RestrictionAndEmptyGroups) {
  const auto rendered = [](Layer group) {
    return group_row_of(document_of(1, 1, {solid_layer(1, {0, 0, 1, 1}, kGrey), std::move(group)}))[0];
  };
  for (BlendMode mode : {BlendMode::normal, BlendMode::passThrough}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Layer all = group_of(2, {solid_layer(3, {0, 0, 1, 1}, kRed)}, mode);
    all.set_restricted_channels(7);
    EXPECT_EQ(rendered(all), (FlatPixel{128, 128, 128, 255}));
    all.set_channel_restriction_unsupported();
    EXPECT_EQ(rendered(all), (FlatPixel{255, 0, 0, 255}));
    Layer green_kept = group_of(2, {solid_layer(3, {0, 0, 1, 1}, kRed)}, mode);
    green_kept.set_restricted_channels(2);
    EXPECT_EQ(rendered(green_kept), (FlatPixel{255, 128, 0, 255}));

    Layer styled_empty = group_of(2, {}, mode);
    styled_empty.layer_style().strokes.push_back({});
    styled_empty.layer_style().strokes.back().enabled = true;
    EXPECT_EQ(rendered(styled_empty), (FlatPixel{128, 128, 128, 255}));
  }
}

TEST(Groups, AStyledGroupDrawsItsSilhouetteAsContent) {
  const auto group_with_style = [](bool styled) {
    Layer a = solid_layer(3, {0, 0, 2, 1}, kRed);
    a.set_opacity(0.5f);
    Layer group =
        group_of(2, {std::move(a), solid_layer(4, {1, 0, 2, 1}, kWhite)}, BlendMode::multiply);
    group.set_opacity(0.8f);
    group.set_mask(uniform_mask({0, 0, 2, 1}, 200, 255));
    if (styled) {
      group.layer_style().inner_glows.push_back({});
      group.layer_style().inner_glows.back().enabled = true;
      group.layer_style().inner_glows.back().opacity = 0.0f;
    }
    return group_row_of(document_of(3, 1, {solid_layer(1, {0, 0, 3, 1}, kGrey), std::move(group)}));
  };
  const std::vector<FlatPixel> isolated = group_with_style(false);
  const std::vector<FlatPixel> silhouette = group_with_style(true);
  for (int x = 0; x < 3; ++x) {
    SCOPED_TRACE(x);
    EXPECT_LE(std::abs(isolated[x].r - silhouette[x].r), 1);
    EXPECT_LE(std::abs(isolated[x].g - silhouette[x].g), 1);
    EXPECT_LE(std::abs(isolated[x].a - silhouette[x].a), 1);
  }
}

}  // namespace
}  // namespace kestro::test
