// Filtering part of an image: for the built-in filters whose result at a pixel depends only on
// the source near that pixel (and, for Add Noise, on where the pixel lies), a crop that holds
// that neighbourhood of a region gives, inside the region, the bytes that filtering the
// whole image gives; the crop's edges that are the image's own edges repeat their pixels
// just as the image's do.
#pragma once

#include <optional>

#include "filters/filter_invocation.h"
#include "filters/filter_registry.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro {

// How many pixels beyond a region, on every side, a crop must hold for the invocation: the
// reach its filter's row in the table of built-in filters states for it. Empty for an
// invocation the registry refuses or does not run with the built-in executor, and for a
// filter that states no reach for it.
std::optional<int> filter_region_reach(const FilterRegistry& registry, const FilterInvocation& invocation);

// Applies the invocation to `part`, the pixels of an image from its pixel (origin_x,
// origin_y) on, as FilterRegistry::apply does (same checks, same exceptions) but through the
// built-in executor told where the part lies: Add Noise gives every pixel the noise of its
// place in the whole image. Only the pixels of `needed` (in the part's coordinates) are
// promised: the Gaussian blur leaves the columns outside it 0. An invocation the built-in
// executor does not run is applied to the part as to a whole image.
void apply_filter_to_part(const FilterRegistry& registry, const FilterInvocation& invocation, PixelBuffer& part,
                          int origin_x, int origin_y, Rect needed);

}  // namespace kestro
