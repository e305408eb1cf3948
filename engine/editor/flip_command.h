// "flip_layer": mirroring the target layer about the centre of its bounds.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// "axis": "vertical" mirrors top to bottom, any other text ("horizontal" by default) left
// to right; pixels, mask, text transform and vector data follow. The layer must have
// editable pixels.
void flip_layer_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
