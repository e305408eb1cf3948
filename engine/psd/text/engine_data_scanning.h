// Scanners of the EngineData text inside a type-tool block: the layer text, font size, fill
// colour and anti-alias setting, found by byte search without building a tree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/export.h"
#include "model/rgb_color.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro KESTRO_API {
namespace psd {

// The first non-empty "/Text (...)" string, decoded to UTF-8 with line breaks as LF and
// trailing line breaks removed.
std::optional<std::string> extract_engine_data_text(std::span<const std::uint8_t> bytes);
// The first positive "/FontSize", rounded and clamped to 1..8192.
std::optional<int> extract_engine_data_font_size(std::span<const std::uint8_t> bytes);
// The first "/FillColor << /Type t /Values [ ... ] >>" that gives a gray, RGB or CMYK colour.
std::optional<RgbColor> extract_engine_data_fill_color(std::span<const std::uint8_t> bytes,
                                                       const CmykColorConverter& converter);
// The number after the first "/AntiAlias", rounded and clamped to 0..16.
std::optional<int> extract_engine_data_anti_alias(std::span<const std::uint8_t> bytes);

}  // namespace psd
}  // namespace kestro
