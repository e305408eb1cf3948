// Reading the engine's own layer-style block 'klFX'.
#include "psd/layer_styles/kestro_layer_style.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/blend_mode_keys.h"
#include "psd/layer_styles/layer_style_reader.h"

namespace kestro::psd {
namespace {

constexpr std::uint16_t kMaxEntries = 512;
// The least a stored gradient takes: style, angle, scale, reverse and two counts.
constexpr std::size_t kMinGradientBytes = 14;

std::uint16_t read_count(BigEndianReader& reader, const char* what) {
  const std::uint16_t count = reader.read_u16();
  if (count > kMaxEntries) {
    throw std::runtime_error(std::string("Kestro layer style has too many entries: ") + what);
  }
  return count;
}

float read_f32(BigEndianReader& reader) { return std::bit_cast<float>(reader.read_u32()); }

RgbColor read_rgb(BigEndianReader& reader) {
  RgbColor color;
  color.r = reader.read_u8();
  color.g = reader.read_u8();
  color.b = reader.read_u8();
  return color;
}

LayerStyleGradient read_layer_style_gradient(BigEndianReader& reader);

// How a member is stored, by its type: a flag as a byte (non-zero on), a blend mode as its
// 4-byte key, a colour as three bytes, a number as an f32, a gradient as laid out below.
void read_value(BigEndianReader& reader, bool& flag) { flag = reader.read_u8() != 0; }
void read_value(BigEndianReader& reader, BlendMode& mode) {
  mode = blend_mode_from_key(read_signature(reader));
}
void read_value(BigEndianReader& reader, RgbColor& color) { color = read_rgb(reader); }
void read_value(BigEndianReader& reader, float& number) { number = read_f32(reader); }
void read_value(BigEndianReader& reader, LayerStyleGradient& gradient) {
  gradient = read_layer_style_gradient(reader);
}

constexpr std::size_t stored_bytes(std::type_identity<bool>) { return 1; }
constexpr std::size_t stored_bytes(std::type_identity<BlendMode>) { return 4; }
constexpr std::size_t stored_bytes(std::type_identity<RgbColor>) { return 3; }
constexpr std::size_t stored_bytes(std::type_identity<float>) { return 4; }
constexpr std::size_t stored_bytes(std::type_identity<LayerStyleGradient>) {
  return kMinGradientBytes;
}

// The fields of an entry in stored order, each one of:
//   a member pointer, stored as its type says;
//   Extent: an f32 size or distance held to 0..high (NaN gives 0);
//   PositionByte: a byte, 1 inside, 2 centre, anything else outside;
//   Unstored: a value the entry does not store.
template <typename Record>
struct Extent {
  float Record::*member;
  float high;
};
template <typename Record>
struct PositionByte {
  std::int32_t Record::*member;
};
template <typename Record, typename Value>
struct Unstored {
  Value Record::*member;
  Value value;
};

template <typename Record, typename Value>
void read_field(BigEndianReader& reader, Record& record, Value Record::*member) {
  read_value(reader, record.*member);
}
template <typename Record>
void read_field(BigEndianReader& reader, Record& record, Extent<Record> extent) {
  const float value = read_f32(reader);
  record.*extent.member = value > 0.0f ? std::min(value, extent.high) : 0.0f;
}
template <typename Record>
void read_field(BigEndianReader& reader, Record& record, PositionByte<Record> position) {
  const std::uint8_t code = reader.read_u8();
  record.*position.member = code == 1 || code == 2 ? code : 0;
}
template <typename Record, typename Value>
void read_field(BigEndianReader&, Record& record, Unstored<Record, Value> unstored) {
  record.*unstored.member = unstored.value;
}

template <typename Record, typename Value>
constexpr std::size_t field_bytes(Value Record::*) {
  return stored_bytes(std::type_identity<Value>{});
}
template <typename Record>
constexpr std::size_t field_bytes(Extent<Record>) {
  return 4;
}
template <typename Record>
constexpr std::size_t field_bytes(PositionByte<Record>) {
  return 1;
}
template <typename Record, typename Value>
constexpr std::size_t field_bytes(Unstored<Record, Value>) {
  return 0;
}

template <typename Record, typename... Fields>
struct EntryLayout {
  std::tuple<Fields...> fields;

  // The fewest bytes an entry takes, checked for a whole list before it is reserved.
  constexpr std::size_t min_bytes() const {
    return std::apply([](const auto&... field) { return (field_bytes(field) + ... + 0); }, fields);
  }
  Record read(BigEndianReader& reader) const {
    Record record;
    std::apply([&](const auto&... field) { (read_field(reader, record, field), ...); }, fields);
    return record;
  }
};

template <typename Record, typename... Fields>
constexpr EntryLayout<Record, Fields...> layout(Fields... fields) {
  return {std::tuple<Fields...>(fields...)};
}

constexpr auto drop_shadow_layout() {
  using S = LayerDropShadow;
  return layout<S>(&S::enabled, &S::blend_mode, &S::color, &S::opacity, &S::angle,
                   Extent<S>{&S::distance, kMaxEffectDistance}, &S::spread,
                   Extent<S>{&S::size, kMaxEffectSize});
}
constexpr auto outer_glow_layout() {
  using G = LayerOuterGlow;
  return layout<G>(&G::enabled, &G::blend_mode, &G::color, &G::opacity, &G::spread,
                   Extent<G>{&G::size, kMaxEffectSize}, Unstored<G, std::int32_t>{&G::technique, 0},
                   Unstored<G, float>{&G::range, 50.0f});
}
constexpr auto gradient_fill_layout() {
  using F = LayerGradientFill;
  return layout<F>(&F::enabled, &F::blend_mode, &F::opacity, &F::gradient);
}
constexpr auto stroke_layout() {
  using S = LayerStroke;
  return layout<S>(&S::enabled, &S::blend_mode, &S::color, &S::opacity,
                   Extent<S>{&S::size, kMaxEffectSize}, PositionByte<S>{&S::position},
                   &S::gradient_fill, &S::gradient);
}
constexpr auto bevel_layout() {
  using B = LayerBevelEmboss;
  return layout<B>(&B::enabled, &B::highlight_mode, &B::highlight_color, &B::highlight_opacity,
                   &B::shadow_mode, &B::shadow_color, &B::shadow_opacity, &B::angle, &B::altitude,
                   &B::depth, Extent<B>{&B::size, kMaxEffectSize}, &B::direction_up);
}
constexpr auto color_overlay_layout() {
  using C = LayerColorOverlay;
  return layout<C>(&C::enabled, &C::blend_mode, &C::color, &C::opacity);
}

// u16 count, then the entries. Fixed entry sizes are checked against the bytes left before
// the list is reserved.
template <typename Record, typename... Fields>
void read_list(BigEndianReader& reader, const char* what,
               const EntryLayout<Record, Fields...>& entry, std::vector<Record>& list) {
  const std::uint16_t count = read_count(reader, what);
  reader.require(count * entry.min_bytes());
  list.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    list.push_back(entry.read(reader));
  }
}

// u8 style | f32 angle | f32 scale | u8 reverse | u16 m | m x (f32 location, rgb) |
// u16 k | k x (f32 location, f32 opacity)
LayerStyleGradient read_layer_style_gradient(BigEndianReader& reader) {
  using C = GradientColorStop;
  using A = GradientAlphaStop;
  LayerStyleGradient gradient;
  const std::uint8_t style = reader.read_u8();
  gradient.style = style >= 1 && style <= 4 ? style : 0;
  gradient.angle = read_f32(reader);
  gradient.scale = read_f32(reader);
  read_value(reader, gradient.reverse);
  read_list(reader, "layer style gradient color stops", layout<C>(&C::location, &C::color),
            gradient.color_stops);
  read_list(reader, "layer style gradient alpha stops", layout<A>(&A::location, &A::opacity),
            gradient.alpha_stops);
  return gradient;
}

}  // namespace

std::optional<LayerStyle> parse_kestro_layer_style(std::span<const std::uint8_t> payload) {
  try {
    BigEndianReader reader(payload);
    if (key_string(read_signature(reader)) != "KLFX" || reader.read_u16() != 1) {
      return std::nullopt;
    }
    LayerStyle style;
    read_value(reader, style.enabled);
    read_list(reader, "drop shadows", drop_shadow_layout(), style.drop_shadows);
    read_list(reader, "outer glows", outer_glow_layout(), style.outer_glows);
    read_list(reader, "gradient fills", gradient_fill_layout(), style.gradient_fills);
    read_list(reader, "strokes", stroke_layout(), style.strokes);
    read_list(reader, "bevels", bevel_layout(), style.bevels);
    if (reader.remaining() > 0) {
      read_list(reader, "color overlays", color_overlay_layout(), style.color_overlays);
    }
    return style;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
