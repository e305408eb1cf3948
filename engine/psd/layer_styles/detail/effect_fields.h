// The effects of a layer-effects descriptor, each described once: the keys it is stored
// under, the list of the style it fills, and its items in written order, each with its key,
// its form, the default it is read with and the bounds it is held to. The reader
// (layer_style_reader.cpp) and the writer (layer_style_writer.cpp) walk these descriptions
// with a field visitor of their own.
//
// A field visitor `f` offers, for the item under `key`:
//   boolean(key, value, fallback)              "bool"
//   blend(key, mode, fallback key)             "enum" of type "BlnM"
//   color(key, color, fallback, form)          an "RGBC" object (ColorItem below)
//   opacity(key, fraction, fallback percent)   "#Prc" percent; read through percent_to_unit
//   percent(key, fraction, fallback percent, low, high)
//                                              "#Prc" percent; read as value / 100, held
//   percent_number(key, percent, fallback, low, high)
//                                              "#Prc" kept in percent; read held
//   pixels(key, value, fallback, low, high)    "#Pxl"; read held
//   angle(key, degrees, fallback)              "#Ang"; read as it is
//   choice(key, type id, value, codes)         "enum" through the codes (EnumCode)
//   contour(key, contour)                      a "ShpC" object; read only when present
//   pattern(name, id)                          the "Ptrn" reference; read only when present
//   point(key, x, y)                           a "Pnt " object of doubles; read only when present
//   constant(key, flag), constant_percent(key, percent)
//                                              written as given, never read
//   when(condition, fields)                    items written only while the condition holds;
//                                              always read
// and three that one effect each has: satin_contour, stroke_paint and gradient. "Held" is
// held to low..high, NaN giving low. Numbers are stored as floats.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "model/layer_style.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/layer_style_reader.h"

namespace kestro::psd {

inline constexpr std::array<char, 4> kMultiplyKey{'m', 'u', 'l', ' '};
inline constexpr std::array<char, 4> kScreenKey{'s', 'c', 'r', 'n'};
inline constexpr std::array<char, 4> kNormalKey{'n', 'o', 'r', 'm'};
inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// How a colour object is written; every form reads alike. A gradient stroke's colour is not
// drawn, and black is written in its place.
enum class ColorItem { units, doubles, black_doubles };
// Which of the two item sets a gradient is written with.
enum class GradientItems { overlay, stroke };

inline constexpr EnumCode<std::int32_t> kGlowTechniques[] = {{"SfBL", 0}, {"PrBL", 1}};
inline constexpr EnumCode<std::int32_t> kGlowSources[] = {{"SrcE", 1}, {"SrcC", 0}};
inline constexpr EnumCode<std::int32_t> kBevelTechniques[] = {
    {"SfBL", 0}, {"PrBL", 1}, {"Slmt", 2}};
inline constexpr EnumCode<std::int32_t> kBevelStyles[] = {
    {"InrB", 0}, {"OtrB", 1}, {"Embs", 2}, {"PlEb", 3}, {"strokeEmboss", 4}};
inline constexpr EnumCode<bool> kBevelDirections[] = {{"In  ", true}, {"Out ", false}};
inline constexpr EnumCode<std::int32_t> kStrokePositions[] = {
    {"OutF", 0}, {"InsF", 1}, {"CtrF", 2}};

// "enab" and the two flags that effects of the newer dialog carry.
template <typename Fields, typename Flag>
void shown_fields(Fields& f, Flag& enabled) {
  f.boolean("enab", enabled, false);
  f.constant("present", true);
  f.constant("showInDialog", true);
}

// "enab", blend mode, colour and opacity, with their defaults: how shadows, glows and the
// colour overlay begin.
template <typename Fields, typename Effect>
void tinted_fields(Fields& f, Effect& effect, const std::array<char, 4>& mode, RgbColor color,
                   double opacity) {
  f.boolean("enab", effect.enabled, false);
  f.blend("Md  ", effect.blend_mode, mode);
  f.color("Clr ", effect.color, color, ColorItem::units);
  f.opacity("Opct", effect.opacity, opacity);
}

// Drop and inner shadows; `spread` is the drop shadow's spread or the inner shadow's choke.
template <typename Fields, typename Shadow, typename Spread>
void shadow_fields(Fields& f, Shadow& shadow, Spread& spread) {
  tinted_fields(f, shadow, kMultiplyKey, RgbColor{0, 0, 0}, 75.0);
  f.boolean("uglg", shadow.use_global_light, false);
  f.angle("lagl", shadow.angle, 120.0);
  f.pixels("Dstn", shadow.distance, 5.0, 0.0f, kMaxEffectDistance);
  f.pixels("Ckmt", spread, 0.0, 0.0f, 100.0f);
  f.pixels("blur", shadow.size, 5.0, 0.0f, kMaxEffectSize);
  f.constant_percent("Nose", 0.0);
  f.constant("AntA", false);
}

// Outer and inner glows; `spread` is the outer glow's spread or the inner glow's choke, and
// `middle` writes what the inner glow adds before the shared tail.
template <typename Fields, typename Glow, typename Spread, typename Middle>
void glow_fields(Fields& f, Glow& glow, Spread& spread, Middle middle) {
  tinted_fields(f, glow, kScreenKey, RgbColor{255, 255, 190}, 75.0);
  f.choice("GlwT", "BETE", glow.technique, kGlowTechniques);
  f.pixels("Ckmt", spread, 0.0, 0.0f, 100.0f);
  f.pixels("blur", glow.size, 5.0, 0.0f, kMaxEffectSize);
  f.constant_percent("Nose", 0.0);
  middle();
  f.constant_percent("ShdN", 0.0);
  f.constant("AntA", false);
  f.percent_number("Inpr", glow.range, 100.0, 1.0f, 100.0f);
}

template <typename Fields, typename Satin>
void satin_fields(Fields& f, Satin& satin) {
  shown_fields(f, satin.enabled);
  f.blend("Md  ", satin.blend_mode, kMultiplyKey);
  f.color("Clr ", satin.color, RgbColor{0, 0, 0}, ColorItem::doubles);
  f.constant("AntA", false);
  f.boolean("Invr", satin.invert, true);
  f.opacity("Opct", satin.opacity, 50.0);
  f.angle("lagl", satin.angle, 19.0);
  f.pixels("Dstn", satin.distance, 11.0, 0.0f, kMaxEffectDistance);
  f.pixels("blur", satin.size, 14.0, 0.0f, kMaxEffectSize);
  f.satin_contour(satin.contour_flag);
}

template <typename Fields, typename Bevel>
void bevel_fields(Fields& f, Bevel& bevel) {
  shown_fields(f, bevel.enabled);
  f.blend("hglM", bevel.highlight_mode, kScreenKey);
  f.color("hglC", bevel.highlight_color, RgbColor{255, 255, 255}, ColorItem::units);
  f.opacity("hglO", bevel.highlight_opacity, 75.0);
  f.blend("sdwM", bevel.shadow_mode, kMultiplyKey);
  f.color("sdwC", bevel.shadow_color, RgbColor{0, 0, 0}, ColorItem::units);
  f.opacity("sdwO", bevel.shadow_opacity, 75.0);
  f.choice("bvlT", "bvlT", bevel.technique, kBevelTechniques);
  f.choice("bvlS", "BESl", bevel.style, kBevelStyles);
  f.boolean("uglg", bevel.use_global_light, false);
  f.angle("lagl", bevel.angle, 120.0);
  f.angle("Lald", bevel.altitude, 30.0);
  f.percent("srgR", bevel.depth, 100.0, 0.01f, kUnbounded);
  f.pixels("blur", bevel.size, 5.0, 1.0f, kMaxEffectSize);
  f.choice("bvlD", "BESs", bevel.direction_up, kBevelDirections);
  f.contour("TrnS", bevel.gloss_contour);
  f.boolean("antialiasGloss", bevel.gloss_anti_alias, false);
  f.pixels("Sftn", bevel.soften, 0.0, 0.0f, kMaxEffectSize);
  auto& contour = bevel.contour;
  f.boolean("useShape", contour.enabled, false);
  f.when(contour.enabled, [&] {
    f.contour("MpgS", contour.contour);
    f.boolean("AntA", contour.anti_alias, false);
    f.percent("Inpr", contour.range, 50.0, 0.0f, 1.0f);
  });
  auto& texture = bevel.texture;
  f.boolean("useTexture", texture.enabled, false);
  f.when(texture.enabled, [&] {
    f.boolean("InvT", texture.invert, false);
    f.boolean("Algn", texture.link_with_layer, true);
    f.percent("Scl ", texture.scale, 100.0, 0.01f, kUnbounded);
    f.percent("textureDepth", texture.depth, 100.0, -10.0f, 10.0f);
    f.pattern(texture.pattern_name, texture.pattern_id);
    f.point("phase", texture.phase_x, texture.phase_y);
  });
}

template <typename Fields, typename Overlay>
void pattern_overlay_fields(Fields& f, Overlay& overlay) {
  shown_fields(f, overlay.enabled);
  f.blend("Md  ", overlay.blend_mode, kNormalKey);
  f.opacity("Opct", overlay.opacity, 100.0);
  f.pattern(overlay.pattern_name, overlay.pattern_id);
  f.angle("Angl", overlay.angle, 0.0);
  f.percent("Scl ", overlay.scale, 100.0, 0.01f, kUnbounded);
  f.boolean("Algn", overlay.link_with_layer, true);
  f.point("phase", overlay.phase_x, overlay.phase_y);
}

// A colour, gradient or pattern stroke. The paint type decides which items follow the
// colour; a pattern's angle is written only when it is turned.
template <typename Fields, typename Stroke>
void stroke_fields(Fields& f, Stroke& stroke) {
  shown_fields(f, stroke.enabled);
  f.choice("Styl", "FStl", stroke.position, kStrokePositions);
  f.stroke_paint(stroke.gradient_fill, stroke.pattern_fill);
  f.blend("Md  ", stroke.blend_mode, kNormalKey);
  f.opacity("Opct", stroke.opacity, 100.0);
  f.pixels("Sz  ", stroke.size, 3.0, 1.0f, kMaxEffectSize);
  f.color("Clr ", stroke.color, RgbColor{0, 0, 0},
          stroke.gradient_fill ? ColorItem::black_doubles : ColorItem::doubles);
  if (stroke.gradient_fill) {
    f.gradient(stroke.gradient, GradientItems::stroke);
  } else if (stroke.pattern_fill) {
    auto& pattern = stroke.pattern;
    f.pattern(pattern.pattern_name, pattern.pattern_id);
    f.percent("Scl ", pattern.scale, 100.0, 0.01f, kUnbounded);
    f.when(pattern.angle != 0.0f, [&] { f.angle("Angl", pattern.angle, 0.0); });
    f.boolean("Lnkd", pattern.link_with_layer, true);
    f.point("phase", pattern.phase_x, pattern.phase_y);
  }
  f.boolean("overprint", stroke.overprint, false);
}

// One kind of effect: `records` is its list in the style; a single record is stored as the
// object under `key` (also every record's class id), two or more as the "VlLs" under
// `list_key`; readers also take an object under `other_key` when it is not empty. Readers
// drop records whose "enab" is false unless `keeps_disabled`. `fields(f, record)` describes
// the record's items.
template <typename Effect, typename Fields>
struct EffectKind {
  using Record = Effect;
  std::vector<Effect> LayerStyle::*records;
  std::string_view key;
  std::string_view other_key;
  std::string_view list_key;
  bool keeps_disabled;
  Fields fields;
};
template <typename Effect, typename Fields>
EffectKind(std::vector<Effect> LayerStyle::*, std::string_view, std::string_view, std::string_view,
           bool, Fields) -> EffectKind<Effect, Fields>;

// Calls `visit` with each kind of effect, in the order a style descriptor lists them.
template <typename Visit>
void for_each_effect_kind(Visit&& visit) {
  visit(EffectKind{&LayerStyle::drop_shadows, "DrSh", "", "dropShadowMulti", false,
                   [](auto& f, auto& shadow) {
                     shadow_fields(f, shadow, shadow.spread);
                     f.boolean("layerConceals", shadow.layer_conceals, true);
                   }});
  visit(EffectKind{&LayerStyle::inner_shadows, "IrSh", "innerShadow", "innerShadowMulti", false,
                   [](auto& f, auto& shadow) { shadow_fields(f, shadow, shadow.choke); }});
  visit(EffectKind{&LayerStyle::outer_glows, "OrGl", "outerGlow", "outerGlowMulti", false,
                   [](auto& f, auto& glow) { glow_fields(f, glow, glow.spread, [] {}); }});
  visit(EffectKind{&LayerStyle::inner_glows, "IrGl", "innerGlow", "innerGlowMulti", false,
                   [](auto& f, auto& glow) {
                     glow_fields(f, glow, glow.choke,
                                 [&] { f.choice("glwS", "IGSr", glow.source, kGlowSources); });
                   }});
  visit(EffectKind{&LayerStyle::satins, "ChFX", "chromeFX", "chromeFXMulti", true,
                   [](auto& f, auto& satin) { satin_fields(f, satin); }});
  visit(EffectKind{&LayerStyle::bevels, "ebbl", "bevelEmboss", "bevelEmbossMulti", false,
                   [](auto& f, auto& bevel) { bevel_fields(f, bevel); }});
  visit(EffectKind{&LayerStyle::color_overlays, "SoFi", "solidFill", "solidFillMulti", false,
                   [](auto& f, auto& overlay) {
                     tinted_fields(f, overlay, kNormalKey, RgbColor{255, 0, 0}, 100.0);
                   }});
  visit(EffectKind{&LayerStyle::gradient_fills, "GrFl", "", "gradientFillMulti", false,
                   [](auto& f, auto& fill) {
                     shown_fields(f, fill.enabled);
                     f.blend("Md  ", fill.blend_mode, kNormalKey);
                     f.opacity("Opct", fill.opacity, 100.0);
                     f.gradient(fill.gradient, GradientItems::overlay);
                   }});
  visit(EffectKind{&LayerStyle::pattern_overlays, "patternFill", "", "patternFillMulti", false,
                   [](auto& f, auto& overlay) { pattern_overlay_fields(f, overlay); }});
  visit(EffectKind{&LayerStyle::strokes, "FrFX", "", "frameFXMulti", false,
                   [](auto& f, auto& stroke) { stroke_fields(f, stroke); }});
}

}  // namespace kestro::psd
