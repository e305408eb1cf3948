// The fixed-point steps the Iris and Tilt-Shift blurs share: the smoothstep of a 0..65535
// position, an exact integer square root, and the mix of two pixels by a 16-bit weight.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kestro {

// (3 - 2 t) t^2 of t / 65535, scaled to 0..65535 and rounded.
inline std::int64_t smoothstep_65535(std::int64_t t) {
  return ((196605 - 2 * t) * t * t + 2147418112) / 4294836225;
}

// floor(sqrt(value)), exact for every 64-bit value.
inline std::uint64_t integer_sqrt(std::uint64_t value) {
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(value)));
  while (root > 0 && root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

// `out` becomes (65535 - weight) parts of `from` and weight parts of `toward`, each side
// weighted by its own alpha (255 without alpha): colours rounded, alpha the rounded mean;
// colour 0 when both sides are transparent. `out` may be `toward`.
inline void mix_pixels(const std::uint8_t* from, const std::uint8_t* toward, std::uint8_t* out, std::size_t channels,
                       std::uint64_t weight) {
  const bool alpha = channels >= 4;
  const std::uint64_t w_from = (65535 - weight) * (alpha ? from[3] : 255u);
  const std::uint64_t w_toward = weight * (alpha ? toward[3] : 255u);
  const std::uint64_t total = w_from + w_toward;
  for (int c = 0; c < 3; ++c) {
    out[c] = total == 0 ? 0
                        : static_cast<std::uint8_t>(
                              std::min<std::uint64_t>(255, (total / 2 + w_toward * toward[c] + w_from * from[c]) / total));
  }
  if (alpha) out[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (total + 32767) / 65535));
}

}  // namespace kestro
