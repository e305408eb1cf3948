// Painting on a layer's raster mask: "stroke" with "target" "mask".
#pragma once

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Paints grey into the layer's mask along "points" with the brush of "size", "softness",
// "color" and "opacity": each dab moves the mask bytes it reaches towards the colour's
// luminance (0.299 R + 0.587 G + 0.114 B; 0 with "erase") by the colour's alpha times the
// dab's falloff and the selection coverage, so overlapping dabs compound. Nothing outside
// the mask's bounds is painted. A mask without pixels first becomes a canvas-sized buffer
// of its default colour. The layer's own pixels are not looked at, so any layer with a mask
// may be painted, also one whose image pixels are locked. Fails with "图层已锁定。" for a
// fully locked layer, "请先添加图层蒙版。" without a mask, and the member readers' messages.
void mask_stroke(State& state, Layer& layer, const json& command);

}  // namespace kestro
