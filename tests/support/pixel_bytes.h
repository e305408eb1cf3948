// A copy of a pixel buffer's bytes as a vector, for comparisons in tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/pixel_buffer.h"

namespace kestro::test {

inline std::vector<std::uint8_t> stored_bytes(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

inline std::vector<std::uint8_t> stored_bytes(const PixelBuffer& buffer) { return stored_bytes(buffer.const_bytes()); }

}  // namespace kestro::test
