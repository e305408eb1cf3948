// Reading the engine's own adjustment block 'klAD' (read only; adjustments are saved in
// Photoshop's standard blocks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "color/adjustment_settings.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// Levels, legacy curve outputs, hue/saturation and colour balance values, an optional
// colorize record and, for curves, an optional "CRV2" extension with four full curves.
// Nothing for a wrong magic or version or a payload shorter than 127 bytes; a damaged
// extension is ignored. Never raises. Hue, saturation, lightness and colour balance values
// are returned as stored, unclamped.
std::optional<AdjustmentSettings> parse_kestro_adjustment(std::span<const std::uint8_t> payload);

}  // namespace psd
}  // namespace kestro
