// "transform_layer": placing a layer at a new position and size.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Members "x", "y" (the bounds' position, -60000..60000), "width", "height" (the bounds'
// size, 1..30000). A command that keeps the size moves the layer. Resampling a layer to
// another size is not available yet and is refused as an unknown command.
void transform_layer_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
