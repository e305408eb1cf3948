// The colour test of the magic wand and the flood fill: do two pixels match within a tolerance.
// Inline: both walk every pixel of a layer through it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kestro {

// Compares the first min(channels, 4) bytes of the pixel at `a` with the reference at `b`.
// No channels: true. A tolerance below 1: every compared byte must be equal. Otherwise the
// sum of the squared differences must be at most 4 x min(tolerance, 255)^2, so 255 accepts
// any pair of up to four channels.
inline bool color_within_tolerance(const std::uint8_t* a, const std::uint8_t* b,
                                   std::uint16_t channels, int tolerance) {
  const int compared = std::min<int>(channels, 4);
  if (compared == 0) return true;
  if (tolerance < 1) return std::equal(a, a + compared, b);
  const std::int64_t t = std::min(tolerance, 255);
  std::int64_t sum = 0;
  for (int i = 0; i < compared; ++i) {
    const std::int64_t d = std::int64_t{a[i]} - std::int64_t{b[i]};
    sum += d * d;
  }
  return sum <= 4 * t * t;
}

}  // namespace kestro
