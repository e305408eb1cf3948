// How a layer's style relates to the effects blocks it kept from the file.
#pragma once

#include <string_view>

#include "model/layer.h"

namespace kestro::psd {

// 'lfx2', 'lfxs', 'lrFX' and 'lmfx': the blocks that hold a layer's effects.
bool is_effects_block_key(std::string_view key);

// True when the layer's effects are no longer what its preserved effects blocks say, so
// those blocks must not be written again. Effects blocks are kept as read and not turned
// into style records, so a layer read from a file has no effect records; any record
// present was made after reading.
bool style_effects_changed_since_read(const Layer& layer);

// True when the style needs an effects block of its own: an enabled effect or a satin.
bool style_needs_effects_block(const LayerStyle& style);

}  // namespace kestro::psd
