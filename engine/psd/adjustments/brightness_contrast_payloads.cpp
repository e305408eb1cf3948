// The brightness/contrast payloads: the legacy 'brit' form and the 'CgEd' descriptor form.
#include <algorithm>
#include <exception>

#include "model/layer.h"
#include "psd/adjustments/adjustment_payloads.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/codec/descriptor_writer.h"

namespace kestro::psd {

namespace {

// Converts brightness/contrast settings to and from two payloads: a fixed 'brit' record and a
// 'CgEd' descriptor. Both writers clamp the new settings and compare them with the state parsed
// again from the layer's preserved blocks. When they match, preserved bytes are reused if present,
// so an untouched layer keeps data that the settings do not hold. Otherwise the payload is built
// anew, and the descriptor writer carries over the mean, Lab and automatic values it can still
// read.
constexpr std::uint32_t kDescriptorVersion = 16;
constexpr std::int32_t kDefaultMean = 127;

const UnknownPsdBlock* last_block(const Layer& layer, std::string_view key) {
  const UnknownPsdBlock* found = nullptr;
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (block.key == key) {
      found = &block;
    }
  }
  return found;
}

const UnknownPsdBlock* first_block(const Layer& layer, std::string_view key) {
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (block.key == key) {
      return &block;
    }
  }
  return nullptr;
}

// The u32 descriptor version 16 and the descriptor behind it.
std::optional<DescriptorObject> read_versioned_descriptor(std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) {
    return std::nullopt;
  }
  // Exceptions raised while reading malformed bytes end here, so both the parser and the writer
  // see an unreadable descriptor as nothing.
  try {
    BigEndianReader reader(payload);
    if (reader.read_u32() != kDescriptorVersion) {
      return std::nullopt;
    }
    return read_descriptor(reader);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The settings the layer had when it was read: its last 'CgEd' when that reads, else its
// last 'brit'.
std::optional<BrightnessContrastAdjustment> original_brightness_contrast_state(const Layer& layer) {
  // A 'CgEd' that is present but does not parse falls through to 'brit' instead of ending the
  // search.
  if (const UnknownPsdBlock* descriptor = last_block(layer, "CgEd")) {
    if (const auto parsed = parse_photoshop_brightness_contrast_descriptor(descriptor->payload)) {
      return parsed->settings.brightness_contrast;
    }
  }
  if (const UnknownPsdBlock* legacy = last_block(layer, "brit")) {
    if (const auto parsed = parse_photoshop_brightness_contrast_adjustment(legacy->payload)) {
      return parsed->brightness_contrast;
    }
  }
  return std::nullopt;
}

// An item of another kind counts as missing, so its integer field is not read.
std::int32_t integer_item(const DescriptorObject& object, std::string_view key, std::int32_t fallback) {
  const DescriptorValue* value = descriptor_value(object, key);
  return value != nullptr && value->kind == kDescriptorInteger ? value->integer : fallback;
}

}  // namespace

// 'brit': i16 brightness, i16 contrast, u16 mean, u8 Lab only, pad.
std::optional<AdjustmentSettings> parse_photoshop_brightness_contrast_adjustment(
    std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::brightness_contrast;
  // The cast restores the sign before clamping: bytes FF CE read as 65486, become -50 and stay
  // -50. Without it, every negative value would clamp to 100.
  settings.brightness_contrast.brightness =
      std::clamp<std::int32_t>(static_cast<std::int16_t>(reader.read_u16()), -100, 100);
  settings.brightness_contrast.contrast =
      std::clamp<std::int32_t>(static_cast<std::int16_t>(reader.read_u16()), -100, 100);
  settings.brightness_contrast.use_legacy = true;
  return settings;
}

std::optional<BrightnessContrastDescriptorParse> parse_photoshop_brightness_contrast_descriptor(
    std::span<const std::uint8_t> payload) {
  const std::optional<DescriptorObject> descriptor = read_versioned_descriptor(payload);
  if (!descriptor) {
    return std::nullopt;
  }
  const DescriptorValue* brightness = descriptor_value(*descriptor, "Brgh");
  const DescriptorValue* contrast = descriptor_value(*descriptor, "Cntr");
  if (brightness == nullptr || contrast == nullptr || brightness->kind != kDescriptorInteger ||
      contrast->kind != kDescriptorInteger) {
    return std::nullopt;
  }
  BrightnessContrastDescriptorParse result;
  result.use_legacy = descriptor_bool(*descriptor, "useLegacy", false);
  result.settings.kind = AdjustmentKind::brightness_contrast;
  BrightnessContrastAdjustment& value = result.settings.brightness_contrast;
  value.use_legacy = result.use_legacy;
  // The flag must be read before the values because it selects their limits. A stored brightness
  // of 150 stays 150 in the modern form but becomes 100 in the legacy one; a contrast of -80
  // becomes -50 or stays -80.
  if (result.use_legacy) {
    value.brightness = std::clamp(brightness->integer, -100, 100);
    value.contrast = std::clamp(contrast->integer, -100, 100);
  } else {
    value.brightness = std::clamp(brightness->integer, -kModernBrightnessRange, kModernBrightnessRange);
    value.contrast = std::clamp(contrast->integer, kModernContrastMin, kModernContrastMax);
  }
  return result;
}

std::vector<std::uint8_t> photoshop_brightness_contrast_payload(
    const BrightnessContrastAdjustment& settings, const Layer& layer) {
  const BrightnessContrastAdjustment clamped = clamp_brightness_contrast(settings);
  const std::optional<BrightnessContrastAdjustment> original = original_brightness_contrast_state(layer);
  // The parsers clamp as well, so both sides are compared in clamped form, and a stored value
  // beyond its limit does not by itself count as an edit.
  if (original && *original == clamped) {
    // Settings that came from 'CgEd' alone can match with no 'brit' to return; the payload is then
    // generated below.
    if (const UnknownPsdBlock* preserved = first_block(layer, "brit")) {
      return preserved->payload;
    }
  }
  BigEndianWriter writer;
  if (clamped.use_legacy) {
    // Going through the signed 16-bit type keeps the two's complement bits, so -50 is written as
    // FF CE, which the parser turns back into -50.
    writer.write_u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped.brightness)));
    writer.write_u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped.contrast)));
    writer.write_u16(kDefaultMean);
    writer.write_u8(0);
    writer.write_u8(0);
  } else {
    // Eight zero bytes match the length of the legacy record: three 16-bit fields and two single
    // bytes.
    writer.bytes().assign(8, 0);
  }
  return std::move(writer.bytes());
}

std::optional<std::vector<std::uint8_t>> photoshop_brightness_contrast_descriptor_payload(
    const BrightnessContrastAdjustment& settings, const Layer& layer) {
  const BrightnessContrastAdjustment clamped = clamp_brightness_contrast(settings);
  // This is the block the original state is read from first, so bytes returned for unchanged
  // settings come from the same block whenever it parses.
  const UnknownPsdBlock* preserved = last_block(layer, "CgEd");
  const std::optional<BrightnessContrastAdjustment> original = original_brightness_contrast_state(layer);
  if (original && *original == clamped) {
    if (preserved != nullptr) {
      return preserved->payload;
    }
    // The unchanged state came from 'brit' alone, so no descriptor is added to a layer that had
    // none.
    return std::nullopt;
  }
  if (clamped.use_legacy && preserved == nullptr) {
    return std::nullopt;
  }
  std::int32_t mean = kDefaultMean;
  bool lab = false;
  bool automatic = false;
  // The settings have no place for these three values, so they are taken from the stored
  // descriptor. If it does not read, the defaults above stand: mean 127 and both flags false.
  if (preserved != nullptr) {
    if (const std::optional<DescriptorObject> stored = read_versioned_descriptor(preserved->payload)) {
      mean = integer_item(*stored, "means", kDefaultMean);
      lab = descriptor_bool(*stored, "Lab ", false);
      automatic = descriptor_bool(*stored, "Auto", false);
    }
  }
  BigEndianWriter writer;
  writer.write_u32(kDescriptorVersion);
  // The 7 is the item count and must equal the number of items written below; adding or removing
  // one means changing it too.
  write_descriptor_object_header(writer, "", "null", 7);
  write_descriptor_long_item(writer, "Vrsn", 1);
  write_descriptor_long_item(writer, "Brgh", clamped.brightness);
  write_descriptor_long_item(writer, "Cntr", clamped.contrast);
  write_descriptor_long_item(writer, "means", mean);
  write_descriptor_bool_item(writer, "Lab ", lab);
  write_descriptor_bool_item(writer, "useLegacy", clamped.use_legacy);
  write_descriptor_bool_item(writer, "Auto", automatic);
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
