// Lookup tables of tone curves: one curve, and the four curves of a Curves adjustment.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "color/adjustment_settings.h"
#include "model/export.h"

namespace kestro KESTRO_API {

using ChannelLut = std::array<std::uint8_t, 256>;
using RgbLut = std::array<ChannelLut, 3>;  // red, green, blue

// The natural cubic spline through the canonical form of the points, sampled at
// 0..255; flat before the first and after the last input.
ChannelLut build_curve_lut(const std::vector<CurveControlPoint>& points);

// Per channel: the channel's curve first, then the composite curve.
RgbLut build_curves_lut(const CurvesAdjustment& curves);

}  // namespace kestro
