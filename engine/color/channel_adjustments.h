// Per-channel adjustment functions: posterize, threshold luminance, brightness/contrast.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// The value snapped to one of n = max(levels, 2) evenly spaced levels over 0..255: the
// 256 inputs fall into n equal bins, bin k giving floor(k·255/(n − 1)).
std::uint8_t posterize_channel_value(std::uint8_t value, int levels);

// (30·r + 59·g + 11·b + 49) div 100: the luminance the Threshold adjustment compares,
// rounded to the nearest integer with halves going down.
std::uint8_t threshold_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// One channel through Brightness/Contrast; the amounts are clamped here (legacy: both
// -100..100; modern: brightness -150..150, contrast -50..100).
std::uint8_t brightness_contrast_channel_value(std::uint8_t value, int brightness, int contrast,
                                               bool use_legacy);

}  // namespace kestro
