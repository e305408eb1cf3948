// Hit testing: the layer whose pixels lie under a canvas point.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/layer.h"

namespace kestro {

// Over one list bottom to top: the id of the topmost layer whose coverage at (x, y) is
// above 0 (inside a group, the child's id, never the group's), and the coverage summed
// over the list; (0, 0) when nothing is hit. A layer's coverage is its pixel alpha times
// its fill opacity, opacity and enabled raster mask; a clipped layer's is further
// multiplied by its base's. Hidden layers and layers of opacity 0 are not hit; adjustment
// layers are skipped and never become a clipping base.
std::pair<std::uint64_t, float> hit_layers(const std::vector<Layer>& layers, int x, int y);

}  // namespace kestro
