// The pixel hand-over: commands that arrive with an RGBA image from the host through
// dazo_editor_put_pixels.
#pragma once

#include <cstdint>

#include "editor/editor.h"

namespace kestro {

// The work of dazo_editor_put_pixels: parses the command, checks the image size (a side below
// 1 fails with "图像的宽度和高度必须至少为 1 像素：" + "W x H", a size past the limits with
// the canvas limit's text), refuses a null editor, then under the editor's lock copies the
// rows into an RGBA8 image, runs the op on a copy of the current state and commits it. An op
// that is not a pixel op, or one without a handler, fails with "未实现的像素操作：" and the
// op. Throws on failure, leaving the editor as it was.
void put_pixels(Editor* editor, const char* command_json, const std::uint8_t* rgba, int width,
                int height, int stride);

}  // namespace kestro
