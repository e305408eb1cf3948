// The hue/saturation adjustment payload ('hue2').
#include <algorithm>

#include "model/unknown_psd_block.h"
#include "psd/adjustments/adjustment_payloads.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro::psd {

namespace {

// Converts hue/saturation settings to and from a big-endian 'hue2' payload. Parsing and writing
// walk the fields in the same order with the same limits, so a change to one needs the same change
// in the other. Hues given as positions on the colour circle are wrapped, while shifts and
// percentages are clamped. When an earlier block is passed in, the writer lays the new settings
// over its start; otherwise it builds a complete payload ending in the default lightness triples.
constexpr std::size_t kSettingsBytes = 100;
constexpr std::size_t kBandBytes = 84;

// The lightness triples Photoshop stores after the settings (hue, 100, 50 per band).
constexpr std::array<std::int16_t, 18> kDefaultTail = {0,   100, 50, 60,  100, 50,
                                                       120, 100, 50, 180, 100, 50,
                                                       240, 100, 50, 300, 100, 50};

// The remainder keeps the sign of the value, so 360 is added before the second one: -30 gives 330,
// and 360 gives 0.
std::int32_t wrap_degrees(std::int32_t value) { return ((value % 360) + 360) % 360; }

std::int16_t read_i16(BigEndianReader& reader) { return static_cast<std::int16_t>(reader.read_u16()); }

void write_i16(BigEndianWriter& writer, std::int32_t value) {
  // Negative values go out as two's complement, so -90 is stored as 0xFFA6, which read_i16 turns
  // back into -90.
  writer.write_u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
}

}  // namespace

// 'hue2':
//   0  u16 version 2     2  u8 colorize    3  pad
//   4  i16 colorize hue  6  i16 colorize saturation   8  i16 colorize lightness
//   10 i16 hue           12 i16 saturation            14 i16 lightness
//   16 six bands of seven i16: four range values, hue, saturation, lightness
std::optional<AdjustmentSettings> parse_photoshop_hue2_adjustment(std::span<const std::uint8_t> payload) {
  // 16 bytes cover each fixed field up to the master lightness, so the reads before the bands stay
  // inside the payload.
  if (payload.size() < 16) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  if (reader.read_u16() != 2) {
    return std::nullopt;
  }
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::hue_saturation;
  HueSaturationAdjustment& hue = settings.hue_saturation;
  hue.colorize = reader.read_u8() != 0;
  reader.skip(1);
  hue.colorize_hue = wrap_degrees(read_i16(reader));
  hue.colorize_saturation = std::clamp<std::int32_t>(read_i16(reader), 0, 100);
  hue.colorize_lightness = std::clamp<std::int32_t>(read_i16(reader), -100, 100);
  hue.hue_shift = std::clamp<std::int32_t>(read_i16(reader), -180, 180);
  hue.saturation_delta = std::clamp<std::int32_t>(read_i16(reader), -100, 100);
  hue.lightness_delta = std::clamp<std::int32_t>(read_i16(reader), -100, 100);
  // The bands are read all together or not at all: a payload of 16 to 99 bytes still parses, with
  // the bands left at their defaults.
  if (reader.remaining() >= kBandBytes) {
    for (HueSaturationBand& band : hue.bands) {
      for (std::int32_t& limit : band.limits) {
        limit = wrap_degrees(read_i16(reader));
      }
      band.hue = std::clamp<std::int32_t>(read_i16(reader), -180, 180);
      band.saturation = std::clamp<std::int32_t>(read_i16(reader), -100, 100);
      band.lightness = std::clamp<std::int32_t>(read_i16(reader), -100, 100);
    }
  }
  return settings;
}

std::vector<std::uint8_t> photoshop_hue2_payload(const HueSaturationAdjustment& settings,
                                                 const UnknownPsdBlock* preserved) {
  BigEndianWriter writer;
  writer.write_u16(2);
  writer.write_u8(settings.colorize ? 1 : 0);
  writer.write_u8(0);
  const std::int32_t colorize_hue = wrap_degrees(settings.colorize_hue);
  // The upper half of the circle is stored as negative degrees: 270 becomes -90, which the parser
  // wraps back to 270, while 180 stays 180.
  write_i16(writer, colorize_hue <= 180 ? colorize_hue : colorize_hue - 360);
  write_i16(writer, std::clamp(settings.colorize_saturation, 0, 100));
  write_i16(writer, std::clamp(settings.colorize_lightness, -100, 100));
  write_i16(writer, std::clamp(settings.hue_shift, -180, 180));
  write_i16(writer, std::clamp(settings.saturation_delta, -100, 100));
  write_i16(writer, std::clamp(settings.lightness_delta, -100, 100));
  for (const HueSaturationBand& band : settings.bands) {
    for (const std::int32_t limit : band.limits) {
      write_i16(writer, wrap_degrees(limit));
    }
    write_i16(writer, std::clamp(band.hue, -180, 180));
    write_i16(writer, std::clamp(band.saturation, -100, 100));
    write_i16(writer, std::clamp(band.lightness, -100, 100));
  }
  // This is a reference to the writer's own buffer, so the tail written below lands in it too.
  std::vector<std::uint8_t>& fresh = writer.bytes();
  if (preserved != nullptr && preserved->payload.size() >= 16 && preserved->payload[0] == 0 &&
      preserved->payload[1] == 2) {
    std::vector<std::uint8_t> result = preserved->payload;
    // Only the settings are replaced and the length stays the same: a 136-byte block keeps its
    // last 36 bytes, and a 40-byte one takes just the first 40 new bytes.
    std::copy_n(fresh.begin(), std::min(result.size(), kSettingsBytes), result.begin());
    return result;
  }
  for (const std::int16_t value : kDefaultTail) {
    write_i16(writer, value);
  }
  return std::move(fresh);
}

}  // namespace kestro::psd
