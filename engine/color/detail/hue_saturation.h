// The hue/saturation case of the per-colour adjustment, shared inside the colour library.
#pragma once

#include "color/adjustment_settings.h"
#include "model/rgb_color.h"

namespace kestro {

// Places the colour on the 1530-unit hue wheel, applies the hue bands, the lightness
// ramp and the master hue and saturation, or colorizes it. Re-entrant; keeps one
// lightness ramp per thread.
RgbColor apply_hue_saturation(RgbColor color, const HueSaturationAdjustment& settings);

}  // namespace kestro
