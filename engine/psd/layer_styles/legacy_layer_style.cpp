// Reading the fixed-layout legacy effects block 'lrFX' and its colour records.
#include "psd/layer_styles/legacy_layer_style.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "psd/codec/blend_mode_keys.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/layer_style_reader.h"

namespace kestro::psd {
namespace {

// Walks the entry list of a legacy effects block and turns its enabled drop shadows into
// LayerDropShadow records. parse_lrfx_layer_style cuts each entry's data out as a separate span,
// so decoding a shadow cannot disturb the position in the list. read_drop_shadow consumes the
// fields in stored order and leaves the colour record to read_legacy_effect_color. A broken entry
// header ends the walk and keeps the shadows found so far, while an exception discards them.
constexpr std::size_t kEntryHeaderBytes = 12;
// Five 4-byte fields, the 10-byte colour, two 4-byte blend fields and three single bytes: 20 + 10
// + 8 + 3 = 41.
constexpr std::size_t kDropShadowBytes = 41;

// Signed 16.16 fixed point.
float fixed_16_16(BigEndianReader& reader) {
  // The sign is kept: a raw value of 98304 gives 1.5 and -98304 gives -1.5.
  return static_cast<float>(read_i32(reader) / 65536.0);
}

// "dsdw" data:
//   u32 version | 16.16 blur | u32 intensity | 16.16 angle | 16.16 distance |
//   colour (10) | blend signature (4) | blend key (4) | enabled u8 | global angle u8 |
//   opacity u8 | ... (a second colour record in version 2, skipped)
std::optional<LayerDropShadow> read_drop_shadow(std::span<const std::uint8_t> data,
                                                const CmykColorConverter& converter) {
  BigEndianReader reader(data);
  reader.require(kDropShadowBytes);
  reader.read_u32();
  LayerDropShadow shadow;
  shadow.size = std::clamp(fixed_16_16(reader), 0.0f, kMaxEffectSize);
  // The intensity is not used, but it must be consumed for the angle to be read from the right
  // place.
  reader.read_u32();
  shadow.angle = std::clamp(fixed_16_16(reader), -180.0f, 180.0f);
  shadow.distance = std::clamp(fixed_16_16(reader), 0.0f, kMaxEffectDistance);
  shadow.color = read_legacy_effect_color(reader, converter);
  reader.skip(4);
  shadow.blend_mode = blend_mode_from_key(read_signature(reader));
  const bool enabled = reader.read_u8() != 0;
  shadow.use_global_light = reader.read_u8() != 0;
  shadow.opacity = static_cast<float>(reader.read_u8()) / 255.0f;
  // Tested only after the fields are read, so a disabled entry must still have its full length.
  if (!enabled) {
    return std::nullopt;
  }
  shadow.enabled = true;
  shadow.spread = 0.0f;
  shadow.layer_conceals = true;
  return shadow;
}

}  // namespace

RgbColor read_legacy_effect_color(BigEndianReader& reader, const CmykColorConverter& converter) {
  // All five values are consumed whatever the colour space, so the caller's next field always
  // starts 10 bytes on.
  reader.require(10);
  const std::uint16_t space = reader.read_u16();
  const std::uint16_t c1 = reader.read_u16();
  const std::uint16_t c2 = reader.read_u16();
  const std::uint16_t c3 = reader.read_u16();
  const std::uint16_t c4 = reader.read_u16();
  switch (space) {
    case 1:
      return rgb_from_hsb(c1 * 360.0 / 65535.0, c2 / 65535.0, c3 / 65535.0);
    case 2:
      // Components are stored inverted: 65535 means no ink (0.0) and 0 means full ink (1.0).
      return rgb_from_ink_fractions(1.0 - c1 / 65535.0, 1.0 - c2 / 65535.0, 1.0 - c3 / 65535.0,
                                    1.0 - c4 / 65535.0, converter);
    case 8: {
      // 5000 gives 127.5, which rounds to 128. Values above 10000 need the cap, or the cast to a
      // byte would wrap.
      const auto v = static_cast<std::uint8_t>(
          std::min<long>(std::lround(c1 * 255.0 / 10000.0), 255));
      return RgbColor{v, v, v};
    }
    default:
      // 65535 / 257 is exactly 255, so the full 16-bit range maps onto a byte; 32896 gives 128.
      return RgbColor{static_cast<std::uint8_t>(c1 / 257), static_cast<std::uint8_t>(c2 / 257),
                      static_cast<std::uint8_t>(c3 / 257)};
  }
}

// Block layout: u16 version | u16 count | entries of signature, key, u32 length, data.
LayerStyle parse_lrfx_layer_style(std::span<const std::uint8_t> payload,
                                  const CmykColorConverter& converter) {
  try {
    BigEndianReader reader(payload);
    reader.read_u16();
    const std::uint16_t count = reader.read_u16();
    LayerStyle style;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (reader.remaining() < kEntryHeaderBytes) {
        break;
      }
      const std::string signature = key_string(read_signature(reader));
      const std::string key = key_string(read_signature(reader));
      if (signature != "8BIM" && signature != "8B64") {
        break;
      }
      const std::uint32_t length = reader.read_u32();
      if (length > reader.remaining()) {
        break;
      }
      // Moves past the whole entry whatever its key, so entries of other kinds need no handling.
      const std::span<const std::uint8_t> data = reader.read_span(length);
      if (key == "dsdw") {
        if (std::optional<LayerDropShadow> shadow = read_drop_shadow(data, converter)) {
          style.drop_shadows.push_back(*shadow);
        }
      }
    }
    return style;
  } catch (const std::exception&) {
    return LayerStyle{};
  }
}

}  // namespace kestro::psd
