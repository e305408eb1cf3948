// Stroke and bevel settings that are not numbers, infinite or huge, in any field, render
// without a crash, undefined behaviour, a large allocation or a write of an alpha that is
// not a number. Runs in a binary of its own: bad_settings_support.cpp replaces the global
// allocation functions to watch the largest request.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "styles/bevel_shading.h"
#include "styles/effect_test_target.h"
#include "styles/stroke.h"
#include "support/bad_settings_support.h"

namespace kestro::render_detail {
namespace {

using test::EffectTestTarget;
using test::kBadValues;
using test::kLargeAllocation;
using test::shape_layer;

// The strokes and bevels of `style` drawn on an anti-aliased 20 x 20 layer over a 64 x 64
// canvas; every alpha handed to the target must be a number.
void render_style(const LayerStyle& style, const PatternStore& patterns) {
  // The layer sits 22 pixels from the canvas on each side (22 + 20 + 22 = 64), so there is room
  // for effects that draw outside it. Its top row is then lowered to alpha 100, which gives the
  // renderers one soft edge beside three hard ones.
  Layer layer = shape_layer({22, 22, 20, 20}, 255);
  for (int i = 0; i < 20; ++i) layer.pixels().pixel(i, 0)[3] = 100;
  layer.layer_style() = style;
  const Rect canvas{0, 0, 64, 64};
  EffectTestTarget target(canvas, 1.0f, {90, 90, 90});
  const PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  // The settings are read back from the layer's own copy, so the strokes and bevels passed below
  // are the ones the layer itself holds.
  const LayerStyle& s = layer.layer_style();
  for (unsigned i = 0; i < s.strokes.size(); ++i) {
    // A stroke may yield nothing to prepare, which is an accepted outcome for a bad setting; the
    // sampling and the drawing are then skipped for that stroke.
    if (auto prepared = prepare_stroke_render(layer, pixels, canvas, bounds, s.strokes[i],
                                              std::nullopt, nullptr, i, nullptr)) {
      // The alpha function is sampled directly on a sparse grid, 13 rows by 22 columns, before the
      // stroke is drawn. This also covers points that the drawing pass might not write to the
      // target.
      for (int y = 0; y < 64; y += 5) {
        for (int x = 0; x < 64; x += 3) {
          EXPECT_FALSE(std::isnan(prepared_stroke_draw_alpha(*prepared, layer, x, y, 0.5f)));
        }
      }
      render_prepared_stroke(target, layer, *prepared, std::nullopt);
    }
  }
  for (unsigned i = 0; i < s.bevels.size(); ++i) {
    // The bevel also receives the layer's stroke list. The stroke emboss cases in the test rely on
    // this, as they put the bad number into the stroke and not into the bevel.
    render_bevel_emboss(target, layer, pixels, canvas, bounds, s.bevels[i], std::nullopt, nullptr,
                        i, &patterns, &s.strokes);
  }
  for (const test::TargetWrite& w : target.writes) {
    // A fatal assertion returns only from this helper, so one bad alpha gives one message and not
    // thousands. The caller still checks the allocation and goes on to the next value.
    ASSERT_FALSE(std::isnan(w.alpha)) << w.x << "," << w.y;
  }
}

TEST(StrokeAndBevelSettings, BadNumbersInAnyFieldRenderSafely) {
  PatternStore patterns;
  PatternResource tile;
  // This id must equal the pattern_id set by the bevel helper below, or the texture fields would
  // have no tile to work on.
  tile.id = "p";
  tile.tile = PixelBuffer(3, 2, PixelFormat::rgba8());
  patterns.resources.push_back(tile);

  // Replaces the strokes with two enabled ones, the second at position 2, so that a bad first
  // stroke is rendered together with another placement. The returned reference points into the
  // vector and ends with the next assignment to s.strokes.
  const auto stroke = [](LayerStyle& s) -> LayerStroke& {
    s.strokes = {LayerStroke{}, LayerStroke{}};
    for (LayerStroke& r : s.strokes) {
      r.enabled = true;
      r.opacity = 0.8f;
    }
    s.strokes[1].position = 2;
    return s.strokes[0];
  };
  // Builds on the stroke helper and turns only the first stroke into a gradient; the second keeps
  // its plain fill. The alpha stops differ (1 and 0.5), so opacity varies along the gradient as
  // well.
  const auto gradient_stroke = [&](LayerStyle& s, std::int32_t style) -> LayerStroke& {
    LayerStroke& r = stroke(s);
    r.gradient_fill = true;
    r.gradient.style = style;
    r.gradient.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}};
    r.gradient.alpha_stops = {{0.0f, 1.0f}, {1.0f, 0.5f}};
    return r;
  };
  // Enables contour, gloss contour and texture together, so a bad number in one of them meets the
  // others switched on. One enabled stroke is added for the bevel styles that use it.
  const auto bevel = [](LayerStyle& s, std::int32_t style, std::int32_t technique) -> LayerBevelEmboss& {
    s.strokes = {LayerStroke{}};
    s.strokes[0].enabled = true;
    s.bevels = {LayerBevelEmboss{}};
    LayerBevelEmboss& r = s.bevels[0];
    r.enabled = true;
    r.style = style;
    r.technique = technique;
    r.contour.enabled = true;
    r.gloss_contour.points = {{0, 0}, {128, 200}, {255, 255}};
    r.texture.enabled = true;
    r.texture.pattern_id = "p";
    return r;
  };
  struct Field {
    std::string name;
    std::function<void(LayerStyle&, float)> set;
  };
  // Each setter first builds a full style through a helper and then overwrites a number in it. The
  // helper has to run first because it replaces the whole stroke or bevel list.
  std::vector<Field> fields = {
      {"stroke size", [&](LayerStyle& s, float v) { stroke(s).size = v; s.strokes[1].size = v; }},
      {"stroke opacity", [&](LayerStyle& s, float v) { stroke(s).opacity = v; }},
      {"linear angle", [&](LayerStyle& s, float v) { gradient_stroke(s, 0).gradient.angle = v; }},
      {"linear scale", [&](LayerStyle& s, float v) { gradient_stroke(s, 0).gradient.scale = v; }},
      {"radial offset", [&](LayerStyle& s, float v) { gradient_stroke(s, 1).gradient.offset_x = v; }},
      {"burst stop", [&](LayerStyle& s, float v) { gradient_stroke(s, 5).gradient.color_stops[1].location = v; }},
      {"burst alpha stop", [&](LayerStyle& s, float v) { gradient_stroke(s, 5).gradient.alpha_stops[1].opacity = v; }},
      {"burst size", [&](LayerStyle& s, float v) { gradient_stroke(s, 5).size = v; }},
      {"stroke emboss stroke size", [&](LayerStyle& s, float v) { bevel(s, 4, 1); s.strokes[0].size = v; }},
      {"stroke emboss stroke opacity", [&](LayerStyle& s, float v) { bevel(s, 4, 0); s.strokes[0].opacity = v; }},
  };
  const std::pair<std::string, std::function<void(LayerBevelEmboss&, float)>> bevel_fields[] = {
      {"size", [](LayerBevelEmboss& r, float v) { r.size = v; }},
      {"soften", [](LayerBevelEmboss& r, float v) { r.soften = v; }},
      {"depth", [](LayerBevelEmboss& r, float v) { r.depth = v; }},
      {"angle", [](LayerBevelEmboss& r, float v) { r.angle = v; }},
      {"altitude", [](LayerBevelEmboss& r, float v) { r.altitude = v; }},
      {"highlight opacity", [](LayerBevelEmboss& r, float v) { r.highlight_opacity = v; }},
      {"shadow opacity", [](LayerBevelEmboss& r, float v) { r.shadow_opacity = v; }},
      {"contour range", [](LayerBevelEmboss& r, float v) { r.contour.range = v; }},
      {"texture scale", [](LayerBevelEmboss& r, float v) { r.texture.scale = v; }},
      {"texture depth", [](LayerBevelEmboss& r, float v) { r.texture.depth = v; }},
      {"texture phase", [](LayerBevelEmboss& r, float v) { r.texture.phase_y = v; }},
  };
  // Crosses the 11 bevel fields with four styles, adding 44 entries to the 10 above. The technique
  // follows from style % 3, so styles 0, 1, 3 and 4 use techniques 0, 1, 0 and 1.
  for (const auto& [name, set] : bevel_fields) {
    for (const std::int32_t style : {0, 1, 3, 4}) {
      // The style is captured by value because the loop variable is gone when the setter runs; the
      // field setter may be held by reference as it lives in bevel_fields.
      fields.push_back({"bevel " + std::to_string(style) + " " + name,
                        [&, style](LayerStyle& s, float v) { set(bevel(s, style, style % 3), v); }});
    }
  }
  for (const Field& field : fields) {
    for (const float value : kBadValues) {
      SCOPED_TRACE(field.name + " = " + std::to_string(value));
      LayerStyle style;
      field.set(style, value);
      // The reset comes after the style is built and right before rendering, so the peak checked
      // below belongs to this field and value alone.
      test::reset_largest_allocation();
      render_style(style, patterns);
      EXPECT_LT(test::largest_allocation(), kLargeAllocation);
    }
  }
}

}  // namespace
}  // namespace kestro::render_detail
