// The smoothstep falloff over chamfer distances used by the outer glow's precise technique.
#include "styles/mask_falloff.h"

#include <algorithm>
#include <cstddef>

#include "color/clamp.h"
#include "styles/detail/mask_plane.h"
#include "styles/distance_transform.h"

namespace kestro::render_detail {

// Clamping first pins inputs outside 0..1 to the end values; t = 0.25 gives 0.0625 x 2.5 =
// 0.15625.
float smoothstep_unit(float t) {
  const float c = clamp_unit(t);
  return c * c * (3.0f - 2.0f * c);
}

// With size 10 and spread 50 the core is 5, so distance 6 gives t = 0.2 and alpha 1 - 0.104 =
// 0.896.
float layer_style_falloff_alpha(float distance, float size, float spread) {
  const float s = non_negative(size);
  if (s <= 0.0f) {
    return distance <= 0.0f ? 1.0f : 0.0f;
  }
  // Tested before the spread, so that even a full spread ends at the size.
  if (distance > s) {
    return 0.0f;
  }
  const float e = clamp_unit(spread / 100.0f);
  if (e >= 0.999f) {
    return 1.0f;
  }
  const float core = e * s;
  if (distance <= core) {
    return 1.0f;
  }
  // The lower bound keeps the divisor from nearing zero for very small sizes.
  const float t = clamp_unit((distance - core) / std::max(s - core, 0.001f));
  return 1.0f - smoothstep_unit(t);
}

std::vector<float> distance_falloff_mask(const std::vector<float>& mask, int w, int h, float size,
                                         float spread) {
  if (mask.empty()) {
    return {};
  }
  std::vector<float> result;
  std::vector<float> strength;
  chamfer_distance_and_strengths(mask, w, h, result, strength);
  const bool sized = non_negative(size) > 0.0f;
  // The result plane still holds distances here, so each one is read before its alpha replaces it.
  for (std::size_t p = 0; p < result.size(); ++p) {
    const float distance = result[p];
    if (sized) {
      result[p] = strength[p] * layer_style_falloff_alpha(distance, size, spread);
    } else {
      result[p] = distance <= 0.0f ? strength[p] : 0.0f;
    }
  }
  return result;
}

}  // namespace kestro::render_detail
