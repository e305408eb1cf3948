// The "set_text" command: a host-rendered text raster stored as a text layer's pixels, with
// the text model in its "kestro.text" metadata.
#pragma once

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Makes the layer "layerId" (or a new layer named "name" on top of the root list) a text
// layer showing `image` and holding the command's text, font, size, colour, weight, style,
// alignment, leading, baseline, position and box width. Drops the imported type-tool and
// text-engine blocks and every earlier text key. Fails with the command's messages.
void write_text(State& state, const json& command, const PixelBuffer& image);

}  // namespace kestro
