// Repair of embedded PSD/PSB files whose composite PackBits rows have odd lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// A copy of an 8-bit PSD/PSB file whose composite rows are all made even by splitting a
// literal packet, or nothing when the file does not qualify (not 8-bit, raw composite, row
// counts that do not add up to the rest of the file), needs no change or cannot be
// repaired. Never raises.
std::optional<std::vector<std::uint8_t>> even_composite_rows_normalized(
    std::span<const std::uint8_t> file);

}  // namespace psd
}  // namespace kestro
