// The colour test of the magic wand and the flood fill: do two pixels match within a tolerance.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// Compares the first min(channels, 4) bytes of the pixel at `a` with the reference at `b`.
// No channels: true. A tolerance below 1: every compared byte must be equal. Otherwise the
// sum of the squared differences must be at most 4 x min(tolerance, 255)^2, so 255 accepts
// any pair of up to four channels.
bool color_within_tolerance(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t channels,
                            int tolerance);

}  // namespace kestro
