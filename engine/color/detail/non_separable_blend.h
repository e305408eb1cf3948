// The hue, saturation, color and luminosity modes on colours of unit doubles, shared by
// the blends of encoded bytes and of linear-light values.
#pragma once

#include <array>

#include "model/blend_mode.h"

namespace kestro {

// Red, green and blue, each 0..1.
using RgbDouble = std::array<double, 3>;

// SetLum and SetSat of the PDF blend modes (hue, saturation, color; any other mode is
// taken as luminosity). The result may lie a rounding error outside 0..1.
RgbDouble blend_non_separable_unit(const RgbDouble& source, const RgbDouble& backdrop,
                                   BlendMode mode);

}  // namespace kestro
