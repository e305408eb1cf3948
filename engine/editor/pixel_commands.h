// The pixel hand-over commands other than "set_text": a new pixel layer, a new placed smart
// object, new content for a smart object, a mask and new pixels for a layer, each from the
// host's RGBA8 image.
#pragma once

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/pixel_buffer.h"

namespace kestro {

void add_image(State& state, const json& command, const PixelBuffer& image);
void place_image(State& state, const json& command, const PixelBuffer& image);
void replace_smart_object(State& state, const json& command, const PixelBuffer& image);
void put_mask(State& state, const json& command, const PixelBuffer& image);
void set_layer_pixels(State& state, const json& command, const PixelBuffer& image);

}  // namespace kestro
