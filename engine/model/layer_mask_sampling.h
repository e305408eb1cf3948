// How much of a layer its masks let through at a document pixel, and the coverage plane of
// a layer's pixels through its masks.
#pragma once

#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The vector mask's factor 0..1 at (x, y): 1 without a mask or with a disabled one; the
// rasterised coverage inside its raster bounds; elsewhere 1 for an empty, non-inverted
// path and 0 otherwise; weakened by the density as d v + (1 - d), d = density / 255.
float vector_mask_alpha_at(const Layer& layer, int x, int y);
// Both masks combined; the raster mask sampled at its own bounds.
float layer_mask_alpha_at(const Layer& layer, int x, int y);
// Both masks combined with the raster mask (feathered when its feather asks for it) placed
// at `mask_rect`; outside its pixels the mask's default colour applies, and its density
// weakens it.
float layer_mask_alpha_at(const Layer& layer, int x, int y, Rect mask_rect);
// The layer has a vector mask that is enabled and also clips the layer's effects.
bool layer_vector_mask_hides_effects(const Layer& layer);

// The coverage (mask x alpha) of `pixels` placed at `bounds` over `area`, row by row,
// area.width x area.height values; area coordinates are document coordinates minus
// (offset_x, offset_y). Positions the pixels do not cover stay 0; buffers without an alpha
// channel count as opaque. An empty area gives an empty vector.
std::vector<float> layer_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                    Rect area, int offset_x, int offset_y,
                                    std::optional<Rect> mask_rect);
// The same over the layer's own pixels.
std::vector<float> layer_alpha_mask(const Layer& layer, Rect bounds, Rect area, int offset_x,
                                    int offset_y, std::optional<Rect> mask_rect);

}  // namespace kestro
