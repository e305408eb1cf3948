// A layer's effects reference point, kept in its preserved "fxrp" PSD block: the origin to
// which its linked pattern overlays and pattern fills are aligned.
#pragma once

#include <utility>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// The point of the first "fxrp" block holding exactly 16 bytes (x then y, big-endian
// doubles) and two finite numbers; (0, 0) without one.
std::pair<double, double> layer_effects_reference_point(const Layer& layer);
// Rewrites the first "fxrp" block (resized to 16 bytes, keeping its place, long-length
// flag and ordinal) or appends a new one. Always advances the render and content
// revisions.
void set_layer_effects_reference_point(Layer& layer, double x, double y);

}  // namespace kestro
