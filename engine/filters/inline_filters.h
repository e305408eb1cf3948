// The built-in filters that the executor computes itself: invert, grayscale (desaturate),
// sepia and sharpen.
#pragma once

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Per-pixel filters, then a mix with the snapshot by amount percent; rows report (y, 2H, 0),
// the mix H to 2H. Alpha is never written.
void invert_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                          const FilterProgress* progress);
// Luma (30 R + 59 G + 11 B) / 100 in all three colour channels.
void grayscale_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                             const FilterProgress* progress);
void sepia_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                         const FilterProgress* progress);

// Each colour channel plus amount percent of its four-neighbour Laplacian, read from the
// snapshot with edge pixels standing in for missing neighbours; stage 2.
void sharpen_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                           const FilterProgress* progress);

}  // namespace kestro
