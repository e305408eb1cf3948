// Moving a layer with its subtree.
#pragma once

#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Moves the layer and every descendant by (dx, dy), with the metadata tied to their
// positions. Fails with "图层位置已锁定。" when any of them is locked in position (its own
// lock or an enclosing group's), with "参数超出范围：x" or "参数超出范围：y" when a
// position would leave the 32-bit range, and with "移动距离过远：矢量路径将超出文件可保存的范围。"
// when a point of a moved vector shape or vector mask would leave what a file of the
// document holds (128 canvas widths or heights from the origin), where the file would keep
// it at the limit and the shape would lose its form.
void translate_layer(State& state, Layer& layer, int dx, int dy);

}  // namespace kestro
