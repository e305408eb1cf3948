// The colour balance ('blnc'), posterize ('post') and threshold ('thrs') payloads.
#include <algorithm>

#include "model/unknown_psd_block.h"
#include "psd/adjustments/adjustment_payloads.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro::psd {

namespace {

// Parses and writes the colour balance, posterize and threshold payloads. Parsers reject payloads
// too short for the fields they use and bring stored values into the engine's range. Writers clamp
// the settings too, then reuse a preserved payload where they can: colour balance patches its
// midtones into a copy, while the other two return it unchanged if it still reads as the same
// value.
constexpr std::size_t kColorBalanceBytes = 20;
constexpr std::size_t kMidtonesOffset = 6;

// The u16 at `offset`; the caller has checked the payload's length.
std::uint16_t read_u16_at(std::span<const std::uint8_t> payload, std::size_t offset) {
  // A fresh reader for each call makes the offset absolute from the start of the payload.
  BigEndianReader reader(payload);
  reader.skip(offset);
  return reader.read_u16();
}

std::vector<std::uint8_t> two_field_payload(std::int32_t value) {
  BigEndianWriter writer;
  writer.write_u16(static_cast<std::uint16_t>(value));
  writer.write_u16(0);
  return std::move(writer.bytes());
}

// Stored 0, 1 and 2 all give 2, and 300 gives 255.
std::int32_t posterize_levels(std::uint16_t stored) {
  const std::int32_t value = std::min<std::int32_t>(stored, 255);
  return value < 3 ? 2 : value;
}

// Stored 0 gives 1, and 300 gives 255.
std::int32_t threshold_level(std::uint16_t stored) {
  return stored == 0 ? 1 : std::min<std::int32_t>(stored, 255);
}

}  // namespace

// 'blnc': shadows (3 x i16), midtones (3 x i16), highlights (3 x i16), preserve luminosity,
// pad. The engine models the midtones only.
std::optional<AdjustmentSettings> parse_photoshop_color_balance_adjustment(
    std::span<const std::uint8_t> payload) {
  // Midtones end at byte 6 + 3 * 2 = 12, so a payload cut off after them is still accepted.
  if (payload.size() < 12) {
    return std::nullopt;
  }
  const auto midtone = [&payload](std::size_t i) {
    // The signed cast must come before the clamp: 0xFFCE is -50, but taken as unsigned 65486 it
    // would clamp to 100.
    return std::clamp<std::int32_t>(
        static_cast<std::int16_t>(read_u16_at(payload, kMidtonesOffset + 2 * i)), -100, 100);
  };
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::color_balance;
  settings.color_balance = {midtone(0), midtone(1), midtone(2)};
  return settings;
}

bool photoshop_color_balance_payload_has_unrendered_data(std::span<const std::uint8_t> payload) {
  // Looks at bytes 0-5, 12-17 and the flag at 18; padding from byte 19 on is ignored. A short
  // payload is checked only as far as it goes.
  for (std::size_t i = 0; i < payload.size() && i <= 18; ++i) {
    const bool midtones = i >= 6 && i <= 11;
    if (!midtones && payload[i] != 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::uint8_t> photoshop_color_balance_payload(const ColorBalanceAdjustment& settings,
                                                          const UnknownPsdBlock* preserved) {
  // Copying the preserved payload keeps its shadows, highlights, flag and length; without a usable
  // one, those fields are zero.
  std::vector<std::uint8_t> payload =
      preserved != nullptr && preserved->payload.size() >= 12 ? preserved->payload
                                                              : std::vector<std::uint8_t>(kColorBalanceBytes, 0);
  const std::int32_t values[3] = {settings.cyan_red, settings.magenta_green, settings.yellow_blue};
  for (std::size_t i = 0; i < 3; ++i) {
    // -50 becomes 0xFFCE, stored as bytes FF and CE, which the parser turns back into -50.
    const auto stored = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(values[i], -100, 100)));
    payload[kMidtonesOffset + 2 * i] = static_cast<std::uint8_t>(stored >> 8);
    payload[kMidtonesOffset + 2 * i + 1] = static_cast<std::uint8_t>(stored);
  }
  return payload;
}

// 'post' and 'thrs': u16 value, u16 0.
std::optional<AdjustmentSettings> parse_photoshop_posterize_adjustment(
    std::span<const std::uint8_t> payload) {
  if (payload.size() < 2) {
    return std::nullopt;
  }
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::posterize;
  settings.posterize.levels = posterize_levels(read_u16_at(payload, 0));
  return settings;
}

std::optional<AdjustmentSettings> parse_photoshop_threshold_adjustment(
    std::span<const std::uint8_t> payload) {
  if (payload.size() < 2) {
    return std::nullopt;
  }
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::threshold;
  settings.threshold.level = threshold_level(read_u16_at(payload, 0));
  return settings;
}

std::vector<std::uint8_t> photoshop_posterize_payload(const PosterizeAdjustment& settings,
                                                      const UnknownPsdBlock* preserved) {
  const std::int32_t levels = std::clamp(settings.levels, 2, 255);
  // Compares after the parser's own normalisation, so a stored 300 with 255 levels in the settings
  // keeps its original bytes instead of being rewritten as 255.
  if (preserved != nullptr && preserved->payload.size() >= 2 &&
      posterize_levels(read_u16_at(preserved->payload, 0)) == levels) {
    return preserved->payload;
  }
  return two_field_payload(levels);
}

std::vector<std::uint8_t> photoshop_threshold_payload(const ThresholdAdjustment& settings,
                                                      const UnknownPsdBlock* preserved) {
  const std::int32_t level = std::clamp(settings.level, 1, 255);
  // Likewise, a stored 0 reads as level 1, so an unchanged level of 1 returns the payload with its
  // 0 intact.
  if (preserved != nullptr && preserved->payload.size() >= 2 &&
      threshold_level(read_u16_at(preserved->payload, 0)) == level) {
    return preserved->payload;
  }
  return two_field_payload(level);
}

}  // namespace kestro::psd
