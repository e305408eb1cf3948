// The directional sweep of a mask plane that turns a drop shadow into a long shadow.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// In place: every pixel takes the maximum of itself and the L = max(|dx|, |dy|) samples
// behind it on the digital line of (dx, dy), which stretches the mask L pixels toward the
// offset. With a fade (percent), the stretched part falls off linearly to 1 - fade / 100 at
// L steps from the last covered sample. Nothing for a zero offset.
void sweep_layer_style_mask_in_place(std::vector<float>& mask, int w, int h, int dx, int dy,
                                     float fade);

}  // namespace render_detail
}  // namespace KESTRO_API
