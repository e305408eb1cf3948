// Reading the engine's own layer-style block 'klFX'.
#include "psd/layer_styles/kestro_layer_style.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <stdexcept>
#include <string>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/blend_mode_keys.h"
#include "psd/layer_styles/layer_style_reader.h"

namespace kestro::psd {
namespace {

constexpr std::uint16_t kMaxEntries = 512;

std::uint16_t read_count(BigEndianReader& reader, const char* what) {
  const std::uint16_t count = reader.read_u16();
  if (count > kMaxEntries) {
    throw std::runtime_error(std::string("Kestro layer style has too many entries: ") + what);
  }
  return count;
}

float read_f32(BigEndianReader& reader) { return std::bit_cast<float>(reader.read_u32()); }

// A stored size or distance, clamped to 0..high (NaN gives 0).
float read_extent(BigEndianReader& reader, float high) {
  const float value = read_f32(reader);
  return value > 0.0f ? std::min(value, high) : 0.0f;
}

bool read_flag(BigEndianReader& reader) { return reader.read_u8() != 0; }

BlendMode read_mode(BigEndianReader& reader) { return blend_mode_from_key(read_signature(reader)); }

RgbColor read_rgb(BigEndianReader& reader) {
  RgbColor color;
  color.r = reader.read_u8();
  color.g = reader.read_u8();
  color.b = reader.read_u8();
  return color;
}

// u8 style | f32 angle | f32 scale | u8 reverse | u16 m | m x (f32 location, rgb) |
// u16 k | k x (f32 location, f32 opacity)
LayerStyleGradient read_layer_style_gradient(BigEndianReader& reader) {
  LayerStyleGradient gradient;
  const std::uint8_t style = reader.read_u8();
  gradient.style = style >= 1 && style <= 4 ? style : 0;
  gradient.angle = read_f32(reader);
  gradient.scale = read_f32(reader);
  gradient.reverse = read_flag(reader);
  const std::uint16_t colors = read_count(reader, "layer style gradient color stops");
  reader.require(std::size_t{colors} * 7);
  for (std::uint16_t i = 0; i < colors; ++i) {
    GradientColorStop stop;
    stop.location = read_f32(reader);
    stop.color = read_rgb(reader);
    gradient.color_stops.push_back(stop);
  }
  const std::uint16_t alphas = read_count(reader, "layer style gradient alpha stops");
  reader.require(std::size_t{alphas} * 8);
  for (std::uint16_t i = 0; i < alphas; ++i) {
    GradientAlphaStop stop;
    stop.location = read_f32(reader);
    stop.opacity = read_f32(reader);
    gradient.alpha_stops.push_back(stop);
  }
  return gradient;
}

LayerDropShadow read_drop_shadow(BigEndianReader& reader) {
  LayerDropShadow shadow;
  shadow.enabled = read_flag(reader);
  shadow.blend_mode = read_mode(reader);
  shadow.color = read_rgb(reader);
  shadow.opacity = read_f32(reader);
  shadow.angle = read_f32(reader);
  shadow.distance = read_extent(reader, kMaxEffectDistance);
  shadow.spread = read_f32(reader);
  shadow.size = read_extent(reader, kMaxEffectSize);
  return shadow;
}

LayerOuterGlow read_outer_glow(BigEndianReader& reader) {
  LayerOuterGlow glow;
  glow.enabled = read_flag(reader);
  glow.blend_mode = read_mode(reader);
  glow.color = read_rgb(reader);
  glow.opacity = read_f32(reader);
  glow.spread = read_f32(reader);
  glow.size = read_extent(reader, kMaxEffectSize);
  glow.technique = 0;
  glow.range = 50.0f;
  return glow;
}

LayerGradientFill read_gradient_fill(BigEndianReader& reader) {
  LayerGradientFill fill;
  fill.enabled = read_flag(reader);
  fill.blend_mode = read_mode(reader);
  fill.opacity = read_f32(reader);
  fill.gradient = read_layer_style_gradient(reader);
  return fill;
}

LayerStroke read_stroke(BigEndianReader& reader) {
  LayerStroke stroke;
  stroke.enabled = read_flag(reader);
  stroke.blend_mode = read_mode(reader);
  stroke.color = read_rgb(reader);
  stroke.opacity = read_f32(reader);
  stroke.size = read_extent(reader, kMaxEffectSize);
  const std::uint8_t position = reader.read_u8();
  stroke.position = position == 1 ? 1 : position == 2 ? 2 : 0;
  stroke.gradient_fill = read_flag(reader);
  stroke.gradient = read_layer_style_gradient(reader);
  return stroke;
}

LayerBevelEmboss read_bevel(BigEndianReader& reader) {
  LayerBevelEmboss bevel;
  bevel.enabled = read_flag(reader);
  bevel.highlight_mode = read_mode(reader);
  bevel.highlight_color = read_rgb(reader);
  bevel.highlight_opacity = read_f32(reader);
  bevel.shadow_mode = read_mode(reader);
  bevel.shadow_color = read_rgb(reader);
  bevel.shadow_opacity = read_f32(reader);
  bevel.angle = read_f32(reader);
  bevel.altitude = read_f32(reader);
  bevel.depth = read_f32(reader);
  bevel.size = read_extent(reader, kMaxEffectSize);
  bevel.direction_up = read_flag(reader);
  return bevel;
}

LayerColorOverlay read_color_overlay(BigEndianReader& reader) {
  LayerColorOverlay overlay;
  overlay.enabled = read_flag(reader);
  overlay.blend_mode = read_mode(reader);
  overlay.color = read_rgb(reader);
  overlay.opacity = read_f32(reader);
  return overlay;
}

// Fixed entry sizes are checked against the bytes left before the list is reserved.
template <typename Record, typename Reader>
void read_list(BigEndianReader& reader, const char* what, std::size_t min_entry_bytes,
               std::vector<Record>& list, Reader read) {
  const std::uint16_t count = read_count(reader, what);
  reader.require(count * min_entry_bytes);
  list.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    list.push_back(read(reader));
  }
}

}  // namespace

std::optional<LayerStyle> parse_kestro_layer_style(std::span<const std::uint8_t> payload) {
  try {
    BigEndianReader reader(payload);
    if (key_string(read_signature(reader)) != "KLFX" || reader.read_u16() != 1) {
      return std::nullopt;
    }
    LayerStyle style;
    style.enabled = read_flag(reader);
    // A gradient is at least 14 bytes: style, angle, scale, reverse and two counts.
    read_list(reader, "drop shadows", 28, style.drop_shadows, read_drop_shadow);
    read_list(reader, "outer glows", 20, style.outer_glows, read_outer_glow);
    read_list(reader, "gradient fills", 9 + 14, style.gradient_fills, read_gradient_fill);
    read_list(reader, "strokes", 18 + 14, style.strokes, read_stroke);
    read_list(reader, "bevels", 40, style.bevels, read_bevel);
    if (reader.remaining() > 0) {
      read_list(reader, "color overlays", 12, style.color_overlays, read_color_overlay);
    }
    return style;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
