// "rasterize_layer": a text, vector or smart-object layer becomes a plain pixel layer.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Drops the layer's smart-object data, its text metadata and type blocks and its vector
// shape; its pixels stay as they are drawn. An adjustment-kind layer without recognised
// settings is replaced by a pixel layer with its id, name, bounds, opacity, visibility,
// blend mode, clipping, style and mask. Fails with "图层像素已锁定。" and "分组或调整图层暂不支持
// 单独栅格化。".
void rasterize(State& state, Layer& layer);

void rasterize_layer_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
