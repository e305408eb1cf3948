// The magic wand: a selection of the pixels whose colour matches the clicked one.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "editor/selection.h"

namespace kestro {

// The selection of "wand" over one layer's pixels: members "x", "y" (0, -60000..60000),
// "tolerance" (32, 0..255), "contiguous" (true), "layerId", "sampleMerged" (false). The
// selection covers the layer's bounds, not clipped to the canvas. Sampling the merged
// image is not available yet and is refused as an unknown command.
Selection wand_selection(const State& state, const json& command);

// "wand": reads the member "mode", then combines wand_selection with the selection by it.
void wand_command(State& state, const json& command);

}  // namespace kestro
