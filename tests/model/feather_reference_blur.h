// The feather blur of a whole plane written from its definition, for tests to compare the
// engine's blurs with: for each radius r above 0 in turn, a horizontal then a vertical pass, each
// sample the rounded mean (sum + r) / (2r + 1) of the 2r + 1 samples centred on it, positions past
// either end of the line reading its end sample. Any radius up to 2^31 - 1 is worked out in
// O(line) steps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestro::test {

// Blurs the `count` samples at line[0], line[step], ... with radius r.
inline void reference_feather_line(std::uint16_t* line, std::size_t count, std::size_t step, std::int64_t r) {
  const auto n = static_cast<std::int64_t>(count);
  std::vector<std::uint64_t> prefix(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + line[i * step];
  const std::uint64_t first = line[0];
  const std::uint64_t last = line[(count - 1) * step];
  for (std::int64_t x = 0; x < n; ++x) {
    const std::int64_t lo = x - r;
    const std::int64_t hi = x + r;
    std::uint64_t sum = prefix[std::size_t(std::min(hi, n - 1) + 1)] - prefix[std::size_t(std::max<std::int64_t>(lo, 0))];
    if (lo < 0) sum += std::uint64_t(-lo) * first;
    if (hi > n - 1) sum += std::uint64_t(hi - (n - 1)) * last;
    line[std::size_t(x) * step] = static_cast<std::uint16_t>((sum + std::uint64_t(r)) / (2 * std::uint64_t(r) + 1));
  }
}

inline void reference_feather_blur(std::vector<std::uint16_t>& plane, int width, int height,
                                   const std::array<int, 3>& radii) {
  for (const int r : radii) {
    if (r <= 0) continue;
    for (int y = 0; y < height; ++y) {
      reference_feather_line(plane.data() + std::size_t(y) * std::size_t(width), std::size_t(width), 1, r);
    }
    for (int x = 0; x < width; ++x) {
      reference_feather_line(plane.data() + x, std::size_t(height), std::size_t(width), r);
    }
  }
}

}  // namespace kestro::test
