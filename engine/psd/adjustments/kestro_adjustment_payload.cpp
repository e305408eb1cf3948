// The private adjustment payload 'klAD' with its optional colorize record and curves
// extension.
#include "psd/adjustments/kestro_adjustment_payload.h"

#include <algorithm>
#include <array>
#include <exception>

#include "psd/codec/big_endian_reader.h"

namespace kestro::psd {

namespace {

constexpr std::size_t kMaxCurvesBody = 324;  // four curves of 19 points

LevelsRecord read_record(BigEndianReader& reader) {
  LevelsRecord record;
  record.black_input = read_i32(reader);
  record.white_input = read_i32(reader);
  record.gamma_percent = read_i32(reader);
  record.black_output = read_i32(reader);
  record.white_output = read_i32(reader);
  return clamp_levels_record(record);
}

// Body: u16 version 1, u16 count 4, four entries of u8 index, u8 0, u16 point count (2..19)
// and (u16 input, u16 output) pairs; nothing may follow.
std::optional<CurvesAdjustment> parse_kestro_curves_extension(std::span<const std::uint8_t> body) {
  if (body.size() > kMaxCurvesBody) {
    return std::nullopt;
  }
  try {
    BigEndianReader reader(body);
    if (reader.read_u16() != 1 || reader.read_u16() != 4) {
      return std::nullopt;
    }
    CurvesAdjustment curves;
    std::array<bool, 4> seen{};
    for (int entry = 0; entry < 4; ++entry) {
      const std::uint8_t index = reader.read_u8();
      if (index > 3 || seen[index] || reader.read_u8() != 0) {
        return std::nullopt;
      }
      seen[index] = true;
      const std::uint16_t count = reader.read_u16();
      if (count < 2 || count > kMaxCurveControlPoints || reader.remaining() < 4u * count) {
        return std::nullopt;
      }
      std::vector<CurveControlPoint> points(count);
      for (CurveControlPoint& point : points) {
        point.input = reader.read_u16();
        point.output = reader.read_u16();
      }
      if (normalized_curve_control_points(points) != points) {
        return std::nullopt;
      }
      set_curve_points_for_channel(curves, static_cast<CurvesChannel>(index), std::move(points));
    }
    if (reader.remaining() != 0) {
      return std::nullopt;
    }
    return curves;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// 'klAD':
//   0   "KLAD"   4  u16 version 4   6  u8 kind (1 curves, 2 hue/saturation, 3 colour balance)
//   7   four levels records of five i32 (black in, white in, gamma, black out, white out)
//   87  i32 levels channel   91  i32 curve outputs at 0, 128 and 255
//   103 i32 hue, saturation, lightness   115 i32 cyan-red, magenta-green, yellow-blue
//   127 optional colorize record: i32 on, hue, saturation, lightness
//   then for curves an optional "CRV2", u32 length L (<= 324), L bytes of curves body
std::optional<AdjustmentSettings> parse_kestro_adjustment(std::span<const std::uint8_t> payload) {
  try {
    BigEndianReader reader(payload);
    if (key_string(read_signature(reader)) != "KLAD" || reader.read_u16() != 4 ||
        reader.remaining() < 121) {
      return std::nullopt;
    }
    AdjustmentSettings settings;
    const std::uint8_t kind = reader.read_u8();
    settings.kind = kind == 1   ? AdjustmentKind::curves
                    : kind == 2 ? AdjustmentKind::hue_saturation
                    : kind == 3 ? AdjustmentKind::color_balance
                                : AdjustmentKind::levels;
    set_levels_master_record(settings.levels, read_record(reader));
    settings.levels.red = read_record(reader);
    settings.levels.green = read_record(reader);
    settings.levels.blue = read_record(reader);
    const std::int32_t channel = read_i32(reader);
    settings.levels.channel =
        channel >= 1 && channel <= 3 ? static_cast<LevelsChannel>(channel) : LevelsChannel::rgb;
    const std::int32_t shadow = read_i32(reader);
    const std::int32_t midtone = read_i32(reader);
    const std::int32_t highlight = read_i32(reader);
    settings.curves = curves_adjustment_from_legacy_outputs(shadow, midtone, highlight);
    settings.hue_saturation.hue_shift = read_i32(reader);
    settings.hue_saturation.saturation_delta = read_i32(reader);
    settings.hue_saturation.lightness_delta = read_i32(reader);
    settings.color_balance.cyan_red = read_i32(reader);
    settings.color_balance.magenta_green = read_i32(reader);
    settings.color_balance.yellow_blue = read_i32(reader);
    if (reader.remaining() >= 16) {
      settings.hue_saturation.colorize = read_i32(reader) != 0;
      const std::int32_t hue = read_i32(reader);
      settings.hue_saturation.colorize_hue = hue >= 1 && hue <= 359 ? hue : 0;
      settings.hue_saturation.colorize_saturation = std::clamp(read_i32(reader), 0, 100);
      settings.hue_saturation.colorize_lightness = std::clamp(read_i32(reader), -100, 100);
    }
    if (settings.kind == AdjustmentKind::curves && reader.remaining() >= 8 &&
        key_string(read_signature(reader)) == "CRV2") {
      const std::uint32_t length = reader.read_u32();
      if (length <= kMaxCurvesBody && length <= reader.remaining()) {
        if (const auto curves = parse_kestro_curves_extension(reader.read_span(length))) {
          settings.curves = *curves;
        }
      }
    }
    return settings;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
