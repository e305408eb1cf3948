// Tests of the bevel heights: each technique's ramp, soften, the halved ramp of embosses,
// the contour remap, the texture relief and the stroke union of a stroke emboss.
#include "styles/bevel_height_mask.h"

#include <gtest/gtest.h>

#include "model/effects_reference_point.h"
#include "styles/contour_lut.h"
#include "styles/effect_test_target.h"
#include "styles/mask_blur.h"

namespace kestro::render_detail {
namespace {

using test::shape_layer;

constexpr int kSide = 30;

// Coverage 1 on the square [10, 20) x [10, 20) of a 30 x 30 plane.
std::vector<float> square_coverage() {
  std::vector<float> plane(kSide * kSide, 0.0f);
  for (int y = 10; y < 20; ++y) {
    for (int x = 10; x < 20; ++x) plane[y * kSide + x] = 1.0f;
  }
  return plane;
}

LayerBevelEmboss bevel(std::int32_t technique, float size, float soften = 0.0f) {
  LayerBevelEmboss b;
  b.enabled = true;
  b.technique = technique;
  b.size = size;
  b.soften = soften;
  return b;
}

std::vector<float> heights(std::int32_t technique, float size, float soften = 0.0f) {
  return bevel_technique_height_mask(square_coverage(), kSide, kSide, bevel(technique, size, soften));
}

TEST(BevelHeightMask, ChiselRampsAcrossTheEdge) {
  const std::vector<float> h = heights(1, 4.0f);
  struct Case {
    int x;
    float height;
  };
  // Along row 15: outside the ramp falls from 0.5 to 0 over 4 pixels, inside it climbs to 1.
  for (const Case c : {Case{4, 0.0f}, Case{7, 0.125f}, Case{8, 0.25f}, Case{9, 0.375f}, Case{10, 0.625f},
                       Case{11, 0.75f}, Case{13, 1.0f}, Case{15, 1.0f}}) {
    EXPECT_FLOAT_EQ(h[15 * kSide + c.x], c.height) << c.x;
  }
  // Any technique but 0 and 2 is the hard chisel; 2 adds one box pass of radius 1.
  EXPECT_EQ(heights(7, 4.0f), h);
  std::vector<float> soft = h;
  blur_mask_in_place(soft, kSide, kSide, 1, 1);
  for (float& v : soft) v = clamp_unit(v);
  EXPECT_EQ(heights(2, 4.0f), soft);
  // Soften blurs the result; 0 or less does nothing.
  std::vector<float> softened = h;
  blur_layer_style_mask_in_place(softened, kSide, kSide, 3.0f);
  for (float& v : softened) v = clamp_unit(v);
  EXPECT_EQ(heights(1, 4.0f, 3.0f), softened);
  EXPECT_EQ(heights(1, 4.0f, -2.0f), h);
}

TEST(BevelHeightMask, RampLimits) {
  // A chisel narrower than 0.01 is a step from 0 to 1.
  const std::vector<float> step = heights(1, 0.001f);
  EXPECT_FLOAT_EQ(step[15 * kSide + 9], 0.0f);
  EXPECT_FLOAT_EQ(step[15 * kSide + 10], 1.0f);
  // All covered: no background to measure from, every height 1; nothing covered: all 0.
  const std::vector<float> full(kSide * kSide, 1.0f);
  for (const float v : bevel_technique_height_mask(full, kSide, kSide, bevel(1, 4))) EXPECT_EQ(v, 1.0f);
  const std::vector<float> none(kSide * kSide, 0.0f);
  for (const float v : bevel_technique_height_mask(none, kSide, kSide, bevel(1, 4))) EXPECT_EQ(v, 0.0f);
  // The smooth tent never has a radius below 2.
  EXPECT_EQ(heights(0, 1.0f), heights(0, 2.0f));
  EXPECT_NE(heights(0, 3.0f), heights(0, 2.0f));
}

PatternStore texture_patterns() {
  PatternStore store;
  PatternResource tile;
  tile.id = "t";
  tile.tile = PixelBuffer(3, 2, PixelFormat::rgba8());
  const std::uint8_t values[] = {0, 200, 90, 255, 30, 150};
  for (int i = 0; i < 6; ++i) {
    std::uint8_t* p = tile.tile.pixel(i % 3, i / 3);
    p[0] = values[i];
    p[1] = static_cast<std::uint8_t>(255 - values[i]);
    p[2] = 40;
    p[3] = 255;
  }
  store.resources.push_back(tile);
  return store;
}

StyleMaskEntry entry_for(const Layer& layer, const LayerBevelEmboss& b,
                         const PatternStore* patterns = nullptr,
                         const std::vector<LayerStroke>* strokes = nullptr) {
  BevelMaskSource source;
  source.layer = &layer;
  source.pixels = &layer.pixels();
  source.bounds = layer.bounds();
  source.bevel = &b;
  source.patterns = patterns;
  source.strokes = strokes;
  source.full_mask_rect = {0, 0, kSide, kSide};
  return bevel_height_mask(source, {0, 0, kSide, kSide});
}

TEST(BevelHeightMask, EmbossesHalveTheRamp) {
  const Layer square = shape_layer({10, 10, 10, 10});
  for (const std::int32_t style : {0, 1, 2, 3}) {
    LayerBevelEmboss b = bevel(1, 10.0f);
    b.style = style;
    const StyleMaskEntry entry = entry_for(square, b);
    EXPECT_EQ(entry.distance, square_coverage());
    EXPECT_EQ(entry.mask, heights(1, style >= 2 ? 5.0f : 10.0f)) << style;
  }
}

TEST(BevelHeightMask, ContourRemapsHeightsWithinItsRange) {
  const Layer square = shape_layer({10, 10, 10, 10});
  LayerBevelEmboss b = bevel(1, 4.0f);
  b.contour.enabled = true;
  b.contour.range = 0.5f;
  b.contour.contour.points = {{0, 0}, {128, 30}, {255, 200}};
  const std::array<unsigned char, 256> table = build_style_contour_lut(b.contour.contour);
  const std::vector<float> plain = heights(1, 4.0f);
  const std::vector<float> mapped = entry_for(square, b).mask;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] >= 0.5f) {
      EXPECT_FLOAT_EQ(mapped[i], table[255] / 255.0f);
    } else {
      EXPECT_FLOAT_EQ(mapped[i], sample_style_contour_lut(table, plain[i] / 0.5f, false));
    }
  }
  b.contour.contour.points = {{0, 0}, {255, 255}};  // linear: heights untouched
  EXPECT_EQ(entry_for(square, b).mask, plain);
}

TEST(BevelHeightMask, TextureRelief) {
  Layer square = shape_layer({10, 10, 10, 10});
  const PatternStore patterns = texture_patterns();
  LayerBevelEmboss b = bevel(1, 4.0f);
  const std::vector<float> plain = entry_for(square, b, &patterns).mask;
  b.texture.enabled = true;
  b.texture.pattern_id = "t";
  b.texture.depth = 0.0f;
  EXPECT_EQ(entry_for(square, b, &patterns).mask, plain);
  b.texture.depth = 1.0f;
  const std::vector<float> pressed = entry_for(square, b, &patterns).mask;
  EXPECT_NE(pressed, plain);
  EXPECT_EQ(entry_for(square, b, nullptr).mask, plain);  // no store: no texture
  b.texture.pattern_id = "missing";
  EXPECT_EQ(entry_for(square, b, &patterns).mask, plain);
  b.texture.pattern_id = "t";
  // A negative depth reverses the relief exactly as invert does.
  b.texture.depth = -1.0f;
  const std::vector<float> reversed = entry_for(square, b, &patterns).mask;
  b.texture.depth = 1.0f;
  b.texture.invert = true;
  EXPECT_EQ(entry_for(square, b, &patterns).mask, reversed);
  b.texture.invert = false;
  // An inner bevel carries the relief over the covered area, an outer bevel only on its
  // slopes: deep inside (height 1) it stays flat.
  EXPECT_NE(pressed[15 * kSide + 15], plain[15 * kSide + 15]);
  b.style = 1;
  EXPECT_EQ(entry_for(square, b, &patterns).mask[15 * kSide + 15], 1.0f);
  EXPECT_NE(entry_for(square, b, &patterns).mask[15 * kSide + 10], plain[15 * kSide + 10]);
  // A linked texture moves with the effects reference point; an unlinked one stays put.
  b.style = 0;
  set_layer_effects_reference_point(square, 2.0, 1.0);
  b.texture.phase_x = 0.0f;
  const std::vector<float> linked = entry_for(square, b, &patterns).mask;
  b.texture.link_with_layer = false;
  EXPECT_EQ(entry_for(square, b, &patterns).mask, pressed);
  b.texture.phase_x = 2.0f;
  b.texture.phase_y = 1.0f;
  EXPECT_EQ(entry_for(square, b, &patterns).mask, linked);
}

TEST(BevelHeightMask, StrokeEmbossCoversTheUnionOfTheStrokes) {
  const Layer square = shape_layer({10, 10, 10, 10});
  LayerBevelEmboss b = bevel(1, 4.0f);
  b.style = 4;
  LayerStroke half;
  half.enabled = true;
  half.size = 3.0f;
  half.opacity = 0.5f;
  half.position = 1;  // inside
  std::vector<LayerStroke> strokes{half, half};
  strokes[1].position = 2;  // centre: 1.5 inside
  const std::vector<float> coverage = entry_for(square, b, nullptr, &strokes).distance;
  EXPECT_FLOAT_EQ(coverage[15 * kSide + 10], 0.75f);  // both strokes
  EXPECT_FLOAT_EQ(coverage[15 * kSide + 12], 0.5f);   // the inside stroke only
  EXPECT_FLOAT_EQ(coverage[15 * kSide + 9], 0.5f);    // the centre stroke only
  EXPECT_FLOAT_EQ(coverage[15 * kSide + 15], 0.0f);
  strokes[0].enabled = false;
  strokes[1].size = 0.0f;
  for (const float v : entry_for(square, b, nullptr, &strokes).distance) EXPECT_EQ(v, 0.0f);
  for (const float v : entry_for(square, b).distance) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace kestro::render_detail
