// Layer-style contours as 256-entry lookup tables: the linear test, the table built from
// the contour's spline pieces, and sampling at a fractional position.
#pragma once

#include <array>

#include "model/export.h"
#include "model/layer_style.h"

namespace kestro KESTRO_API {

// True for a contour without points, or with exactly (0, 0) then (255, 255) as stored.
bool style_contour_is_linear(const StyleContour& contour);

// Entry i is the output byte for input i. Points are clamped to 0..255, sorted by input and
// merged where they share an input (the last stored wins); corner points split the curve
// into natural cubic spline pieces; the table is flat before the first and after the last
// point. Fewer than two points give the identity.
std::array<unsigned char, 256> build_style_contour_lut(const StyleContour& contour);

// The table at t in 0..1 (clamped; not-a-number reads entry 0), as a value 0..1: linear
// between neighbouring entries when interpolate is set, else the nearest entry.
float sample_style_contour_lut(const std::array<unsigned char, 256>& table, float t,
                               bool interpolate);

}  // namespace KESTRO_API
