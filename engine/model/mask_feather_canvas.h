// Keeps the feather canvas of feathered layer masks in step with the document canvas.
#pragma once

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Gives every mask in the subtree whose feather is above 0 the feather canvas `canvas`.
// Only layers whose mask changes, and the groups above them, have revisions advanced.
void sync_layer_mask_feather_canvas(Layer& layer, Rect canvas);

}  // namespace kestro
