// The pixel-painting commands: brush strokes, fills, clearing and shapes on the target
// layer's pixels.
#pragma once

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// "stroke": "points" (1..100000, each within 1000 pixels of the canvas), "erase", and the
// edit options; a dab at the first point and a segment to each next one, every pixel
// painted once at the strongest coverage the stroke gives it. "target" "mask" paints the
// layer's mask instead.
void stroke_command(State& state, Layer& layer, const json& command);
// "fill" and "clear_pixels": the selection's bounds (weighted by its coverage), or the
// whole canvas without a selection.
void fill_command(State& state, Layer& layer, const json& command);
void clear_pixels_command(State& state, Layer& layer, const json& command);
// "shape": a "rectangle" (the default), "ellipse" or "line" from "x", "y", "width" and
// "height", filled unless "fill" is false.
void shape_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
