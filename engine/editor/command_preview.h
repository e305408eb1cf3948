// Previews: the document as one command would leave it, rendered without committing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/editor.h"

namespace kestro {

// Whether the op may be previewed: its row of the op table says so.
bool preview_allows(std::string_view op);

// The work of dazo_editor_preview after its output parameters are checked: parses the
// command, refuses ops outside the preview list ("此命令不支持临时预览：" + op) and a null
// editor ("编辑文档已关闭。"), copies the current state (and the open edit) under the
// editor's lock, applies the command to the copy without the lock and renders it with
// render_document. The editor is left as it was: no revision, history or saved status
// changes.
std::uint8_t* preview_command(Editor* editor, const char* command_json, int max_side,
                              int* out_width, int* out_height, std::size_t* out_len);

}  // namespace kestro
