// "transform_layer": placing a layer at a new position and size.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Members "x", "y" (the bounds' position, -60000..60000), "width", "height" (the bounds'
// size, 1..30000): the layer is resampled to the size (scale_layer_pixels), then moved so
// that its bounds start at the position. A command that keeps the size only moves it.
void transform_layer_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
