// The text form of a 2-D affine transform kept in layer metadata, and composition.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/export.h"

namespace kestro KESTRO_API {

// a, b, c, d, tx, ty: (x, y) maps to (a x + c y + tx, b x + d y + ty).
using AffineTransform = std::array<double, 6>;

// Six numbers separated by whitespace of any kind and amount; anything after the sixth is
// ignored. Nothing when fewer than six numbers can be read or one is infinite or NaN.
// Commas do not separate. Independent of the process locale.
std::optional<AffineTransform> parse_layer_affine_transform(std::string_view text);

// The six numbers with 17 significant digits ("%.17g" in the "C" locale), one space
// apart: the identity moved by 12.5, -3 reads "1 0 0 1 12.5 -3".
std::string serialize_layer_affine_transform(const AffineTransform& transform);

// outer x inner: applies `inner` first, then `outer`.
AffineTransform compose_layer_affine_transform(const AffineTransform& outer,
                                               const AffineTransform& inner);

}  // namespace kestro
