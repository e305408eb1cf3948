// Rounding of colour values to bytes and clamping of fractions, shared by all colour maths.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// Rounds to the nearest integer with halves away from zero (single precision, as
// lroundf) and clamps to 0..255; not-a-number gives 0.
inline std::uint8_t clamp_byte(float value) {
  if (!(value > 0.0f)) {
    return 0;
  }
  if (value >= 255.0f) {
    return 255;
  }
  // lroundf without the library call: below 2^23 the fraction v − trunc(v) is exact, so
  // comparing it with one half rounds halves away from zero exactly as lroundf does.
  const int whole = static_cast<int>(value);
  return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// 0 below 0, 1 above 1, else the value (not-a-number passes through).
inline float clamp_unit(float value) {
  if (value < 0.0f) {
    return 0.0f;
  }
  if (value > 1.0f) {
    return 1.0f;
  }
  return value;
}

}  // namespace kestro
