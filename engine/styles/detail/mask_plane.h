// Guards shared by the mask toolkit: plane size checks, guarded reads of a placed plane and
// float-to-integer conversions that stay defined for not-a-number and huge settings.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/rect.h"

namespace kestro::render_detail {

// Radii and reaches derived from effect settings are held to this many pixels before they
// become integers, so that no sum of coordinates and radii can overflow.
inline constexpr int kMaxMaskRadius = 1 << 20;

// True when width and height are positive and the plane holds at least width x height
// values. The toolkit leaves planes alone that fail it instead of reading past their end.
inline bool plane_fits(const std::vector<float>& plane, int width, int height) {
  if (width <= 0 || height <= 0) {
    return false;
  }
  const std::uint64_t count =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  return plane.size() >= count;
}

// The value of a row-major plane placed at `rect` at document pixel (x, y) of rect; 0 past
// the plane's end.
inline float plane_value(const std::vector<float>& plane, Rect rect, int x, int y) {
  const std::size_t k =
      static_cast<std::size_t>(y - rect.y) * static_cast<std::size_t>(rect.width) +
      static_cast<std::size_t>(x - rect.x);
  return k < plane.size() ? plane[k] : 0.0f;
}

// max(value, 0) that also turns not-a-number into 0.
inline float non_negative(float value) { return value > 0.0f ? value : 0.0f; }

// lroundf of the value held to +-kMaxMaskRadius; not-a-number gives 0.
inline int round_radius(float value) {
  if (!(value == value)) {
    return 0;
  }
  constexpr auto kLimit = static_cast<float>(kMaxMaskRadius);
  if (value > kLimit) {
    return kMaxMaskRadius;
  }
  if (value < -kLimit) {
    return -kMaxMaskRadius;
  }
  return static_cast<int>(std::lroundf(value));
}

// The ceiling of the value held to 0..kMaxMaskRadius; not-a-number gives 0.
inline int ceil_radius(float value) {
  if (!(value > 0.0f)) {
    return 0;
  }
  constexpr auto kLimit = static_cast<float>(kMaxMaskRadius);
  if (value >= kLimit) {
    return kMaxMaskRadius;
  }
  return static_cast<int>(std::ceil(value));
}

}  // namespace kestro::render_detail
