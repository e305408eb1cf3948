// What the readers and writers of placed-layer blocks share: the "soLD" descriptor reader
// and the comparison of the eight corner coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "psd/codec/descriptor.h"
#include "psd/smart_objects/placed_layer_block.h"

namespace kestro::psd {

// The eight numbers of a "VlLs" of exactly eight "doub" items; nothing for a null value,
// another type, another count or another item type.
std::optional<std::array<double, 8>> transform_from_list(const DescriptorValue* value);

// True when some coordinate differs by more than 1e-6.
bool transforms_differ(const std::array<double, 8>& a, const std::array<double, 8>& b);

// The record of a "SoLd"/"SoLE" payload; nothing when the header, the descriptor, "Idnt" or
// "Trnf" do not read. Never raises for bad data.
std::optional<PlacedLayerInfo> parse_sold_block(std::span<const std::uint8_t> payload);

}  // namespace kestro::psd
