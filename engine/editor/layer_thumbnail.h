// Layer thumbnails: one layer rendered alone, cropped to its bounds and shrunk to fit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor/editor.h"

namespace kestro {

// The work of dazo_editor_render_layer after its output parameters are zeroed: the layer
// named by the decimal text `layer_id`, made visible, unclipped and normal, alone on a copy
// of the document (sizes, channels and stores kept), cropped to its bounds (a group shows
// the whole canvas), shrunk so that the longer side is at most `max_side` before it is
// composited, and rendered like dazo_editor_render. The editor is locked only while its
// state is copied. Fails with "缩略图参数无效。", "编辑文档已关闭。", "图层 ID 无效。", "图层不存在。",
// "调整图层没有独立像素缩略图。", the canvas limit's message and "图层缩略图裁剪失败。".
std::uint8_t* render_layer_thumbnail(Editor* editor, const char* layer_id, int max_side,
                                     int* out_width, int* out_height, std::size_t* out_len);

}  // namespace kestro
