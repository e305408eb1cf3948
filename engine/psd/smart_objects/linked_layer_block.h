// The document's linked-layer blocks ("lnk2", "lnk3", "lnkD", "lnkE"): the embedded,
// external and alias source files of its smart objects. Paths of external files are data
// only: nothing here, or anywhere in the engine, opens, reads or follows them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/smart_object_store.h"

namespace kestro KESTRO_API {
namespace psd {

// Every item of a block's payload, in order, each with its bytes as read; nothing when
// the payload is not a well-formed item sequence. Never raises for bad data.
std::optional<std::vector<SmartObjectSource>> parse_linked_layer_block(
    std::span<const std::uint8_t> payload);

// The payload to write: the bytes as read while every item is unchanged; otherwise the
// items in order, read ones byte for byte (an embedded file whose composite rows had to be
// made even is put into its item), sources made in memory as new version-7 items.
std::vector<std::uint8_t> serialize_linked_layer_block(const SmartObjectLinkBlock& block);

}  // namespace psd
}  // namespace kestro
