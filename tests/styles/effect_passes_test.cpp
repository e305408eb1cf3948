// Tests of the pixel-layer passes around strokes and satins: which strokes are prepared for
// the knock-out, the knock-out factors, the satin pass and the stroke pass, with
// hand-computed pixels, and strokes drawn in a flattened document.
#include "styles/effect_passes.h"

#include <gtest/gtest.h>

#include "color/blend_modes.h"
#include "color/dissolve.h"
#include "styles/effect_test_target.h"
#include "support/document_builders.h"

namespace kestro::render_detail {
namespace {

using test::shape_layer;

const Rect kSquare{0, 0, 10, 10};

LayerStroke pass_stroke(float size, std::int32_t position, float opacity,
                   BlendMode mode = BlendMode::normal) {
  LayerStroke s;
  s.enabled = true;
  s.size = size;
  s.position = position;
  s.opacity = opacity;
  s.blend_mode = mode;
  s.color = {0, 0, 255};
  return s;
}

std::vector<PreparedStroke> knockout_strokes(const Layer& layer, Rect clip = kSquare) {
  return prepare_knockout_strokes(layer, layer.pixels(), clip, layer.bounds(), std::nullopt,
                                  nullptr, nullptr);
}

TEST(EffectPasses, WhichStrokesArePreparedEarly) {
  struct Case {
    const char* name;
    LayerStroke record;
    float layer_opacity;
    bool prepared;
  };
  LayerStroke opaque_gradient = pass_stroke(2, 0, 1.0f);
  opaque_gradient.gradient_fill = true;
  opaque_gradient.gradient.alpha_stops = {{0.0f, 1.0f}, {1.0f, 1.0f}};
  LayerStroke clear_gradient = opaque_gradient;
  clear_gradient.gradient.alpha_stops[1].opacity = 0.5f;
  LayerStroke overprint = pass_stroke(2, 0, 0.5f);
  overprint.overprint = true;
  // `prepared`: the stroke knocks out; every record but the overprint one is prepared.
  const Case cases[] = {
      {"opaque normal colour", pass_stroke(2, 0, 1.0f), 1.0f, false},
      {"opaque gradient", opaque_gradient, 1.0f, false},
      {"gradient stop below 1", clear_gradient, 1.0f, true},
      {"opacity 0.9", pass_stroke(2, 0, 0.9f), 1.0f, true},
      {"opacity 0", pass_stroke(2, 0, 0.0f), 1.0f, true},
      {"layer opacity 0.9", pass_stroke(2, 0, 1.0f), 0.9f, true},
      {"multiply", pass_stroke(2, 0, 1.0f, BlendMode::multiply), 1.0f, true},
      {"overprint", overprint, 1.0f, false},
  };
  for (const Case& c : cases) {
    Layer layer = shape_layer(kSquare);
    layer.set_opacity(c.layer_opacity);
    layer.layer_style().strokes = {overprint, c.record};
    const std::vector<PreparedStroke> prepared = knockout_strokes(layer);
    const bool drawn = !c.record.overprint;
    ASSERT_EQ(prepared.size(), drawn ? 1u : 0u) << c.name;
    if (drawn) {
      EXPECT_EQ(prepared[0].index, 1u) << c.name;
      EXPECT_EQ(prepared[0].knocks_out, c.prepared) << c.name;
    }
  }
  // Over pixels that are partly transparent even an opaque stroke knocks out: the stroke
  // and the pixels share each pixel.
  Layer faint = shape_layer(kSquare);
  faint.pixels().pixel(0, 0)[3] = 128;
  faint.layer_style().strokes = {pass_stroke(2, 0, 1.0f)};
  const std::vector<PreparedStroke> shared = knockout_strokes(faint);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_TRUE(shared[0].knocks_out);
}

float factor(const StrokeKnockoutPlane& plane, int x, int y) {
  return knockout_factor_at(&plane, x, y);
}

TEST(EffectPasses, KnockoutFactors) {
  // Inside strokes on an opaque 10 x 10 square: size 1.5 covers column 0 fully and column 1
  // by half.
  Layer layer = shape_layer(kSquare);
  // Opaque gradient paint on the left half (prepared for its stop of 0.5 on the right).
  LayerStroke gradient = pass_stroke(1.5f, 1, 1.0f);
  gradient.gradient_fill = true;
  gradient.gradient.angle = 0.0f;
  gradient.gradient.alpha_stops = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}};
  struct Case {
    const char* name;
    std::vector<LayerStroke> strokes;
    float column0, column1, column5;
  };
  const Case cases[] = {
      // Normal, opacity 0.5: full coverage removes everything; at e = 0.5 the stroke paints
      // 0.25, so (1 - 0.5) / (1 - 0.25).
      {"normal", {pass_stroke(1.5f, 1, 0.5f)}, 0.0f, 0.5f / 0.75f, 1.0f},
      // Opacity 0 paints nothing and still lowers the factor to 1 - e.
      {"transparent", {pass_stroke(1.5f, 1, 0.0f)}, 0.0f, 0.5f, 1.0f},
      // Other modes: 1 - e whatever the opacity.
      {"multiply", {pass_stroke(1.5f, 1, 0.3f, BlendMode::multiply)}, 0.0f, 0.5f, 1.0f},
      {"both", {pass_stroke(1.5f, 1, 0.5f), pass_stroke(1.5f, 1, 0.3f, BlendMode::multiply)}, 0.0f,
       0.5f / 0.75f * 0.5f, 1.0f},
      // Where the stroke paints e itself: (1 - e) / (1 - e), and 0 where it paints 1.
      {"opaque paint", {gradient}, 0.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer.layer_style().strokes = c.strokes;
    const std::vector<PreparedStroke> prepared = knockout_strokes(layer);
    ASSERT_EQ(prepared.size(), c.strokes.size());
    StrokeKnockoutPlane plane;
    build_stroke_knockout_plane(plane, kSquare, prepared, layer, std::nullopt);
    EXPECT_EQ(plane.rect, kSquare);
    EXPECT_FLOAT_EQ(factor(plane, 0, 5), c.column0);
    EXPECT_FLOAT_EQ(factor(plane, 1, 5), c.column1);
    EXPECT_FLOAT_EQ(factor(plane, 5, 5), c.column5);
    EXPECT_FLOAT_EQ(factor(plane, -1, 5), 1.0f);  // outside the plane
  }
}

TEST(EffectPasses, KnockoutOverPartlyTransparentPixels) {
  // The square at alpha 0.4 (102). An opaque outside stroke lies under it, covering the
  // clear 0.6 of every pixel: the content keeps all of its weight, factor 1 / (1 - 0.6) =
  // 2.5 before the stroke covers it by 0.6. An inside stroke at opacity 0.5 covers what the
  // pixels cover (every pixel stands for an edge): coverage 0.4, painted 0.2, factor 0.
  Layer layer = shape_layer(kSquare);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) layer.pixels().pixel(x, y)[3] = 102;
  }
  struct Case {
    const char* name;
    LayerStroke stroke;
    float factor;
  };
  const Case cases[] = {{"outside", pass_stroke(2, 0, 1.0f), 1.0f / (1.0f - 0.6f)},
                        {"inside", pass_stroke(2, 1, 0.5f), 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer.layer_style().strokes = {c.stroke};
    const std::vector<PreparedStroke> prepared = knockout_strokes(layer);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_TRUE(prepared[0].knocks_out);
    StrokeKnockoutPlane plane;
    build_stroke_knockout_plane(plane, kSquare, prepared, layer, std::nullopt);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 5}, std::pair{9, 3}}) {
      EXPECT_NEAR(factor(plane, x, y), c.factor, 1e-5f) << x << "," << y;
    }
  }
}

TEST(EffectPasses, KnockoutOutsideTheMaskRectAndUnderHidingMasks) {
  Layer layer = shape_layer(kSquare);
  layer.layer_style().strokes = {pass_stroke(1.5f, 1, 0.5f)};
  // Prepared for a strip of the top three rows: its mask reaches three rows further only.
  const std::vector<PreparedStroke> strip = knockout_strokes(layer, {0, 0, 10, 3});
  ASSERT_EQ(strip.size(), 1u);
  StrokeKnockoutPlane plane;
  build_stroke_knockout_plane(plane, kSquare, strip, layer, std::nullopt);
  EXPECT_FLOAT_EQ(factor(plane, 0, 5), 0.0f);
  EXPECT_FLOAT_EQ(factor(plane, 0, 8), 1.0f);
  // Masks that hide effects cut the coverage: where the mask is 0 the factor stays 1.
  layer.mask() = test::uniform_mask({0, 0, 5, 10}, 0, 255);
  layer.layer_style().layer_mask_hides_effects = true;
  const std::vector<PreparedStroke> hidden = knockout_strokes(layer);
  build_stroke_knockout_plane(plane, kSquare, hidden, layer, std::nullopt);
  EXPECT_FLOAT_EQ(factor(plane, 0, 5), 1.0f);
  EXPECT_FLOAT_EQ(factor(plane, 9, 5), 0.0f);
}

// A satin whose mask over `rect` is `values`.
PreparedSatin satin_with(const LayerSatin& settings, Rect rect, std::vector<float> values) {
  auto entry = std::make_shared<StyleMaskEntry>();
  entry->mask = std::move(values);
  return PreparedSatin(&settings, entry, rect);
}

TEST(EffectPasses, SatinPass) {
  // Four pixels of alpha 1, 128 / 255, 0 and 1; the last knocked out.
  Layer layer = shape_layer({0, 0, 4, 1});
  layer.pixels().pixel(1, 0)[3] = 128;
  layer.pixels().pixel(2, 0)[3] = 0;
  layer.set_opacity(0.8f);
  LayerSatin first;
  first.blend_mode = BlendMode::normal;
  first.color = {10, 20, 30};
  first.opacity = 0.5f;
  LayerSatin second = first;
  second.opacity = 2.0f;  // acts as 1
  second.color = {200, 0, 0};
  const Rect rect{0, 0, 4, 1};
  const std::vector<PreparedSatin> satins = {satin_with(first, rect, {0.5f, 1.0f, 1.0f, 0.25f}),
                                             satin_with(second, rect, {1.0f, 0.5f, 1.0f, 1.0f})};
  const StrokeKnockoutPlane knockout{rect, {1.0f, 1.0f, 1.0f, 0.0f}};
  test::EffectTestTarget target(rect, 1.0f, {100, 100, 100});
  run_satin_pass(target, layer.pixels(), rect, layer.bounds(), layer, std::nullopt, &knockout,
                 satins);
  const float h1 = 0.8f * (128.0f / 255.0f);
  struct Write {
    int x;
    float alpha;
    RgbColor color;
  };
  const Write expected[] = {{0, 0.5f * 0.8f * 0.5f, first.color},
                            {1, 1.0f * h1 * 0.5f, first.color},
                            {0, 1.0f * 0.8f, second.color},
                            {1, 0.5f * h1, second.color}};
  ASSERT_EQ(target.writes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(target.writes[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(target.writes[i].alpha, expected[i].alpha);
    EXPECT_EQ(target.writes[i].color.r, expected[i].color.r);
  }
  // Each pixel ends as the second satin over the first over the backdrop.
  const Rgb8 after_first =
      composite_blended_rgb({10, 20, 30}, {100, 100, 100}, BlendMode::normal, 0.2f, 1.0f);
  const Rgb8 after_second =
      composite_blended_rgb({200, 0, 0}, after_first, BlendMode::normal, 0.8f, 1.0f);
  EXPECT_EQ(target.color(0, 0).r, after_second[0]);
  EXPECT_EQ(target.color(0, 0).g, after_second[1]);

  // Three channels count as opaque; dissolve paints fully in normal mode with the satins'
  // grain.
  PixelBuffer rgb(4, 1, PixelFormat::rgb8());
  Layer opaque(2, "rgb", std::move(rgb));
  LayerSatin grain = first;
  grain.blend_mode = BlendMode::dissolve;
  const std::vector<PreparedSatin> dissolving = {satin_with(grain, rect, {0.6f, 0.6f, 0.6f, 0.6f})};
  test::EffectTestTarget plain(rect);
  run_satin_pass(plain, opaque.pixels(), rect, opaque.bounds(), opaque, std::nullopt, nullptr,
                 dissolving);
  std::size_t drawn = 0;
  for (int x = 0; x < 4; ++x) {
    if (dissolve_coverage(x, 0, 0.6f * 0.5f, static_cast<DissolveField>(8)) > 0.0f) ++drawn;
  }
  ASSERT_EQ(plain.writes.size(), drawn);
  for (const test::TargetWrite& w : plain.writes) {
    EXPECT_EQ(w.mode, BlendMode::normal);
    EXPECT_EQ(w.alpha, 1.0f);
  }
}

TEST(EffectPasses, StrokePass) {
  Layer layer = shape_layer(kSquare);
  layer.layer_style().strokes = {pass_stroke(2, 0, 1.0f), pass_stroke(2, 1, 0.5f)};
  const std::vector<LayerStroke>& records = layer.layer_style().strokes;
  std::vector<PreparedStroke> prepared = knockout_strokes(layer);
  ASSERT_EQ(prepared.size(), 2u);
  prepared.erase(prepared.begin());  // as if index 0 had not been prepared early
  const Rect canvas{-5, -5, 20, 20};
  const auto pass = [&](unsigned index, const LayerStroke& record) {
    test::EffectTestTarget target(canvas);
    run_stroke_pass(prepared, index, target, layer, std::nullopt, layer.pixels(), canvas,
                    layer.bounds(), record, nullptr, nullptr);
    return target.writes.size();
  };
  const auto direct = [&](unsigned index) {
    test::EffectTestTarget target(canvas);
    render_prepared_stroke(target, layer,
                           *prepare_stroke_render(layer, layer.pixels(), canvas, layer.bounds(),
                                                  records[index], std::nullopt, nullptr, index,
                                                  nullptr),
                           std::nullopt);
    return target.writes.size();
  };
  // Index 1 is drawn from its early preparation (the two outer rings), whatever record is
  // given.
  EXPECT_EQ(pass(1, pass_stroke(2, 1, 0.0f)), direct(1));
  EXPECT_EQ(direct(1), 64u);
  // Index 0 was not prepared early: prepared now when its opacity is above 0.
  EXPECT_EQ(pass(0, records[0]), direct(0));
  EXPECT_EQ(pass(0, pass_stroke(2, 0, 0.0f)), 0u);
}

TEST(EffectPasses, StrokesInAFlattenedDocument) {
  using test::FlatPixel;
  // A red square on white; an inside blue stroke of opacity 0.5 knocks the red and the
  // square's inner glow (which lies on the same edge ring) out under it and shows the white
  // through; an outside green stroke of a layer lying off the canvas still reaches into it.
  Layer square = test::solid_layer(2, {2, 2, 6, 6}, {255, 0, 0});
  square.layer_style().strokes = {pass_stroke(1, 1, 0.5f)};
  LayerInnerGlow glow;
  glow.enabled = true;
  glow.blend_mode = BlendMode::normal;
  glow.opacity = 1.0f;
  glow.size = 2.0f;
  square.layer_style().inner_glows = {glow};
  Layer off_canvas = test::solid_layer(3, {12, 0, 4, 10}, {0, 0, 0});
  LayerStroke green = pass_stroke(2, 0, 1.0f);
  green.color = {0, 255, 0};
  off_canvas.layer_style().strokes = {green};
  const test::Flattened flat = test::flatten(test::document_of(
      11, 10, {test::solid_layer(1, {0, 0, 11, 10}, {255, 255, 255}), std::move(square),
               std::move(off_canvas)}));
  EXPECT_EQ(flat.at(2, 4), (FlatPixel{128, 128, 255, 255}));
  EXPECT_EQ(flat.at(4, 4), (FlatPixel{255, 0, 0, 255}));
  EXPECT_EQ(flat.at(1, 4), (FlatPixel{255, 255, 255, 255}));
  EXPECT_EQ(flat.at(10, 4), (FlatPixel{0, 255, 0, 255}));
  EXPECT_EQ(flat.at(9, 4), (FlatPixel{255, 255, 255, 255}));
}

}  // namespace
}  // namespace kestro::render_detail
