// SplitMix64-hashed dissolve noise in document coordinates.
#include "color/dissolve.h"

#include <cmath>

namespace kestro {

// Hashes the pixel and the field into a 24-bit number and returns 1 when it lies below the
// coverage scaled to 2^24, so the answer needs no stored state.
float dissolve_coverage(int x, int y, float coverage, DissolveField field) {
  if (!(coverage > 0.0f)) {
    return 0.0f;
  }
  if (coverage >= 1.0f) {
    return 1.0f;
  }
  constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
  const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
                            static_cast<std::uint32_t>(x);
  std::uint64_t z =
      (key ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(field)) * kGolden)) + kGolden;
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  const std::uint64_t h = z >> 40;  // top 24 bits
  // Coverage 0.5 gives 8388608, and exactly half of the 2^24 values of h lie below it.
  const long threshold = std::lroundf(coverage * 16777216.0f);
  return threshold > static_cast<long>(h) ? 1.0f : 0.0f;
}

}  // namespace kestro
