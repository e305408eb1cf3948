// Reading the descriptor-based layer-effects blocks ('lfx2', 'lfxs', 'lmfx') into a
// LayerStyle.
#include "psd/layer_styles/layer_style_reader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/blend_mode_keys.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/style_gradient.h"

namespace kestro::psd {
namespace {

// Effect readers
// ==============
// Every key has a default; a key of another kind counts as missing.

BlendMode mode_of(const DescriptorObject& effect, std::string_view key,
                  const std::array<char, 4>& fallback) {
  const std::string code = descriptor_enum(effect, key, std::string(fallback.data(), 4));
  return blend_mode_from_descriptor_enum(code, fallback);
}

float number_of(const DescriptorObject& effect, std::string_view key, double fallback) {
  return static_cast<float>(descriptor_number(effect, key, fallback));
}

// Clamped to low..high; NaN gives low.
float bounded(const DescriptorObject& effect, std::string_view key, double fallback, float low,
              float high) {
  const float value = number_of(effect, key, fallback);
  return value > low ? std::min(value, high) : low;
}

// value / 100, at least 0.01 (NaN gives 0.01). Divided in double precision so that a
// fraction written as percent reads back as the same float.
float scale_of(const DescriptorObject& effect, std::string_view key) {
  const auto value = static_cast<float>(descriptor_number(effect, key, 100.0) / 100.0);
  return value >= 0.01f ? value : 0.01f;
}

// value / 100 clamped to low..high (NaN gives low), divided in double precision.
float fraction_of(const DescriptorObject& effect, std::string_view key, double fallback,
                  float low, float high) {
  const auto value = static_cast<float>(descriptor_number(effect, key, fallback) / 100.0);
  return value > low ? std::min(value, high) : low;
}

float opacity_of(const DescriptorObject& effect, std::string_view key, double fallback) {
  return percent_to_unit(descriptor_number(effect, key, fallback));
}

// The "Nm  " and "Idnt" texts of a pattern reference; each empty unless it is text.
void read_pattern_reference(const DescriptorObject& reference, std::string& name,
                            std::string& id) {
  const DescriptorValue* name_value = descriptor_value(reference, "Nm  ");
  name = name_value != nullptr && name_value->kind == kDescriptorText ? name_value->text : "";
  const DescriptorValue* id_value = descriptor_value(reference, "Idnt");
  id = id_value != nullptr && id_value->kind == kDescriptorText ? id_value->text : "";
}

void read_phase(const DescriptorObject& effect, float& x, float& y) {
  if (const DescriptorObject* phase = descriptor_object(effect, "phase")) {
    x = number_of(*phase, "Hrzn", 0.0);
    y = number_of(*phase, "Vrtc", 0.0);
  }
}

std::optional<LayerDropShadow> parse_drop_shadow(const DescriptorObject& effect,
                                                 const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.blend_mode = mode_of(effect, "Md  ", {'m', 'u', 'l', ' '});
  shadow.color = descriptor_rgb_color(effect, "Clr ", converter, RgbColor{0, 0, 0});
  shadow.opacity = opacity_of(effect, "Opct", 75.0);
  shadow.angle = number_of(effect, "lagl", 120.0);
  shadow.use_global_light = descriptor_bool(effect, "uglg", false);
  shadow.distance = bounded(effect, "Dstn", 5.0, 0.0f, kMaxEffectDistance);
  shadow.spread = bounded(effect, "Ckmt", 0.0, 0.0f, 100.0f);
  shadow.size = bounded(effect, "blur", 5.0, 0.0f, kMaxEffectSize);
  shadow.layer_conceals = descriptor_bool(effect, "layerConceals", true);
  return shadow;
}

std::optional<LayerInnerShadow> parse_inner_shadow(const DescriptorObject& effect,
                                                   const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerInnerShadow shadow;
  shadow.enabled = true;
  shadow.blend_mode = mode_of(effect, "Md  ", {'m', 'u', 'l', ' '});
  shadow.color = descriptor_rgb_color(effect, "Clr ", converter, RgbColor{0, 0, 0});
  shadow.opacity = opacity_of(effect, "Opct", 75.0);
  shadow.angle = number_of(effect, "lagl", 120.0);
  shadow.use_global_light = descriptor_bool(effect, "uglg", false);
  shadow.distance = bounded(effect, "Dstn", 5.0, 0.0f, kMaxEffectDistance);
  shadow.choke = bounded(effect, "Ckmt", 0.0, 0.0f, 100.0f);
  shadow.size = bounded(effect, "blur", 5.0, 0.0f, kMaxEffectSize);
  return shadow;
}

// The fields outer and inner glows share.
template <typename Glow>
void read_glow(const DescriptorObject& effect, const CmykColorConverter& converter, Glow& glow) {
  glow.enabled = true;
  glow.blend_mode = mode_of(effect, "Md  ", {'s', 'c', 'r', 'n'});
  glow.color = descriptor_rgb_color(effect, "Clr ", converter, RgbColor{255, 255, 190});
  glow.opacity = opacity_of(effect, "Opct", 75.0);
  glow.size = bounded(effect, "blur", 5.0, 0.0f, kMaxEffectSize);
  glow.technique = descriptor_enum(effect, "GlwT", "SfBL") == "PrBL" ? 1 : 0;
  glow.range = bounded(effect, "Inpr", 100.0, 1.0f, 100.0f);
}

std::optional<LayerOuterGlow> parse_outer_glow(const DescriptorObject& effect,
                                               const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerOuterGlow glow;
  read_glow(effect, converter, glow);
  glow.spread = bounded(effect, "Ckmt", 0.0, 0.0f, 100.0f);
  return glow;
}

std::optional<LayerInnerGlow> parse_inner_glow(const DescriptorObject& effect,
                                               const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerInnerGlow glow;
  read_glow(effect, converter, glow);
  glow.choke = bounded(effect, "Ckmt", 0.0, 0.0f, 100.0f);
  glow.source = descriptor_enum(effect, "glwS", "SrcE") == "SrcC" ? 0 : 1;
  return glow;
}

// Kept whether enabled or not.
std::optional<LayerSatin> parse_satin(const DescriptorObject& effect,
                                      const CmykColorConverter& converter) {
  LayerSatin satin;
  satin.enabled = descriptor_bool(effect, "enab", false);
  satin.blend_mode = mode_of(effect, "Md  ", {'m', 'u', 'l', ' '});
  satin.color = descriptor_rgb_color(effect, "Clr ", converter, RgbColor{0, 0, 0});
  satin.opacity = opacity_of(effect, "Opct", 50.0);
  satin.angle = number_of(effect, "lagl", 19.0);
  satin.distance = bounded(effect, "Dstn", 11.0, 0.0f, kMaxEffectDistance);
  satin.size = bounded(effect, "blur", 14.0, 0.0f, kMaxEffectSize);
  satin.invert = descriptor_bool(effect, "Invr", true);
  const bool anti_aliased = descriptor_bool(effect, "AntA", false);
  if (const DescriptorObject* mapping = descriptor_object(effect, "MpgS")) {
    const StyleContour contour = parse_shape_contour(*mapping);
    satin.contour_flag = anti_aliased || contour.points.empty() || !contour_is_linear(contour);
  } else {
    satin.contour_flag = anti_aliased;
  }
  return satin;
}

std::int32_t bevel_style_of(std::string_view code) {
  if (code == "OtrB") return 1;
  if (code == "Embs") return 2;
  if (code == "PlEb") return 3;
  if (code == "strokeEmboss") return 4;
  return 0;
}

std::optional<LayerBevelEmboss> parse_bevel_emboss(const DescriptorObject& effect,
                                                   const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerBevelEmboss bevel;
  bevel.enabled = true;
  bevel.highlight_mode = mode_of(effect, "hglM", {'s', 'c', 'r', 'n'});
  bevel.highlight_color = descriptor_rgb_color(effect, "hglC", converter, RgbColor{255, 255, 255});
  bevel.highlight_opacity = opacity_of(effect, "hglO", 75.0);
  bevel.shadow_mode = mode_of(effect, "sdwM", {'m', 'u', 'l', ' '});
  bevel.shadow_color = descriptor_rgb_color(effect, "sdwC", converter, RgbColor{0, 0, 0});
  bevel.shadow_opacity = opacity_of(effect, "sdwO", 75.0);
  bevel.angle = number_of(effect, "lagl", 120.0);
  bevel.use_global_light = descriptor_bool(effect, "uglg", false);
  bevel.altitude = number_of(effect, "Lald", 30.0);
  bevel.depth = scale_of(effect, "srgR");
  bevel.size = bounded(effect, "blur", 5.0, 1.0f, kMaxEffectSize);
  bevel.direction_up = descriptor_enum(effect, "bvlD", "In  ") != "Out ";
  bevel.style = bevel_style_of(descriptor_enum(effect, "bvlS", "InrB"));
  const std::string technique = descriptor_enum(effect, "bvlT", "SfBL");
  bevel.technique = technique == "PrBL" ? 1 : technique == "Slmt" ? 2 : 0;
  bevel.soften = bounded(effect, "Sftn", 0.0, 0.0f, kMaxEffectSize);
  if (const DescriptorObject* gloss = descriptor_object(effect, "TrnS")) {
    bevel.gloss_contour = parse_shape_contour(*gloss);
  }
  bevel.gloss_anti_alias = descriptor_bool(effect, "antialiasGloss", false);
  bevel.contour.enabled = descriptor_bool(effect, "useShape", false);
  if (const DescriptorObject* mapping = descriptor_object(effect, "MpgS")) {
    bevel.contour.contour = parse_shape_contour(*mapping);
  }
  bevel.contour.anti_alias = descriptor_bool(effect, "AntA", false);
  bevel.contour.range = fraction_of(effect, "Inpr", 50.0, 0.0f, 1.0f);
  LayerBevelTexture& texture = bevel.texture;
  texture.enabled = descriptor_bool(effect, "useTexture", false);
  texture.invert = descriptor_bool(effect, "InvT", false);
  texture.link_with_layer = descriptor_bool(effect, "Algn", true);
  texture.scale = scale_of(effect, "Scl ");
  texture.depth = fraction_of(effect, "textureDepth", 100.0, -10.0f, 10.0f);
  if (const DescriptorObject* pattern = descriptor_object(effect, "Ptrn")) {
    read_pattern_reference(*pattern, texture.pattern_name, texture.pattern_id);
  }
  read_phase(effect, texture.phase_x, texture.phase_y);
  return bevel;
}

std::optional<LayerGradientFill> parse_gradient_fill(const DescriptorObject& effect,
                                                     const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerGradientFill fill;
  fill.enabled = true;
  fill.blend_mode = mode_of(effect, "Md  ", {'n', 'o', 'r', 'm'});
  fill.opacity = opacity_of(effect, "Opct", 100.0);
  fill.gradient = parse_layer_style_gradient(effect, converter);
  return fill;
}

std::optional<LayerPatternOverlay> parse_pattern_overlay(const DescriptorObject& effect) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerPatternOverlay overlay;
  overlay.enabled = true;
  overlay.blend_mode = mode_of(effect, "Md  ", {'n', 'o', 'r', 'm'});
  overlay.opacity = opacity_of(effect, "Opct", 100.0);
  overlay.scale = scale_of(effect, "Scl ");
  if (const DescriptorObject* pattern = descriptor_object(effect, "Ptrn")) {
    read_pattern_reference(*pattern, overlay.pattern_name, overlay.pattern_id);
  }
  overlay.angle = number_of(effect, "Angl", 0.0);
  overlay.link_with_layer = descriptor_bool(effect, "Algn", true);
  read_phase(effect, overlay.phase_x, overlay.phase_y);
  return overlay;
}

std::optional<LayerColorOverlay> parse_color_overlay(const DescriptorObject& effect,
                                                     const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerColorOverlay overlay;
  overlay.enabled = true;
  overlay.blend_mode = mode_of(effect, "Md  ", {'n', 'o', 'r', 'm'});
  overlay.color = descriptor_rgb_color(effect, "Clr ", converter, RgbColor{255, 0, 0});
  overlay.opacity = opacity_of(effect, "Opct", 100.0);
  return overlay;
}

std::optional<LayerStroke> parse_stroke(const DescriptorObject& effect,
                                        const CmykColorConverter& converter) {
  if (!descriptor_bool(effect, "enab", false)) {
    return std::nullopt;
  }
  LayerStroke stroke;
  stroke.enabled = true;
  stroke.blend_mode = mode_of(effect, "Md  ", {'n', 'o', 'r', 'm'});
  stroke.opacity = opacity_of(effect, "Opct", 100.0);
  stroke.size = bounded(effect, "Sz  ", 3.0, 1.0f, kMaxEffectSize);
  const std::string position = descriptor_enum(effect, "Styl", "OutF");
  stroke.position = position == "InsF" ? 1 : position == "CtrF" ? 2 : 0;
  stroke.color = descriptor_rgb_color(effect, "Clr ", converter, RgbColor{0, 0, 0});
  const std::string paint = descriptor_enum(effect, "PntT", "SClr");
  stroke.gradient_fill = paint == "GrFl";
  stroke.pattern_fill = paint == "Ptrn";
  if (stroke.gradient_fill) {
    stroke.gradient = parse_layer_style_gradient(effect, converter);
  }
  if (stroke.pattern_fill) {
    LayerStrokePattern& pattern = stroke.pattern;
    if (const DescriptorObject* reference = descriptor_object(effect, "Ptrn")) {
      read_pattern_reference(*reference, pattern.pattern_name, pattern.pattern_id);
    }
    pattern.scale = scale_of(effect, "Scl ");
    pattern.angle = number_of(effect, "Angl", 0.0);
    pattern.link_with_layer = descriptor_bool(effect, "Lnkd", true);
    read_phase(effect, pattern.phase_x, pattern.phase_y);
  }
  stroke.overprint = descriptor_bool(effect, "overprint", false);
  return stroke;
}

// Assembling the style
// ====================

// Appends the record `read` makes of an object value; other kinds are ignored.
template <typename Record, typename Reader>
void read_single(const DescriptorObject& descriptor, std::string_view key,
                 std::vector<Record>& list, Reader read) {
  if (const DescriptorObject* effect = descriptor_object(descriptor, key)) {
    if (std::optional<Record> record = read(*effect)) {
      list.push_back(std::move(*record));
    }
  }
}

// Appends the records of the object items of a "VlLs" list, in list order.
template <typename Record, typename Reader>
void read_multi(const DescriptorObject& descriptor, std::string_view key,
                std::vector<Record>& list, Reader read) {
  for (const DescriptorObject* item : descriptor_list_objects(descriptor, key)) {
    if (std::optional<Record> record = read(*item)) {
      list.push_back(std::move(*record));
    }
  }
}

LayerStyle build_style(const DescriptorObject& d, const CmykColorConverter& c) {
  LayerStyle style;
  style.enabled = descriptor_bool(d, "masterFXSwitch", true);
  const auto drop = [&](const DescriptorObject& e) { return parse_drop_shadow(e, c); };
  const auto inner_shadow = [&](const DescriptorObject& e) { return parse_inner_shadow(e, c); };
  const auto outer_glow = [&](const DescriptorObject& e) { return parse_outer_glow(e, c); };
  const auto inner_glow = [&](const DescriptorObject& e) { return parse_inner_glow(e, c); };
  const auto satin = [&](const DescriptorObject& e) { return parse_satin(e, c); };
  const auto bevel = [&](const DescriptorObject& e) { return parse_bevel_emboss(e, c); };
  const auto gradient = [&](const DescriptorObject& e) { return parse_gradient_fill(e, c); };
  const auto pattern = [&](const DescriptorObject& e) { return parse_pattern_overlay(e); };
  const auto color = [&](const DescriptorObject& e) { return parse_color_overlay(e, c); };
  const auto stroke = [&](const DescriptorObject& e) { return parse_stroke(e, c); };

  read_single(d, "DrSh", style.drop_shadows, drop);
  read_single(d, "IrSh", style.inner_shadows, inner_shadow);
  read_single(d, "innerShadow", style.inner_shadows, inner_shadow);
  read_single(d, "OrGl", style.outer_glows, outer_glow);
  read_single(d, "outerGlow", style.outer_glows, outer_glow);
  read_single(d, "IrGl", style.inner_glows, inner_glow);
  read_single(d, "innerGlow", style.inner_glows, inner_glow);
  read_single(d, "ChFX", style.satins, satin);
  read_single(d, "chromeFX", style.satins, satin);
  read_single(d, "ebbl", style.bevels, bevel);
  read_single(d, "bevelEmboss", style.bevels, bevel);
  read_single(d, "GrFl", style.gradient_fills, gradient);
  read_single(d, "patternFill", style.pattern_overlays, pattern);
  read_single(d, "SoFi", style.color_overlays, color);
  read_single(d, "solidFill", style.color_overlays, color);
  read_single(d, "FrFX", style.strokes, stroke);

  read_multi(d, "dropShadowMulti", style.drop_shadows, drop);
  read_multi(d, "innerShadowMulti", style.inner_shadows, inner_shadow);
  read_multi(d, "outerGlowMulti", style.outer_glows, outer_glow);
  read_multi(d, "innerGlowMulti", style.inner_glows, inner_glow);
  read_multi(d, "chromeFXMulti", style.satins, satin);
  read_multi(d, "bevelEmbossMulti", style.bevels, bevel);
  read_multi(d, "gradientFillMulti", style.gradient_fills, gradient);
  read_multi(d, "patternFillMulti", style.pattern_overlays, pattern);
  read_multi(d, "solidFillMulti", style.color_overlays, color);
  read_multi(d, "frameFXMulti", style.strokes, stroke);
  return style;
}

}  // namespace

LayerStyle layer_style_from_lefx_descriptor(const DescriptorObject& descriptor,
                                            const CmykToRgbTransform* cmyk) {
  try {
    return build_style(descriptor, CmykColorConverter{cmyk, nullptr});
  } catch (const std::exception&) {
    return LayerStyle{};
  }
}

LayerStyle parse_lfx2_layer_style(std::span<const std::uint8_t> payload,
                                  const CmykColorConverter& converter) {
  try {
    BigEndianReader reader(payload);
    reader.read_u32();  // object-effects version, any value
    if (reader.read_u32() != 16) {
      return LayerStyle{};
    }
    const DescriptorObject descriptor = read_descriptor(reader);
    return layer_style_from_lefx_descriptor(descriptor, converter.cmyk);
  } catch (const std::exception&) {
    return LayerStyle{};
  }
}

}  // namespace kestro::psd
