// The raster mask commands: adding a mask from the selection, removing, inverting,
// enabling and disabling it.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

void add_mask_command(State& state, Layer& layer);
void remove_mask_command(Layer& layer);
void invert_mask_command(Layer& layer);
void set_mask_enabled_command(Layer& layer, const json& command);

}  // namespace kestro
