// Writing a LayerStyle as the payload of an 'lfx2' layer-effects block.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/layer_style.h"

namespace kestro KESTRO_API {
namespace psd {

// u32 0, u32 16, then a "null" descriptor: "Scl " 100 %, "masterFXSwitch" and one item per
// non-empty effect list (an object for one record, a "...Multi" list for several), every
// record written whether enabled or not. Raises "PSD field is too large: ..." only for
// lists of 2^32 entries or more.
std::vector<std::uint8_t> photoshop_lfx2_layer_style_payload(const LayerStyle& style);

}  // namespace psd
}  // namespace kestro
