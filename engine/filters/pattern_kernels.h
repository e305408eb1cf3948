// The pattern kernels of the built-in filters: Clouds (fractal value noise between two colours)
// and Color Halftone (a rotated dot screen per colour channel).
#pragma once

#include <array>
#include <cstdint>

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"

namespace kestro {

// Paints value noise of `detail` octaves (1 to 8) with the coarsest lattice `scale` pixels
// (12 to 512) apart, its contrast stretched by 1 + contrast / 65 (contrast 0 to 100), between the
// background (0) and the foreground (1); alpha becomes 255. The input is never read; the pattern
// depends only on position, settings and seed. Stage 7 rows.
void apply_clouds_to_pixels(PixelBuffer& target, RgbColor foreground, RgbColor background, int scale, int detail,
                            int contrast, int seed, const FilterProgress* progress);

// The noise of Clouds at (x, y), stretched about 0.5 by `contrast_factor` and clamped to 0..1.
double clouds_value(int x, int y, int scale, int octaves, double contrast_factor, std::uint32_t seed);

// Screens each colour channel with round dots in cells of cell_size pixels (4 to 127), red at
// 15, green at 75 and blue at 0 degrees, the dot size from the channel's darkness stretched by
// 1 + contrast / 50, mixed intensity percent (0 to 100) over the snapshot. Alpha from the
// snapshot. Stage 9 rows.
void apply_color_halftone_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int cell_size, int intensity,
                                    int contrast, const FilterProgress* progress);

// The screen of Color Halftone with the dot level (0..1) of every channel value given: out =
// ((100 - intensity) q + intensity ink + 50) / 100. Writes every pixel of the target.
void color_halftone_screen(PixelBuffer& target, const PixelBuffer& snapshot, int cell_size, int intensity,
                           const std::array<double, 256>& level, const FilterProgress* progress);

}  // namespace kestro
