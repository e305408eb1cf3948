// Per-pixel tone and colour steps of the composite looks: tint, contrast about a pivot, a
// weighted mix with another buffer and saturation about the luma. Colour channels only; rows
// reported with stage 0.
#pragma once

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// R, G, B each plus its offset, clamped; nothing (no report) below three channels.
void tint_filter_pixels(PixelBuffer& buffer, int red, int green, int blue, const FilterProgress* progress);
// Each colour value v becomes (v - pivot) x factor + pivot, truncated and clamped.
void adjust_contrast_filter_pixels(PixelBuffer& buffer, double factor, int pivot, const FilterProgress* progress);
// Each colour value becomes ((100 - a) x target + a x layer + 50) / 100 for amount a (0 to
// 100); nothing (no report) when the two buffers differ in format or size.
void blend_overlay_filter_pixels(PixelBuffer& target, const PixelBuffer& layer, int amount,
                                 const FilterProgress* progress);
// Each of R, G, B moved away from the integer luma by factor, truncated and clamped; nothing
// (no report) below three channels.
void adjust_saturation_filter_pixels(PixelBuffer& buffer, double factor, const FilterProgress* progress);

}  // namespace kestro
