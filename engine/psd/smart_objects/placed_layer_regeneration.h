// Rewriting the placed-layer block of an edited smart object: only the values the engine
// knows change, everything else of the block is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/smart_filter_stack.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_warp.h"

namespace kestro KESTRO_API {
namespace psd {

// What becomes of the block's smart-filter item ("filterFX").
struct SmartFilterDescriptorEdit {
  // 0: kept as read; 2: removed; any other value: brought in line with `stack`.
  std::int32_t mode = 0;
  const SmartFilterStack* stack = nullptr;
  // Empty, or one element per stack entry: the index of the item of the block's filter list
  // that the entry continues, or nothing for a new entry.
  std::vector<std::optional<std::uint64_t>> entry_sources;
};

// The payload of a "SoLd"/"SoLE" or "PlLd"/"plLd" block with the placement's source id and
// corners, and for "SoLd"/"SoLE" also its size, resolution, placed id (when not empty),
// warp and smart filters. Nothing for another key, a payload that does not read or a
// smart-filter edit that does not fit the block; never raises for bad data.
std::optional<std::vector<std::uint8_t>> regenerate_placed_layer_payload(
    std::string_view key, std::span<const std::uint8_t> payload,
    const SmartObjectPlacement& placement, const SmartObjectWarp* warp,
    std::string_view placed_id, SmartFilterDescriptorEdit edit);

}  // namespace psd
}  // namespace kestro
