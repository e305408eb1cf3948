// "merge_down": the target layer merged into the layer below it.
#pragma once

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// The two layers, as the compositor renders them together on the canvas (with the
// document's patterns and smart-object sources), become one canvas-sized pixel layer with
// the lower layer's id and name, which becomes active. Both must be unclipped, normal
// non-group, non-adjustment layers, and the lower one may be neither fully locked nor
// locked in its image pixels. Fails with "下方没有图层。", "下方图层已锁定，不能合并。" and
// "当前合并仅支持两个普通混合、非剪贴的非分组图层。".
void merge_down_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
