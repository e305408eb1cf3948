// Applying adjustment settings to colours and pixels, and their 256-entry lookup tables.
#pragma once

#include "color/adjustment_settings.h"
#include "color/curve_lut.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// Per-channel tables equivalent to the adjustment. When valid is false (hue/saturation
// and threshold, which depend on the whole colour) the table must not be used.
struct AdjustmentLut {
  RgbLut table{};
  bool valid = false;
};

// The colour after the adjustment of the settings' kind; an unknown kind changes nothing.
// Re-entrant; curves keep their combined tables in a per-thread cache.
RgbColor apply_adjustment_to_color(RgbColor color, const AdjustmentSettings& settings);

// Adjusts the first three channels of every pixel of an 8-bit buffer with at least three
// channels, through the lookup table where there is one; other buffers are left as
// they are, and so are further channels (alpha).
void apply_adjustment_to_pixels(PixelBuffer& pixels, const AdjustmentSettings& settings);

AdjustmentLut build_adjustment_lut(const AdjustmentSettings& settings);

// Adjusts the first three channels of `count` 8-bit pixels `step` bytes apart, through `lut`
// when it is valid (build_adjustment_lut of the same settings), else colour by colour.
void apply_adjustment_to_run(std::uint8_t* pixels, std::size_t count, std::size_t step,
                             const AdjustmentSettings& settings, const AdjustmentLut& lut);

// False when the settings of the kind in force change no colour (identity levels or
// curves, zero deltas); invert, posterize and threshold always have an effect.
bool adjustment_has_effect(const AdjustmentSettings& settings);

}  // namespace kestro
