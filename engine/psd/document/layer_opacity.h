// A layer's opacity and fill opacity as a file stores them: one byte, 0 to 255.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestro::psd {

// The byte a file stores for an opacity of 0..1: the nearest one.
inline std::uint8_t opacity_byte(float opacity) {
  const long rounded = std::lround(static_cast<double>(opacity) * 255.0);
  return static_cast<std::uint8_t>(std::clamp<long>(rounded, 0, 255));
}

// The opacity a stored byte reads back as.
inline float opacity_from_byte(std::uint8_t byte) { return static_cast<float>(byte) / 255.0f; }

// The opacity as a written file keeps it, so that an edited document renders as it will
// after it is written and opened again.
inline float stored_opacity(float opacity) { return opacity_from_byte(opacity_byte(opacity)); }

}  // namespace kestro::psd
