// The document rectangles a layer can affect: pixel bounds, bounds widened by effects, and
// the render bounds of layers and groups.
#pragma once

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// {x - n, y - n, width + 2n, height + 2n}, saturating at the 32-bit limits; neither the
// sign of n nor emptiness is checked.
Rect outset_rect(Rect r, int n);
// `bounds` intersected with `clip` outset by max(padding, 0): the part of an effect's mask
// area that can reach the clip rectangle.
Rect clipped_mask_bounds(Rect bounds, Rect clip, int padding);
// The layer's bounds, or {0, 0, pixel width, pixel height} when they are empty.
Rect layer_pixel_bounds(const Layer& layer);
// The layer has a vector mask that is not disabled.
bool layer_has_enabled_vector_mask(const Layer& layer);
// `bounds` outset by layer_effect_padding(layer); unchanged when empty or unpadded.
Rect layer_bounds_with_effects(const Layer& layer, Rect bounds);
// A group: the union of its children's render bounds outset by its own style's padding.
// Any other layer: its bounds outset by its effect padding. Empty results stay unpadded.
Rect layer_render_bounds(const Layer& layer);

}  // namespace kestro
