// The raster mask commands: adding a mask from the selection, removing, inverting,
// enabling and disabling it.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Commands on the target layer, in the signature of the op table.
void add_mask_command(State& state, Layer& layer, const json& command);
void remove_mask_command(State& state, Layer& layer, const json& command);
void invert_mask_command(State& state, Layer& layer, const json& command);
void set_mask_enabled_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
