// Curves built from the black, gray and white points picked with the eyedroppers.
#pragma once

#include "color/adjustment_settings.h"
#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

struct CurvesEyedropperSamples {
  RgbColor black;
  bool has_black = false;
  RgbColor gray;
  bool has_gray = false;
  RgbColor white;
  bool has_white = false;
};

// Per channel a curve that maps the black sample to 0, the white sample to 255 and the
// gray sample (when there is room between them) to 128; the composite stays identity.
CurvesAdjustment curves_adjustment_from_eyedropper_samples(const CurvesEyedropperSamples& samples);

}  // namespace kestro
