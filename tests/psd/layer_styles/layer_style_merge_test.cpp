// Tests of merging effects blocks into one style and of resolving global light.
#include "psd/layer_styles/layer_style_merge.h"

#include <gtest/gtest.h>

namespace kestro::psd {
namespace {

// Works on styles held in memory, with no bytes involved. Merging goes kind by kind, so a kind
// that already has records keeps them and ignores the source's. The master switch combines
// differently: one disabled source turns the target off, and a later enabled one does not turn it
// back on. Resolving writes the global angle and altitude into flagged records and clears the
// flag.
TEST(LayerStyleMerge, FillsOnlyEmptyKinds) {
  LayerStyle target;
  target.drop_shadows.resize(1);
  target.drop_shadows[0].distance = 1.0f;
  LayerStyle source;
  source.drop_shadows.resize(2);
  source.satins.resize(1);
  source.bevels.resize(3);
  merge_missing_layer_style_effects(target, source);
  EXPECT_EQ(target.drop_shadows.size(), 1U);
  EXPECT_EQ(target.drop_shadows[0].distance, 1.0f);
  EXPECT_EQ(target.satins.size(), 1U);
  EXPECT_EQ(target.bevels.size(), 3U);
  EXPECT_TRUE(target.enabled);

  LayerStyle disabled;
  disabled.enabled = false;
  merge_missing_layer_style_effects(target, disabled);
  EXPECT_FALSE(target.enabled);
  LayerStyle enabled;
  merge_missing_layer_style_effects(target, enabled);
  EXPECT_FALSE(target.enabled);
  EXPECT_TRUE(target.blend_clipped_layers);
}

TEST(LayerStyleMerge, GlobalLightResolvesOnce) {
  LayerStyle style;
  style.drop_shadows.resize(2);
  style.drop_shadows[0].use_global_light = true;
  style.inner_shadows.resize(1);
  style.inner_shadows[0].use_global_light = true;
  style.bevels.resize(1);
  style.bevels[0].use_global_light = true;
  resolve_global_light(style, 90.0f, 40.0f);
  EXPECT_EQ(style.drop_shadows[0].angle, 90.0f);
  EXPECT_FALSE(style.drop_shadows[0].use_global_light);
  // This shadow was not flagged, so it keeps its default of 120.
  EXPECT_EQ(style.drop_shadows[1].angle, 120.0f);
  EXPECT_EQ(style.inner_shadows[0].angle, 90.0f);
  EXPECT_EQ(style.bevels[0].angle, 90.0f);
  EXPECT_EQ(style.bevels[0].altitude, 40.0f);
  EXPECT_FALSE(style.bevels[0].use_global_light);
  // The flags are already cleared, so other values change nothing.
  resolve_global_light(style, 10.0f, 10.0f);
  EXPECT_EQ(style.drop_shadows[0].angle, 90.0f);
  EXPECT_EQ(style.bevels[0].altitude, 40.0f);
}

}  // namespace
}  // namespace kestro::psd
