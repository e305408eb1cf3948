// The placed-layer blocks of a layer record ("SoLd"/"SoLE" and the older "PlLd"/"plLd") as
// one record: where the smart object's source lies, its warp, its smart filters and
// whether the engine may render it itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/export.h"
#include "model/smart_filter_stack.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_warp.h"

namespace kestro KESTRO_API {
namespace psd {

struct PlacedLayerInfo {
  // Source id, corners, optional non-affine corners, size, resolution, type, anti-alias.
  SmartObjectPlacement placement;
  // This instance's id ("placed"); keys the document's smart-filter result records.
  std::string placed_uuid;
  // Why the file's preview pixels must be kept: "legacy" (the older block), "warp" (a warp
  // the engine's meshes cannot hold), "non_affine" (the corners are no affine image of a
  // rectangle), "filters" (smart filters), or empty when the engine can render it.
  std::string lock_reason;
  std::optional<SmartFilterStack> smart_filters;
  // Kept only when it warps something; a style warp's mesh is generated here.
  std::optional<SmartObjectWarp> warp;
};

// The record of a placed-layer block's payload (without key and length), by its key:
// "SoLd" and "SoLE" hold a "soLD" descriptor, "PlLd" and "plLd" the older "plcL" form.
// Nothing for another key, another version or damaged data; never raises for bad data.
std::optional<PlacedLayerInfo> parse_placed_layer_block(std::string_view key,
                                                        std::span<const std::uint8_t> payload);

}  // namespace psd
}  // namespace kestro
