// The payloads of Photoshop adjustment-layer blocks: reading them into adjustment settings
// and writing settings back, reusing the layer's preserved bytes where they keep data the
// engine does not model.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "color/adjustment_settings.h"
#include "model/export.h"

namespace kestro KESTRO_API {

class Layer;
struct UnknownPsdBlock;

// Ranges of the modern brightness/contrast form.
inline constexpr std::int32_t kModernBrightnessRange = 150;
inline constexpr std::int32_t kModernContrastMin = -50;
inline constexpr std::int32_t kModernContrastMax = 100;

namespace psd {

inline constexpr std::array<char, 4> kPhotoshopLevelsAdjustmentBlockKey{'l', 'e', 'v', 'l'};
inline constexpr std::array<char, 4> kPhotoshopCurvesAdjustmentBlockKey{'c', 'u', 'r', 'v'};
inline constexpr std::array<char, 4> kPhotoshopHueSaturationBlockKey{'h', 'u', 'e', '2'};
inline constexpr std::array<char, 4> kPhotoshopInvertBlockKey{'n', 'v', 'r', 't'};
inline constexpr std::array<char, 4> kPhotoshopPosterizeBlockKey{'p', 'o', 's', 't'};
inline constexpr std::array<char, 4> kPhotoshopThresholdBlockKey{'t', 'h', 'r', 's'};
inline constexpr std::array<char, 4> kPhotoshopBrightnessContrastBlockKey{'b', 'r', 'i', 't'};
inline constexpr std::array<char, 4> kPhotoshopBrightnessContrastDescriptorBlockKey{'C', 'g', 'E',
                                                                                    'd'};
inline constexpr std::array<char, 4> kPhotoshopColorBalanceBlockKey{'b', 'l', 'n', 'c'};
inline constexpr std::array<char, 4> kPhotoshopCurvesExtraMarker{'C', 'r', 'v', ' '};

struct BrightnessContrastDescriptorParse {
  AdjustmentSettings settings;  // kind brightness/contrast
  bool use_legacy = false;
};

// Readers: default settings with the payload's kind and that kind's fields, or nothing for
// a payload they refuse. None of them raises.

// 'levl': version 2 and at least 290 bytes after it; master, red, green, blue records.
std::optional<AdjustmentSettings> parse_photoshop_levels_adjustment(std::span<const std::uint8_t> payload);
// 'curv': a 0 byte, then a Curves preset body.
std::optional<AdjustmentSettings> parse_photoshop_curves_adjustment(std::span<const std::uint8_t> payload);
// 'hue2': version 2 and at least 14 bytes after it; bands when all six are present.
std::optional<AdjustmentSettings> parse_photoshop_hue2_adjustment(std::span<const std::uint8_t> payload);
// 'blnc': the midtones (at least 12 bytes).
std::optional<AdjustmentSettings> parse_photoshop_color_balance_adjustment(
    std::span<const std::uint8_t> payload);
std::optional<AdjustmentSettings> parse_photoshop_posterize_adjustment(
    std::span<const std::uint8_t> payload);
std::optional<AdjustmentSettings> parse_photoshop_threshold_adjustment(
    std::span<const std::uint8_t> payload);
// 'brit': always legacy settings.
std::optional<AdjustmentSettings> parse_photoshop_brightness_contrast_adjustment(
    std::span<const std::uint8_t> payload);
// 'CgEd': u32 16 and a descriptor whose "Brgh" and "Cntr" are 32-bit integers.
std::optional<BrightnessContrastDescriptorParse> parse_photoshop_brightness_contrast_descriptor(
    std::span<const std::uint8_t> payload);
// True when shadows, highlights or preserve luminosity hold non-zero bytes.
bool photoshop_color_balance_payload_has_unrendered_data(std::span<const std::uint8_t> payload);

// Writers: payloads without their block frame; values are clamped into their fields. A
// `preserved` block is the layer's first preserved block of the same key, or null.
std::vector<std::uint8_t> photoshop_levels_payload(LevelsAdjustment levels);
std::vector<std::uint8_t> photoshop_curves_payload(const CurvesAdjustment& curves,
                                                   const UnknownPsdBlock* preserved);
std::vector<std::uint8_t> photoshop_hue2_payload(const HueSaturationAdjustment& settings,
                                                 const UnknownPsdBlock* preserved);
std::vector<std::uint8_t> photoshop_color_balance_payload(const ColorBalanceAdjustment& settings,
                                                          const UnknownPsdBlock* preserved);
std::vector<std::uint8_t> photoshop_posterize_payload(const PosterizeAdjustment& settings,
                                                      const UnknownPsdBlock* preserved);
std::vector<std::uint8_t> photoshop_threshold_payload(const ThresholdAdjustment& settings,
                                                      const UnknownPsdBlock* preserved);
// 'brit', always written for brightness/contrast: the preserved payload when the settings
// are those the layer was read with, else regenerated (zeros for modern settings).
std::vector<std::uint8_t> photoshop_brightness_contrast_payload(
    const BrightnessContrastAdjustment& settings, const Layer& layer);
// 'CgEd': nothing means no block is written (legacy settings without a preserved 'CgEd').
std::optional<std::vector<std::uint8_t>> photoshop_brightness_contrast_descriptor_payload(
    const BrightnessContrastAdjustment& settings, const Layer& layer);

}  // namespace psd
}  // namespace kestro
