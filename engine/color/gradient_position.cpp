// The position of a pixel along a gradient of each style.
#include <algorithm>
#include <cmath>
#include <limits>

#include "color/clamp.h"
#include "color/gradient.h"

namespace kestro {

namespace {

// h / |sine| or w / |cosine|, infinite when the divisor vanishes.
float span_term(float extent, float divisor) {
  const float magnitude = std::fabs(divisor);
  return magnitude > 0.000001f ? extent / magnitude : std::numeric_limits<float>::infinity();
}

}  // namespace

float gradient_position(const LayerStyleGradient& gradient, Rect rect, int x, int y,
                        GradientSpanBasis basis) {
  const bool snapped = basis != GradientSpanBasis::exact_sides;
  const auto w = static_cast<float>(rect.width);
  const auto h = static_cast<float>(rect.height);
  float cx = static_cast<float>(rect.x) + w * (0.5f + gradient.offset_x / 100.0f);
  float cy = static_cast<float>(rect.y) + h * (0.5f + gradient.offset_y / 100.0f);
  if (snapped) {
    cx = std::floor(cx) + 0.5f;
    cy = std::floor(cy) + 0.5f;
  }
  const float theta = gradient.angle * 3.1415927f / 180.0f;
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  const float span = snapped ? std::max(w * std::fabs(c) + h * std::fabs(s), 1.0f)
                             : std::max(std::min(span_term(h, s), span_term(w, c)), 1.0f);
  const float r = std::max(gradient.scale, 0.01f) * span * 0.5f;
  const float d = snapped ? std::max(std::floor(r), 1.0f) : std::max(r, 0.5f);
  const float dx = static_cast<float>(x) + 0.5f - cx;
  const float dy = static_cast<float>(y) + 0.5f - cy;
  const float along = dx * c - dy * s;
  const float across = dx * s + dy * c;
  float t = 0.0f;
  switch (gradient.style) {
    case 0:  // linear
    case 5:  // shape burst, evaluated as linear
      t = along / (2.0f * d) + 0.5f;
      break;
    case 1:  // radial
      t = std::sqrt(along * along + across * across) / d;
      break;
    case 2:  // angle
      if (along == 0.0f && across == 0.0f) {
        t = 0.25f;
      } else {
        t = std::atan2(across, along) / 6.2831855f;
        if (t < 0.0f) {
          t += 1.0f;
        }
      }
      break;
    case 3:  // reflected
      t = std::fabs(along) / d;
      break;
    case 4:  // diamond
      t = (std::fabs(along) + std::fabs(across)) / d;
      break;
    default:
      break;
  }
  if (gradient.reverse) {
    t = 1.0f - t;
  }
  return clamp_unit(t);
}

}  // namespace kestro
