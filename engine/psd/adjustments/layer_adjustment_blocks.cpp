// Which adjustment a layer record's blocks describe, when several adjustment blocks meet.
#include "psd/adjustments/layer_adjustment_blocks.h"

#include <span>

#include "psd/adjustments/adjustment_payloads.h"
#include "psd/adjustments/kestro_adjustment_payload.h"
#include "psd/codec/header.h"

namespace kestro::psd {

namespace {

// Levels and curves hold one record per channel of the document's mode after the
// composite one: red, green and blue in an RGB file, but the gray channel alone (record
// 1) in a grayscale one. The document is read as RGB with equal channels, so the gray
// record is what each of them gets.
void apply_gray_records(AdjustmentSettings& settings) {
  if (settings.kind == AdjustmentKind::levels) {
    settings.levels.green = settings.levels.red;
    settings.levels.blue = settings.levels.red;
  } else if (settings.kind == AdjustmentKind::curves) {
    settings.curves.green = settings.curves.red;
    settings.curves.blue = settings.curves.red;
  }
}

}  // namespace

std::optional<AdjustmentSettings> adjustment_from_blocks(const std::vector<UnknownPsdBlock>& blocks,
                                                         std::uint16_t color_mode,
                                                         std::size_t& unrendered_color_balance) {
  std::optional<AdjustmentSettings> standard;
  std::optional<AdjustmentSettings> curves;
  std::optional<AdjustmentSettings> legacy_brightness;
  std::optional<AdjustmentSettings> descriptor_brightness;
  std::optional<AdjustmentSettings> private_settings;
  bool curves_seen = false;

  // Later blocks overwrite earlier ones; some keys empty their slot when they do not parse.
  for (const UnknownPsdBlock& block : blocks) {
    const std::span<const std::uint8_t> payload(block.payload);
    const std::string& key = block.key;
    if (key == "levl") {
      standard = parse_photoshop_levels_adjustment(payload);
      if (standard && is_grayscale_color_mode(color_mode)) apply_gray_records(*standard);
    } else if (key == "hue2") {
      if (auto parsed = parse_photoshop_hue2_adjustment(payload)) {
        standard = parsed;
      }
    } else if (key == "curv") {
      curves_seen = true;
      if (auto parsed = parse_photoshop_curves_adjustment(payload)) {
        curves = parsed;
        if (is_grayscale_color_mode(color_mode)) apply_gray_records(*curves);
      }
    } else if (key == "nvrt") {
      standard = AdjustmentSettings{};
      standard->kind = AdjustmentKind::invert;
    } else if (key == "post") {
      if (auto parsed = parse_photoshop_posterize_adjustment(payload)) {
        standard = parsed;
      }
    } else if (key == "thrs") {
      if (auto parsed = parse_photoshop_threshold_adjustment(payload)) {
        standard = parsed;
      }
    } else if (key == "blnc") {
      if (auto parsed = parse_photoshop_color_balance_adjustment(payload)) {
        standard = parsed;
      }
      if (photoshop_color_balance_payload_has_unrendered_data(payload)) {
        ++unrendered_color_balance;
      }
    } else if (key == "brit") {
      legacy_brightness = parse_photoshop_brightness_contrast_adjustment(payload);
    } else if (key == "CgEd") {
      if (auto parsed = parse_photoshop_brightness_contrast_descriptor(payload)) {
        descriptor_brightness = parsed->settings;
      }
    } else if (key == "klAD") {
      private_settings = parse_kestro_adjustment(payload);
    }
  }

  if (descriptor_brightness) {
    standard = descriptor_brightness;
  } else if (legacy_brightness) {
    standard = legacy_brightness;
  }
  // A curves block decides alone: one that does not parse leaves an ordinary pixel layer.
  if (curves_seen) {
    return curves;
  }
  std::optional<AdjustmentSettings> settings = standard ? standard : private_settings;
  if (standard && private_settings && settings->kind == AdjustmentKind::levels &&
      private_settings->kind == AdjustmentKind::levels) {
    settings->levels.channel = private_settings->levels.channel;
  }
  return settings;
}

}  // namespace kestro::psd
