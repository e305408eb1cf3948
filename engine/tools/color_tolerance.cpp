// The tolerance test between two pixels.
#include "tools/color_tolerance.h"

#include <algorithm>

namespace kestro {

bool color_within_tolerance(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t channels,
                            int tolerance) {
  const int compared = std::min<int>(channels, 4);
  if (compared == 0) return true;
  if (tolerance < 1) return std::equal(a, a + compared, b);
  const std::int64_t t = std::min(tolerance, 255);
  std::int64_t sum = 0;
  for (int i = 0; i < compared; ++i) {
    const std::int64_t d = std::int64_t{a[i]} - std::int64_t{b[i]};
    sum += d * d;
  }
  // With tolerance 10 the limit is 400: four channels each off by 10 pass, and so does a single
  // channel off by 20, but one off by 21 gives 441 and fails.
  return sum <= 4 * t * t;
}

}  // namespace kestro
