// Turning a pixel layer into an embedded smart object, and giving an embedded smart object
// new content for every layer that shows it.
#pragma once

#include <cstdint>

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Converts the layer in place (it may be in the state's document or about to join it): its
// pixels become a new embedded source (a one-layer PSD file made by this engine), the layer
// keeps them as its preview and gains a placement at its bounds and a new placed-layer
// block. Fails with the messages of editable_pixels and rgba_pixels.
void convert_smart(State& state, Layer& layer);

// The image (RGBA8) becomes the new content of the layer's embedded source; every layer
// showing that source is drawn again from it at its own size. Nothing changes when the
// layer or any other instance cannot be redrawn, the source is linked, or an instance's
// pixels are locked.
void replace_smart(State& state, std::uint64_t layer_id, const PixelBuffer& image);

// "convert_smart_object".
void convert_smart_object_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
