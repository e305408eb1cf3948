// The Photoshop layer id of a layer, kept in its preserved "lyid" PSD block.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// The value of the first "lyid" block with a 4-byte payload (big-endian) and a non-zero
// value; other "lyid" blocks are ignored.
std::optional<std::uint32_t> photoshop_layer_id(const Layer& layer);

// Replaces every "lyid" block by one holding `id`, at the place (and with the long-length
// flag and ordinal) of the first one, or at the end. Advances the render and content
// revisions. Throws std::invalid_argument "Photoshop layer id 0 is reserved".
void set_photoshop_layer_id(Layer& layer, std::uint32_t id);

// One past the largest id in the tree; when that is 0xFFFFFFFF, the smallest unused id
// from 1. 1 for a tree without ids.
std::uint32_t next_photoshop_layer_id(const std::vector<Layer>& layers);

}  // namespace kestro
