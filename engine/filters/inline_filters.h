// The built-in filters that the executor computes itself: the per-pixel adjustments, Sharpen,
// Edge Detect, Lens Vignette, Pixel Mosaic, Analog Grain and the automatic tone filters.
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

// Per-pixel filters without a mix; rows report (y, H, 0).
// R = G = B = 255 where the luma is at least the threshold, else 0.
void threshold_filter_pixels(PixelBuffer& target, int threshold, const FilterProgress* progress);
// Each colour channel quantised to `levels` levels.
void posterize_filter_pixels(PixelBuffer& target, int levels, const FilterProgress* progress);
// Each colour channel scaled by 1 + contrast / 100 about 128, then brightness added.
void brightness_contrast_filter_pixels(PixelBuffer& target, int brightness, int contrast,
                                       const FilterProgress* progress);

// Each colour channel plus amount percent of its four-neighbour Laplacian, read from the
// snapshot with edge pixels standing in for missing neighbours; stage 2.
void sharpen_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                           const FilterProgress* progress);

// R = G = B = strength percent of the Sobel gradient of the snapshot's luma; stage 3.
void edge_detect_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int strength,
                               const FilterProgress* progress);
// Darkens by up to strength percent with the squared distance from the centre (center_x,
// center_y percent of the size - 1), full at the farthest corner; stage 11. A 1 x 1 image is
// left alone without a report.
void vignette_filter_pixels(PixelBuffer& target, int strength, double center_x, double center_y,
                            const FilterProgress* progress);
// Blocks of block_size pixels written with the alpha-weighted mean of the snapshot's block;
// stage 8.
void pixelate_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int block_size,
                            const FilterProgress* progress);
// Position-hashed grain of -half..half added to each colour channel (half = round(0.3 x
// amount)); nothing changes for amount 1 or less, though the rows still report; stage 10.
void film_grain_filter_pixels(PixelBuffer& target, int amount, const FilterProgress* progress);
// The grain itself on the first min(channels, 3) channels of any 8-bit buffer.
void film_grain_pixels(PixelBuffer& buffer, int half, const FilterProgress* progress);

// Auto Tone (per-channel clip levels), Auto Contrast (one clip table for all three channels)
// and Auto Color (per-channel levels with gamma), then a mix by amount; stage 0 rows over 3H.
enum class AutoLevelsMode { tone, contrast, color };
void auto_levels_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, AutoLevelsMode mode, int amount,
                               const FilterProgress* progress);
// The histogram and mapping passes alone (rows 0 to 2H of 3H).
void auto_levels_pixels(PixelBuffer& target, AutoLevelsMode mode, const FilterProgress* progress);

}  // namespace kestro
