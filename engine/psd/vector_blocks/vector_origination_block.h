// The "vogk" origination block of shape layers: how each shape group was drawn (rectangle,
// rounded rectangle, line, ellipse) as live-shape records, read, written and checked for
// covering a path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/live_shape_params.h"
#include "model/unknown_psd_block.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {
namespace psd {

// The records of "keyDescriptorList", one per object item in order; a record of a kind
// not modelled keeps its descriptor bytes. Nothing when the descriptor does not read or the
// list is missing or mistyped; an empty list gives an empty result. Never throws except on
// allocation failure.
std::optional<std::vector<LiveShapeParams>> parse_vector_origination_block(
    std::span<const std::uint8_t> payload);

// The "vogk" payload: the template's own bytes when it reads back to exactly these records,
// else a block built anew (records kept raw are written from their bytes, and left out
// when those do not read).
std::vector<std::uint8_t> vector_origination_block_payload(std::span<const LiveShapeParams> records,
                                                           const UnknownPsdBlock* template_block);

// Every subpath's shape group has a record that describes it (kinds 1 to 4, or a kind-5
// record whose kept bytes read); true for a path without subpaths, false without records.
bool origination_covers_path_groups(const VectorPath& path,
                                    std::span<const LiveShapeParams> records);

}  // namespace psd
}  // namespace kestro
