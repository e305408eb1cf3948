// The distortion kernels of the built-in filters: Twirl, Wave and Pinch/Bloat map each output
// pixel back to a point of the snapshot.
#pragma once

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Pixels within radius percent (1 to 100) of half the shorter side from the centre (center_x,
// center_y percent of the size - 1) are turned by up to `angle` degrees (-720 to 720) at the
// centre, fading to none at the radius; whole snapshot pixels are copied. Stage 5 rows.
void apply_twirl_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int angle, int radius, double center_x,
                           double center_y, const FilterProgress* progress);

// Each pixel sampled (bilinear) `amplitude` pixels (0 to 999) sideways by a sine of its row and
// half that much vertically by a sine of its column, of `wavelength` pixels (4 to 999), shifted
// by `phase` degrees (0 to 360). Stage 4 rows.
void apply_wave_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amplitude, int wavelength, int phase,
                          const FilterProgress* progress);

// Pixels within the radius drawn towards (amount above 0) or pushed from (below 0) the centre
// by up to 75 % of amount percent (-100 to 100); bilinear samples. Stage 4 rows.
void apply_pinch_bloat_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int amount, int radius,
                                 double center_x, double center_y, const FilterProgress* progress);

}  // namespace kestro
