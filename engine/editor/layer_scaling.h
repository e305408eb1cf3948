// Resampling one layer to a new size: "scale_layer", and the size change of
// "transform_layer".
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Resamples the layer to width x height, keeping its top-left corner; nothing happens, and
// nothing is checked, when the size is the bounds' size. A smart object is rendered again
// from its embedded source, which must be a plain 8-bit RGB image made by this engine, and
// its placement spans the new bounds; any other layer must have editable pixels and no
// mask. Fails with the messages of the smart-object checks, "图层像素已锁定。" and
// "带蒙版图层暂不支持独立缩放。".
void scale_layer_pixels(State& state, Layer& layer, int width, int height);

// "width", "height" (the bounds' size, 1..30000).
void scale_layer_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
