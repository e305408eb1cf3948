// "flip_layer": mirroring the target layer about the centre of its bounds.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// "axis": "horizontal" (the default) mirrors left to right, "vertical" top to bottom;
// pixels, mask, text transform and vector data follow. The layer must have editable pixels;
// any other axis fails with "翻转方向无效：" + the axis.
void flip_layer_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
