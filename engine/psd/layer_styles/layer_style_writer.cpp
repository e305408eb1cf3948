// Writing a LayerStyle as the payload of an 'lfx2' layer-effects block.
#include "psd/layer_styles/layer_style_writer.h"

#include <array>
#include <string_view>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/codec/sections.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/layer_style_blend_names.h"

namespace kestro::psd {
namespace {

constexpr std::array<char, 4> kPercent{'#', 'P', 'r', 'c'};
constexpr std::array<char, 4> kAngle{'#', 'A', 'n', 'g'};
constexpr std::array<char, 4> kPixels{'#', 'P', 'x', 'l'};

// Shared item shapes
// ==================

void write_blend(BigEndianWriter& w, std::string_view key, BlendMode mode) {
  write_descriptor_enum_item(w, key, "BlnM", blend_mode_lfx2_string(mode));
}

void write_percent(BigEndianWriter& w, std::string_view key, float fraction) {
  write_descriptor_unit_float_item(w, key, kPercent, static_cast<double>(fraction) * 100.0);
}

void write_angle(BigEndianWriter& w, std::string_view key, float degrees) {
  write_descriptor_unit_float_item(w, key, kAngle, degrees);
}

void write_pixels(BigEndianWriter& w, std::string_view key, float pixels) {
  write_descriptor_unit_float_item(w, key, kPixels, pixels);
}

void write_point_doubles(BigEndianWriter& w, std::string_view key, float x, float y) {
  write_descriptor_item_header(w, key, {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(w, "", "Pnt ", 2);
  write_descriptor_double_item(w, "Hrzn", x);
  write_descriptor_double_item(w, "Vrtc", y);
}

void write_point_percent(BigEndianWriter& w, std::string_view key, float x, float y) {
  write_descriptor_item_header(w, key, {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(w, "", "Pnt ", 2);
  write_descriptor_unit_float_item(w, "Hrzn", kPercent, x);
  write_descriptor_unit_float_item(w, "Vrtc", kPercent, y);
}

void write_pattern_reference(BigEndianWriter& w, const std::string& name, const std::string& id) {
  write_descriptor_item_header(w, "Ptrn", {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(w, "", "Ptrn", 2);
  write_descriptor_text_item(w, "Nm  ", name);
  write_descriptor_text_item(w, "Idnt", id);
}

void write_present(BigEndianWriter& w, bool enabled) {
  write_descriptor_bool_item(w, "enab", enabled);
  write_descriptor_bool_item(w, "present", true);
  write_descriptor_bool_item(w, "showInDialog", true);
}

std::string_view gradient_type_code(std::int32_t style) {
  switch (style) {
    case 1: return "Rdl ";
    case 2: return "Angl";
    case 3: return "Rflc";
    case 4: return "Dmnd";
    case 5: return "shapeburst";
    default: return "Lnr ";
  }
}

std::string_view interpolation_code(std::int32_t interpolation) {
  return interpolation == 1 ? "perceptual" : interpolation == 2 ? "linear" : "Gcls";
}

// Effect descriptors
// ==================

template <typename Shadow>
void write_shadow_common(BigEndianWriter& w, const Shadow& shadow, float choke) {
  write_descriptor_bool_item(w, "enab", shadow.enabled);
  write_blend(w, "Md  ", shadow.blend_mode);
  write_rgb_color_units_item(w, "Clr ", shadow.color);
  write_percent(w, "Opct", shadow.opacity);
  write_descriptor_bool_item(w, "uglg", shadow.use_global_light);
  write_angle(w, "lagl", shadow.angle);
  write_pixels(w, "Dstn", shadow.distance);
  write_pixels(w, "Ckmt", choke);
  write_pixels(w, "blur", shadow.size);
  write_percent(w, "Nose", 0.0f);
  write_descriptor_bool_item(w, "AntA", false);
}

void write_drop_shadow_descriptor(BigEndianWriter& w, const LayerDropShadow& shadow) {
  write_descriptor_object_header(w, "", "DrSh", 12);
  write_shadow_common(w, shadow, shadow.spread);
  write_descriptor_bool_item(w, "layerConceals", shadow.layer_conceals);
}

void write_inner_shadow_descriptor(BigEndianWriter& w, const LayerInnerShadow& shadow) {
  write_descriptor_object_header(w, "", "IrSh", 11);
  write_shadow_common(w, shadow, shadow.choke);
}

template <typename Glow>
void write_glow_head(BigEndianWriter& w, const Glow& glow, float spread) {
  write_descriptor_bool_item(w, "enab", glow.enabled);
  write_blend(w, "Md  ", glow.blend_mode);
  write_rgb_color_units_item(w, "Clr ", glow.color);
  write_percent(w, "Opct", glow.opacity);
  write_descriptor_enum_item(w, "GlwT", "BETE", glow.technique == 1 ? "PrBL" : "SfBL");
  write_pixels(w, "Ckmt", spread);
  write_pixels(w, "blur", glow.size);
  write_percent(w, "Nose", 0.0f);
}

template <typename Glow>
void write_glow_tail(BigEndianWriter& w, const Glow& glow) {
  write_percent(w, "ShdN", 0.0f);
  write_descriptor_bool_item(w, "AntA", false);
  write_descriptor_unit_float_item(w, "Inpr", kPercent, glow.range);
}

void write_outer_glow_descriptor(BigEndianWriter& w, const LayerOuterGlow& glow) {
  write_descriptor_object_header(w, "", "OrGl", 11);
  write_glow_head(w, glow, glow.spread);
  write_glow_tail(w, glow);
}

void write_inner_glow_descriptor(BigEndianWriter& w, const LayerInnerGlow& glow) {
  write_descriptor_object_header(w, "", "IrGl", 12);
  write_glow_head(w, glow, glow.choke);
  write_descriptor_enum_item(w, "glwS", "IGSr", glow.source != 0 ? "SrcE" : "SrcC");
  write_glow_tail(w, glow);
}

void write_satin_descriptor(BigEndianWriter& w, const LayerSatin& satin) {
  write_descriptor_object_header(w, "", "ChFX", 12);
  write_present(w, satin.enabled);
  write_blend(w, "Md  ", satin.blend_mode);
  write_rgb_color_doubles_item(w, "Clr ", satin.color);
  write_descriptor_bool_item(w, "AntA", false);
  write_descriptor_bool_item(w, "Invr", satin.invert);
  write_percent(w, "Opct", satin.opacity);
  write_angle(w, "lagl", satin.angle);
  write_pixels(w, "Dstn", satin.distance);
  write_pixels(w, "blur", satin.size);
  // The satin's own contour is not kept, so the linear one is written.
  write_descriptor_item_header(w, "MpgS", {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(w, "", "ShpC", 2);
  write_descriptor_text_item(w, "Nm  ", "$$$/Contours/Defaults/Linear=Linear");
  write_descriptor_item_header(w, "Crv ", {'V', 'l', 'L', 's'});
  w.write_u32(2);
  for (const double level : {0.0, 255.0}) {
    write_signature(w, {'O', 'b', 'j', 'c'});
    write_descriptor_object_header(w, "", "CrPt", 2);
    write_descriptor_double_item(w, "Hrzn", level);
    write_descriptor_double_item(w, "Vrtc", level);
  }
}

std::string_view bevel_technique_code(std::int32_t technique) {
  return technique == 1 ? "PrBL" : technique == 2 ? "Slmt" : "SfBL";
}

std::string_view bevel_style_code(std::int32_t style) {
  switch (style) {
    case 1: return "OtrB";
    case 2: return "Embs";
    case 3: return "PlEb";
    case 4: return "strokeEmboss";
    default: return "InrB";
  }
}

void write_bevel_emboss_descriptor(BigEndianWriter& w, const LayerBevelEmboss& bevel) {
  const unsigned count = 22 + (bevel.contour.enabled ? 3 : 0) + (bevel.texture.enabled ? 6 : 0);
  write_descriptor_object_header(w, "", "ebbl", count);
  write_present(w, bevel.enabled);
  write_blend(w, "hglM", bevel.highlight_mode);
  write_rgb_color_units_item(w, "hglC", bevel.highlight_color);
  write_percent(w, "hglO", bevel.highlight_opacity);
  write_blend(w, "sdwM", bevel.shadow_mode);
  write_rgb_color_units_item(w, "sdwC", bevel.shadow_color);
  write_percent(w, "sdwO", bevel.shadow_opacity);
  write_descriptor_enum_item(w, "bvlT", "bvlT", bevel_technique_code(bevel.technique));
  write_descriptor_enum_item(w, "bvlS", "BESl", bevel_style_code(bevel.style));
  write_descriptor_bool_item(w, "uglg", bevel.use_global_light);
  write_angle(w, "lagl", bevel.angle);
  write_angle(w, "Lald", bevel.altitude);
  write_percent(w, "srgR", bevel.depth);
  write_pixels(w, "blur", bevel.size);
  write_descriptor_enum_item(w, "bvlD", "BESs", bevel.direction_up ? "In  " : "Out ");
  write_shape_contour_descriptor_item(w, "TrnS", bevel.gloss_contour);
  write_descriptor_bool_item(w, "antialiasGloss", bevel.gloss_anti_alias);
  write_pixels(w, "Sftn", bevel.soften);
  write_descriptor_bool_item(w, "useShape", bevel.contour.enabled);
  if (bevel.contour.enabled) {
    write_shape_contour_descriptor_item(w, "MpgS", bevel.contour.contour);
    write_descriptor_bool_item(w, "AntA", bevel.contour.anti_alias);
    write_percent(w, "Inpr", bevel.contour.range);
  }
  const LayerBevelTexture& texture = bevel.texture;
  write_descriptor_bool_item(w, "useTexture", texture.enabled);
  if (texture.enabled) {
    write_descriptor_bool_item(w, "InvT", texture.invert);
    write_descriptor_bool_item(w, "Algn", texture.link_with_layer);
    write_percent(w, "Scl ", texture.scale);
    write_percent(w, "textureDepth", texture.depth);
    write_pattern_reference(w, texture.pattern_name, texture.pattern_id);
    write_point_doubles(w, "phase", texture.phase_x, texture.phase_y);
  }
}

void write_color_overlay_descriptor(BigEndianWriter& w, const LayerColorOverlay& overlay) {
  write_descriptor_object_header(w, "", "SoFi", 4);
  write_descriptor_bool_item(w, "enab", overlay.enabled);
  write_blend(w, "Md  ", overlay.blend_mode);
  write_rgb_color_units_item(w, "Clr ", overlay.color);
  write_percent(w, "Opct", overlay.opacity);
}

void write_gradient_fill_descriptor(BigEndianWriter& w, const LayerGradientFill& fill) {
  const LayerStyleGradient& gradient = fill.gradient;
  write_descriptor_object_header(w, "", "GrFl", 14);
  write_present(w, fill.enabled);
  write_blend(w, "Md  ", fill.blend_mode);
  write_percent(w, "Opct", fill.opacity);
  write_descriptor_item_header(w, "Grad", {'O', 'b', 'j', 'c'});
  write_layer_style_gradient_descriptor(w, gradient);
  write_angle(w, "Angl", gradient.angle);
  write_descriptor_enum_item(w, "Type", "GrdT", gradient_type_code(gradient.style));
  write_descriptor_bool_item(w, "Rvrs", gradient.reverse);
  write_descriptor_bool_item(w, "Dthr", gradient.dither);
  write_descriptor_enum_item(w, "gs99", "gradientInterpolationMethodType",
                             interpolation_code(gradient.interpolation));
  write_descriptor_bool_item(w, "Algn", gradient.align);
  write_percent(w, "Scl ", gradient.scale);
  write_point_percent(w, "Ofst", gradient.offset_x, gradient.offset_y);
}

void write_pattern_descriptor(BigEndianWriter& w, const LayerPatternOverlay& overlay) {
  write_descriptor_object_header(w, "", "patternFill", 10);
  write_present(w, overlay.enabled);
  write_blend(w, "Md  ", overlay.blend_mode);
  write_percent(w, "Opct", overlay.opacity);
  write_pattern_reference(w, overlay.pattern_name, overlay.pattern_id);
  write_angle(w, "Angl", overlay.angle);
  write_percent(w, "Scl ", overlay.scale);
  write_descriptor_bool_item(w, "Algn", overlay.link_with_layer);
  write_point_doubles(w, "phase", overlay.phase_x, overlay.phase_y);
}

std::string_view stroke_position_code(std::int32_t position) {
  return position == 1 ? "InsF" : position == 2 ? "CtrF" : "OutF";
}

void write_stroke_descriptor(BigEndianWriter& w, const LayerStroke& stroke) {
  const bool pattern = stroke.pattern_fill && !stroke.gradient_fill;
  const bool angled = pattern && stroke.pattern.angle != 0.0f;
  const std::uint32_t items = stroke.gradient_fill ? 19 : pattern ? (angled ? 15 : 14) : 10;
  write_descriptor_object_header(w, "", "FrFX", items);
  write_present(w, stroke.enabled);
  write_descriptor_enum_item(w, "Styl", "FStl", stroke_position_code(stroke.position));
  write_descriptor_enum_item(w, "PntT", "FrFl",
                             stroke.gradient_fill ? "GrFl" : pattern ? "Ptrn" : "SClr");
  write_blend(w, "Md  ", stroke.blend_mode);
  write_percent(w, "Opct", stroke.opacity);
  write_pixels(w, "Sz  ", stroke.size);
  if (pattern) {
    const LayerStrokePattern& p = stroke.pattern;
    write_rgb_color_doubles_item(w, "Clr ", stroke.color);
    write_pattern_reference(w, p.pattern_name, p.pattern_id);
    write_percent(w, "Scl ", p.scale);
    if (angled) write_angle(w, "Angl", p.angle);
    write_descriptor_bool_item(w, "Lnkd", p.link_with_layer);
    write_point_doubles(w, "phase", p.phase_x, p.phase_y);
  } else if (!stroke.gradient_fill) {
    write_rgb_color_doubles_item(w, "Clr ", stroke.color);
  } else {
    const LayerStyleGradient& gradient = stroke.gradient;
    write_rgb_color_doubles_item(w, "Clr ", RgbColor{0, 0, 0});
    write_descriptor_item_header(w, "Grad", {'O', 'b', 'j', 'c'});
    write_stroke_gradient_descriptor(w, gradient);
    write_descriptor_enum_item(w, "gradientsInterpolationMethod",
                               "gradientInterpolationMethodType",
                               interpolation_code(gradient.interpolation));
    write_angle(w, "Angl", gradient.angle);
    write_descriptor_enum_item(w, "Type", "GrdT", gradient_type_code(gradient.style));
    write_descriptor_bool_item(w, "Rvrs", gradient.reverse);
    write_descriptor_bool_item(w, "Dthr", gradient.dither);
    write_percent(w, "Scl ", gradient.scale);
    write_descriptor_bool_item(w, "Algn", gradient.align);
    write_point_percent(w, "Ofst", gradient.offset_x, gradient.offset_y);
  }
  write_descriptor_bool_item(w, "overprint", stroke.overprint);
}

// One record as an object item, several as a "VlLs" list of objects.
template <typename Record, typename WriteRecord>
void write_effect_list(BigEndianWriter& w, const std::vector<Record>& records,
                       std::string_view single_key, std::string_view list_key,
                       WriteRecord write_record) {
  if (records.empty()) {
    return;
  }
  if (records.size() == 1) {
    write_descriptor_item_header(w, single_key, {'O', 'b', 'j', 'c'});
    write_record(w, records.front());
    return;
  }
  write_descriptor_item_header(w, list_key, {'V', 'l', 'L', 's'});
  w.write_u32(checked_u32(records.size(), "layer effect list"));
  for (const Record& record : records) {
    write_signature(w, {'O', 'b', 'j', 'c'});
    write_record(w, record);
  }
}

}  // namespace

std::vector<std::uint8_t> photoshop_lfx2_layer_style_payload(const LayerStyle& style) {
  BigEndianWriter w;
  w.write_u32(0);
  w.write_u32(16);
  const unsigned lists =
      !style.drop_shadows.empty() + !style.inner_shadows.empty() + !style.outer_glows.empty() +
      !style.inner_glows.empty() + !style.satins.empty() + !style.bevels.empty() +
      !style.color_overlays.empty() + !style.gradient_fills.empty() +
      !style.pattern_overlays.empty() + !style.strokes.empty();
  write_descriptor_object_header(w, "", "null", 2 + lists);
  write_descriptor_unit_float_item(w, "Scl ", kPercent, 100.0);
  write_descriptor_bool_item(w, "masterFXSwitch", style.enabled);
  write_effect_list(w, style.drop_shadows, "DrSh", "dropShadowMulti", write_drop_shadow_descriptor);
  write_effect_list(w, style.inner_shadows, "IrSh", "innerShadowMulti",
                    write_inner_shadow_descriptor);
  write_effect_list(w, style.outer_glows, "OrGl", "outerGlowMulti", write_outer_glow_descriptor);
  write_effect_list(w, style.inner_glows, "IrGl", "innerGlowMulti", write_inner_glow_descriptor);
  write_effect_list(w, style.satins, "ChFX", "chromeFXMulti", write_satin_descriptor);
  write_effect_list(w, style.bevels, "ebbl", "bevelEmbossMulti", write_bevel_emboss_descriptor);
  write_effect_list(w, style.color_overlays, "SoFi", "solidFillMulti",
                    write_color_overlay_descriptor);
  write_effect_list(w, style.gradient_fills, "GrFl", "gradientFillMulti",
                    write_gradient_fill_descriptor);
  write_effect_list(w, style.pattern_overlays, "patternFill", "patternFillMulti",
                    write_pattern_descriptor);
  write_effect_list(w, style.strokes, "FrFX", "frameFXMulti", write_stroke_descriptor);
  return std::move(w.bytes());
}

}  // namespace kestro::psd
