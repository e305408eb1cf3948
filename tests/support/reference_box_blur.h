// One box-blur pass straight from its definition, the reference the feather blur is held to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestro::test {

// The rounded mean of the 2r + 1 samples centred on each one, along rows (`horizontal`) or
// columns, positions beyond the ends taking the end sample.
inline std::vector<std::uint16_t> reference_box_pass(const std::vector<std::uint16_t>& in, int width, int height,
                                                     int r, bool horizontal) {
  std::vector<std::uint16_t> out(in.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint64_t sum = 0;
      for (int k = -r; k <= r; ++k) {
        const int sx = horizontal ? std::clamp(x + k, 0, width - 1) : x;
        const int sy = horizontal ? y : std::clamp(y + k, 0, height - 1);
        sum += in[std::size_t(sy) * std::size_t(width) + std::size_t(sx)];
      }
      out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
          std::uint16_t((sum + std::uint64_t(r)) / std::uint64_t(2 * r + 1));
    }
  }
  return out;
}

}  // namespace kestro::test
