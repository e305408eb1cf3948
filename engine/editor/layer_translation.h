// Moving a layer with its subtree.
#pragma once

#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Moves the layer and every descendant by (dx, dy), with the metadata tied to their
// positions. Fails with "图层位置已锁定。" when any of them is locked in position (its own
// lock or an enclosing group's), and with "参数超出范围：x" or "参数超出范围：y" when a
// position would leave the 32-bit range.
void translate_layer(State& state, Layer& layer, int dx, int dy);

}  // namespace kestro
