// What a batch's canvas commands will rewrite, worked out before any of them runs.
#pragma once

#include <cstdint>

#include "editor/command_json.h"
#include "editor/editor_state.h"

namespace kestro {

// The pixel bytes that the canvas commands ("resize", "crop", "rotate") and new layers
// ("add_layer") among `commands` (a batch's array, checked already) will rewrite together,
// as the batch counts them: each pixel layer with its new pixels each time one of them
// rewrites it. Worked out from the
// sizes the commands state and the layers' places, following the layers through the
// commands in order, without touching a pixel. It never counts more than running the
// commands would: layers that do not match their pixels' size are left out, the count stops
// at the first command it cannot follow (a turn by any angle but quarter and half turns,
// a command that moves, resizes, adds pixels to or removes a layer, a command whose members
// do not read) and holds what was counted before it.
std::uint64_t least_batch_rewritten_bytes(const State& state, const json& commands);

}  // namespace kestro
