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

// How many pixels beyond a region, on every side, a crop must hold for the invocation, as the
// executor computes its filter: 0 for Invert, Desaturate, Sepia and Add Noise, 1 for
// Sharpen, the box radius for Box Blur, the reach of the taps or the running box for Motion
// Blur, the reach of the line plan (gaussian_line_plan_reach) for Gaussian Blur, High Pass
// and Unsharp Mask. Empty for an invocation the registry refuses or does not run with the
// built-in executor, for a motion blur that runs on lines laid across the whole image (more
// than 64 pixels long, off the axes) and for every other filter.
std::optional<int> filter_region_reach(const FilterRegistry& registry, const FilterInvocation& invocation);

// Applies the invocation to `part`, the pixels of an image from its pixel (origin_x,
// origin_y) on, as FilterRegistry::apply does (same checks, same exceptions), except that Add
// Noise gives every pixel the noise of its place in the whole image. Only the pixels of
// `needed` (in the part's coordinates) are promised: the Gaussian blur of an rgba8 part
// leaves the columns outside it 0.
void apply_filter_to_part(const FilterRegistry& registry, const FilterInvocation& invocation, PixelBuffer& part,
                          int origin_x, int origin_y, Rect needed);

}  // namespace kestro
