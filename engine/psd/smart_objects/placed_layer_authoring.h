// The placed-layer block of a layer that the editor turns into a smart object.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/smart_filter_stack.h"
#include "model/smart_object_placement.h"

namespace kestro KESTRO_API {
namespace psd {

// The payload of a new "SoLd" block: "soLD", version 4, descriptor version 16 and a
// placed-layer descriptor of the placement (source id, corners, size, resolution, type,
// anti-alias; no warp), the placed id and, when `stack` is not null, its smart filters;
// zero bytes to a multiple of 4. A stack that cannot be written (unsupported, empty, or an
// entry without a descriptor) raises std::runtime_error "Unsupported authored Smart Filter
// stack".
std::vector<std::uint8_t> author_placed_layer_sold_payload(const SmartObjectPlacement& placement,
                                                           std::string_view placed_id,
                                                           const SmartFilterStack* stack);

}  // namespace psd
}  // namespace kestro
