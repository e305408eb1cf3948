// Effect settings that are not numbers, infinite or huge, in any field, render without a
// crash, undefined behaviour or a large allocation, drawn by the renderers directly and
// through the compositor (pixel layers, clipping-run bases and both kinds of styled group,
// over several workers). Runs in a binary of its own: bad_settings_support.cpp replaces the
// global allocation functions to watch the largest request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compositor/compositor.h"
#include "styles/effect_test_target.h"
#include "styles/interior_overlays.h"
#include "styles/layer_style_effects_impl.h"
#include "styles/satin.h"
#include "support/bad_settings_support.h"
#include "support/document_builders.h"

namespace kestro::render_detail {
namespace {

using test::EffectTestTarget;
using test::kBadValues;
using test::kLargeAllocation;
using test::shape_layer;

// Every effect of `style` drawn on a 20 x 20 layer over a 64 x 64 canvas, the satins and
// overlays prepared and folded as the content pass would.
void render_style(const LayerStyle& style, const PatternStore& patterns) {
  // The 20 x 20 shape starts at 22, so 22 pixels of canvas are left on every side (22 + 20 + 22 =
  // 64) for shadows and glows to spread into. Its alpha of 200 keeps it partly transparent.
  const Layer layer = shape_layer({22, 22, 20, 20}, 200);
  const Rect canvas{0, 0, 64, 64};
  // The backdrop starts opaque, so blending always has a colour beneath it to work with.
  EffectTestTarget target(canvas, 1.0f, {90, 90, 90});
  const PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  for (unsigned i = 0; i < style.drop_shadows.size(); ++i) {
    render_drop_shadow(target, layer, pixels, canvas, bounds, style.drop_shadows[i], std::nullopt,
                       nullptr, i);
  }
  for (unsigned i = 0; i < style.outer_glows.size(); ++i) {
    render_outer_glow(target, layer, pixels, canvas, bounds, style.outer_glows[i], std::nullopt,
                      nullptr, i);
  }
  // Satins and overlays are prepared once for the whole layer and then folded pixel by pixel, so a
  // bad setting passes through both the setup and the per-pixel arithmetic.
  std::vector<PreparedSatin> satins;
  for (unsigned i = 0; i < style.satins.size(); ++i) {
    satins.push_back(
        prepare_satin(layer, pixels, bounds, bounds, style.satins[i], std::nullopt, nullptr, i));
  }
  const auto overlays = prepare_interior_overlays(layer, style, pixels, bounds, &patterns);
  for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
    for (int x = bounds.x; x < bounds.x + bounds.width; ++x) {
      // The folded colour is dropped on purpose: only the arithmetic has to run. Each pixel starts
      // from {1, 2, 3}, goes through the overlays and then, as their result, through the satins.
      // The loops stay inside the layer bounds, the area both were prepared for.
      fold_prepared_satins(fold_interior_overlays({1, 2, 3}, overlays, x, y), satins, x, y);
    }
  }
  // The overlays folded above are now drawn again by their own renderers, which take the same
  // records but write to the target.
  for (const LayerPatternOverlay& r : style.pattern_overlays) {
    render_pattern_overlay(target, layer, pixels, canvas, bounds, r, std::nullopt, &patterns,
                           nullptr);
  }
  for (const LayerGradientFill& r : style.gradient_fills) {
    render_gradient_fill(target, layer, pixels, canvas, bounds, r, std::nullopt, nullptr);
  }
  for (const LayerColorOverlay& r : style.color_overlays) {
    render_color_overlay(target, layer, pixels, canvas, bounds, r, std::nullopt, nullptr);
  }
  for (unsigned i = 0; i < style.inner_glows.size(); ++i) {
    render_inner_glow(target, layer, pixels, canvas, bounds, style.inner_glows[i], std::nullopt,
                      nullptr, i, nullptr);
  }
  for (unsigned i = 0; i < style.inner_shadows.size(); ++i) {
    render_inner_shadow(target, layer, pixels, canvas, bounds, style.inner_shadows[i], std::nullopt,
                        nullptr, i, nullptr);
  }
}

// Works on a copy of the record, so a default-constructed one can be passed in directly. Full
// opacity is set before a field's setter runs, which lets the opacity cases overwrite it with the
// bad value.
template <typename Record>
Record enabled(Record r) {
  r.enabled = true;
  r.opacity = 1.0f;
  return r;
}

// One case of the tests: `name` identifies it in a failure trace, and `set` fills an empty style
// with the records it needs and writes the given value into them.
struct Field {
  std::string name;
  std::function<void(LayerStyle&, float)> set;
};

// Every numeric field of every effect of this kind of rendering, each with the record
// enabled and otherwise at its defaults.
std::vector<Field> effect_fields() {
  // Like the helpers below, this one assigns a new list and returns a reference into it. The
  // reference holds only until that list is assigned again.
  const auto shadow = [](LayerStyle& s) -> LayerDropShadow& {
    s.drop_shadows = {enabled(LayerDropShadow{})};
    // A fixed spread lets a bad size or distance meet a shadow that is also dilated. The spread
    // case itself replaces the 60.
    s.drop_shadows[0].spread = 60.0f;
    return s.drop_shadows[0];
  };
  // Builds on the plain shadow, so the spread of 60 is kept and only the sweep is added.
  const auto swept = [=](LayerStyle& s) -> LayerDropShadow& {
    LayerDropShadow& r = shadow(s);
    r.sweep = true;
    return r;
  };
  const auto inner = [](LayerStyle& s) -> LayerInnerShadow& {
    s.inner_shadows = {enabled(LayerInnerShadow{})};
    return s.inner_shadows[0];
  };
  const auto outer = [](LayerStyle& s) -> LayerOuterGlow& {
    // Two glows are made so that both the default technique and technique 1 are drawn. The
    // reference returned is to the first, so most setters leave the second at its defaults.
    s.outer_glows = {enabled(LayerOuterGlow{}), enabled(LayerOuterGlow{})};
    s.outer_glows[1].technique = 1;
    return s.outer_glows[0];
  };
  const auto inner_glow = [](LayerStyle& s) -> LayerInnerGlow& {
    s.inner_glows = {enabled(LayerInnerGlow{})};
    // Technique 1 with source 0 is the precise glow from the centre.
    s.inner_glows[0].technique = 1;
    s.inner_glows[0].source = 0;
    return s.inner_glows[0];
  };
  const auto gradient = [](LayerStyle& s) -> LayerGradientFill& {
    s.gradient_fills = {enabled(LayerGradientFill{})};
    // Two stops of each kind are needed because the setters below index stops 0 and 1 directly,
    // without checking the size.
    s.gradient_fills[0].gradient.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}};
    s.gradient_fills[0].gradient.alpha_stops = {{0.0f, 1.0f}, {1.0f, 0.5f}};
    return s.gradient_fills[0];
  };
  const auto pattern = [](LayerStyle& s) -> LayerPatternOverlay& {
    s.pattern_overlays = {enabled(LayerPatternOverlay{})};
    // Has to equal the id of the tile made by one_pattern(), or the overlay would name a pattern
    // that the store does not hold.
    s.pattern_overlays[0].pattern_id = "p";
    return s.pattern_overlays[0];
  };
  const auto satin = [](LayerStyle& s) -> LayerSatin& {
    s.satins = {enabled(LayerSatin{})};
    return s.satins[0];
  };
  // The setters capture the helper lambdas by copy. They are called after this function has
  // returned, when references to its locals would dangle.
  return {
      {"shadow opacity", [=](LayerStyle& s, float v) { shadow(s).opacity = v; }},
      {"shadow angle", [=](LayerStyle& s, float v) { shadow(s).angle = v; }},
      {"shadow distance", [=](LayerStyle& s, float v) { shadow(s).distance = v; }},
      {"shadow spread", [=](LayerStyle& s, float v) { shadow(s).spread = v; }},
      {"shadow size", [=](LayerStyle& s, float v) { shadow(s).size = v; }},
      {"swept distance", [=](LayerStyle& s, float v) { swept(s).distance = v; }},
      {"swept fade", [=](LayerStyle& s, float v) { swept(s).sweep_fade = v; }},
      {"inner shadow opacity", [=](LayerStyle& s, float v) { inner(s).opacity = v; }},
      {"inner shadow angle", [=](LayerStyle& s, float v) { inner(s).angle = v; }},
      {"inner shadow distance", [=](LayerStyle& s, float v) { inner(s).distance = v; }},
      {"inner shadow choke", [=](LayerStyle& s, float v) { inner(s).choke = v; }},
      {"inner shadow size", [=](LayerStyle& s, float v) { inner(s).size = v; }},
      {"outer glow opacity", [=](LayerStyle& s, float v) { outer(s).opacity = v; }},
      {"outer glow spread", [=](LayerStyle& s, float v) { outer(s).spread = v; }},
      {"outer glow size",
       [=](LayerStyle& s, float v) {
         // The second glow is reached through `s`, because calling outer(s) again would rebuild
         // both records and lose the size just written.
         outer(s).size = v;
         s.outer_glows[1].size = v;
       }},
      {"outer glow range", [=](LayerStyle& s, float v) { outer(s).range = v; }},
      {"inner glow opacity", [=](LayerStyle& s, float v) { inner_glow(s).opacity = v; }},
      {"inner glow choke", [=](LayerStyle& s, float v) { inner_glow(s).choke = v; }},
      {"inner glow size", [=](LayerStyle& s, float v) { inner_glow(s).size = v; }},
      {"inner glow range",
       [=](LayerStyle& s, float v) {
         inner_glow(s).range = v;
         inner_glow(s).technique = 0;
       }},
      {"colour overlay opacity",
       [=](LayerStyle& s, float v) {
         s.color_overlays = {enabled(LayerColorOverlay{})};
         s.color_overlays[0].opacity = v;
       }},
      {"gradient opacity", [=](LayerStyle& s, float v) { gradient(s).opacity = v; }},
      {"gradient angle", [=](LayerStyle& s, float v) { gradient(s).gradient.angle = v; }},
      {"gradient scale", [=](LayerStyle& s, float v) { gradient(s).gradient.scale = v; }},
      {"gradient offset x", [=](LayerStyle& s, float v) { gradient(s).gradient.offset_x = v; }},
      {"gradient offset y", [=](LayerStyle& s, float v) { gradient(s).gradient.offset_y = v; }},
      {"gradient stop midpoint",
       [=](LayerStyle& s, float v) { gradient(s).gradient.color_stops[1].midpoint = v; }},
      {"gradient alpha stop location",
       [=](LayerStyle& s, float v) { gradient(s).gradient.alpha_stops[0].location = v; }},
      {"gradient alpha stop midpoint",
       [=](LayerStyle& s, float v) { gradient(s).gradient.alpha_stops[1].midpoint = v; }},
      {"perceptual gradient stop",
       [=](LayerStyle& s, float v) {
         // The helper call comes first since it creates the record; the bad location is then
         // written into that same record through `s`.
         gradient(s).gradient.interpolation = 1;
         s.gradient_fills[0].gradient.color_stops[1].location = v;
       }},
      {"radial gradient scale",
       [=](LayerStyle& s, float v) {
         // Style 1 is the radial gradient, so the scale is also tried where t comes from a
         // distance rather than from a position along a line.
         gradient(s).gradient.style = 1;
         s.gradient_fills[0].gradient.scale = v;
       }},
      {"gradient stop",
       [=](LayerStyle& s, float v) { gradient(s).gradient.color_stops[1].location = v; }},
      {"gradient alpha stop",
       [=](LayerStyle& s, float v) { gradient(s).gradient.alpha_stops[1].opacity = v; }},
      {"pattern opacity", [=](LayerStyle& s, float v) { pattern(s).opacity = v; }},
      {"pattern scale", [=](LayerStyle& s, float v) { pattern(s).scale = v; }},
      {"pattern angle", [=](LayerStyle& s, float v) { pattern(s).angle = v; }},
      {"pattern phase x", [=](LayerStyle& s, float v) { pattern(s).phase_x = v; }},
      {"pattern phase y", [=](LayerStyle& s, float v) { pattern(s).phase_y = v; }},
      {"rotated pattern scale",
       [=](LayerStyle& s, float v) {
         // A 30 degree angle takes the tile off the pixel axes, so the scale is tried together
         // with a rotation.
         pattern(s).angle = 30.0f;
         s.pattern_overlays[0].scale = v;
       }},
      {"satin opacity", [=](LayerStyle& s, float v) { satin(s).opacity = v; }},
      {"satin angle", [=](LayerStyle& s, float v) { satin(s).angle = v; }},
      {"satin distance", [=](LayerStyle& s, float v) { satin(s).distance = v; }},
      {"satin size", [=](LayerStyle& s, float v) { satin(s).size = v; }},
  };
}

PatternStore one_pattern() {
  PatternStore patterns;
  PatternResource tile;
  tile.id = "p";
  tile.tile = PixelBuffer(3, 2, PixelFormat::rgba8());
  patterns.resources.push_back(tile);

  return patterns;
}

// No pixel values are compared. A case passes when the drawing returns and its largest single
// allocation stays under the limit; undefined behaviour that does not crash shows only in a build
// with a sanitizer.
TEST(EffectSettings, BadNumbersInAnyFieldRenderSafely) {
  const PatternStore patterns = one_pattern();
  for (const Field& field : effect_fields()) {
    for (const float value : kBadValues) {
      SCOPED_TRACE(field.name + " = " + std::to_string(value));
      LayerStyle style;
      field.set(style, value);
      // Reset after the style is built, so that only requests made while rendering are measured.
      test::reset_largest_allocation();
      render_style(style, patterns);
      EXPECT_LT(test::largest_allocation(), kLargeAllocation);
    }
  }
}

// The same settings on every styled layer of a document, flattened on three workers: a
// pixel layer with a raster mask, a clipping-run base with a clipped layer, and a
// pass-through and a normal group, whose silhouettes and effect reach come from the
// settings too.
TEST(EffectSettings, BadNumbersInAnyFieldFlattenSafely) {
  for (const Field& field : effect_fields()) {
    for (const float value : kBadValues) {
      SCOPED_TRACE(field.name + " = " + std::to_string(value));
      LayerStyle style;
      field.set(style, value);
      // Takes the layer by value and returns it, so each layer gets its own copy of the style.
      const auto styled = [&](Layer layer) {
        layer.layer_style() = style;
        return layer;
      };
      Layer masked = styled(test::solid_layer(1, {20, 10, 30, 24}, {200, 40, 40}, 180));
      // The layer spans columns 20 to 49 and the mask 30 to 49, so the first ten columns lie
      // outside the mask's rectangle.
      masked.set_mask(test::uniform_mask({30, 10, 20, 24}, 90, 255));
      // Crosses the full width at rows 40 to 49, while its base covers columns 50 to 79 and rows
      // 30 to 59. They overlap in a 30 x 10 block, and the rest of the strip falls outside the
      // base.
      Layer clipped = test::solid_layer(3, {0, 40, 96, 10}, {20, 200, 20});
      clipped.set_clipped(true);
      // Layers are listed from the bottom up. The clipped layer has to follow layer 2 directly,
      // since that is the base it is clipped to.
      Document document = test::document_of(
          96, 96,
          {test::solid_layer(9, {0, 0, 96, 96}, {240, 240, 240}), std::move(masked),
           styled(test::solid_layer(2, {50, 30, 30, 30}, {30, 30, 200})), std::move(clipped),
           styled(test::group_of(4, {test::solid_layer(5, {10, 60, 30, 30}, {90, 200, 90})},
                                 BlendMode::passThrough)),
           styled(test::group_of(6, {test::solid_layer(7, {60, 62, 30, 30}, {200, 200, 90}, 128)},
                                 BlendMode::multiply))});
      // The compositor is handed only the document, so the tile has to travel in its metadata for
      // the pattern cases to find it.
      document.metadata().patterns = one_pattern();
      // Comes after the document is complete, which keeps its own pixel buffers out of the
      // measurement.
      test::reset_largest_allocation();
      std::vector<std::uint8_t> coverage;
      const PixelBuffer out = flatten_rgb8_with_workers(document, &coverage, 3);
      EXPECT_LT(test::largest_allocation(), kLargeAllocation);
      EXPECT_EQ(out.width(), 96);
    }
  }
}

}  // namespace
}  // namespace kestro::render_detail
