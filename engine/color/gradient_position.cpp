// The position of a pixel along a gradient of each style.
#include <algorithm>
#include <cmath>
#include <limits>

#include "color/clamp.h"
#include "color/gradient.h"

namespace kestro {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A gradient end within this distance below a whole pixel counts as that pixel, so the
// rounding of a sine or cosine (90 degrees) cannot move an end a whole pixel.
constexpr double kWholePixelTolerance = 1e-6;

// h / |sine| or w / |cosine|, infinite when the divisor vanishes.
template <typename T>
T span_term(T extent, T divisor) {
  const T magnitude = std::fabs(divisor);
  return magnitude > T(0.000001) ? extent / magnitude : std::numeric_limits<T>::infinity();
}

// t of a style from the pixel's distances along and across the gradient direction and
// the gradient's radius (half its span, or the distance from centre to end).
template <typename T>
T position_by_style(std::int32_t style, T along, T across, T radius) {
  switch (style) {
    case 0:  // linear
    case 5:  // shape burst, evaluated as linear
      return along / (T(2) * radius) + T(0.5);
    case 1:  // radial
      return std::sqrt(along * along + across * across) / radius;
    case 2: {  // angle
      if (along == T(0) && across == T(0)) return T(0.25);
      const T t = std::atan2(across, along) / T(6.2831855);
      return t < T(0) ? t + T(1) : t;
    }
    case 3:  // reflected
      return std::fabs(along) / radius;
    case 4:  // diamond
      return (std::fabs(along) + std::fabs(across)) / radius;
    default:
      return T(0);
  }
}

double whole_pixel(double v) { return std::floor(v + kWholePixelTolerance); }

}  // namespace

// Layer-style placement: the centre snapped to a pixel centre, the span the rectangle's
// extent along the direction, pixels measured at their centres.
//
// Shape-fill placement: the line through the rectangle's centre (moved by the offsets) at
// the gradient's angle, cut by the rectangle's sides and scaled, gives the gradient's ends:
// a linear gradient runs from one end to the other, the other styles from the centre to
// the end. Both points are moved down to whole pixels and a pixel is measured at its
// top-left corner, so the ramp lies on the pixel grid as Photoshop draws it.
GradientPlacement::GradientPlacement(const LayerStyleGradient& gradient, const GradientBox& rect,
                                     GradientSpanBasis basis)
    : style_(gradient.style), reverse_(gradient.reverse), side_to_side_(basis == GradientSpanBasis::side_to_side) {
  if (!side_to_side_) {
    const auto w = static_cast<float>(rect.width);
    const auto h = static_cast<float>(rect.height);
    snapped_.cx = std::floor(static_cast<float>(rect.x) + w * (0.5f + gradient.offset_x / 100.0f)) + 0.5f;
    snapped_.cy = std::floor(static_cast<float>(rect.y) + h * (0.5f + gradient.offset_y / 100.0f)) + 0.5f;
    const float theta = gradient.angle * 3.1415927f / 180.0f;
    snapped_.s = std::sin(theta);
    snapped_.c = std::cos(theta);
    const float span = std::max(w * std::fabs(snapped_.c) + h * std::fabs(snapped_.s), 1.0f);
    snapped_.d = std::max(std::floor(std::max(gradient.scale, 0.01f) * span * 0.5f), 1.0f);
    return;
  }
  const double w = rect.width;
  const double h = rect.height;
  const double cx = rect.x + w * (0.5 + double{gradient.offset_x} / 100.0);
  const double cy = rect.y + h * (0.5 + double{gradient.offset_y} / 100.0);
  const double theta = double{gradient.angle} * kPi / 180.0;
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  const double span = std::max(std::min(span_term(h, s), span_term(w, c)), 1.0);
  const double r = std::max(double{gradient.scale}, 0.01) * span * 0.5;
  const bool linear = gradient.style == 0 || gradient.style == 5;
  double ax = whole_pixel(linear ? cx - r * c : cx);
  double ay = whole_pixel(linear ? cy + r * s : cy);
  double bx = whole_pixel(cx + r * c);
  double by = whole_pixel(cy - r * s);
  if (ax == bx && ay == by) {
    // Both ends in one pixel (a tiny or scaled-down rectangle): keep them where they are,
    // at least half a pixel from the centre.
    const double radius = std::max(r, 0.5);
    ax = linear ? cx - radius * c : cx;
    ay = linear ? cy + radius * s : cy;
    bx = cx + radius * c;
    by = cy - radius * s;
  }
  sides_.vx = bx - ax;
  sides_.vy = by - ay;
  sides_.length = std::hypot(sides_.vx, sides_.vy);
  // Relative to the centre of the span; the direction is the one from start to end.
  sides_.mx = linear ? (ax + bx) * 0.5 : ax;
  sides_.my = linear ? (ay + by) * 0.5 : ay;
  sides_.radius = linear ? sides_.length * 0.5 : sides_.length;
}

float GradientPlacement::position(int x, int y) const { return position_at(x, y); }

// Inline, so that a row's positions are worked out without a call for each.
inline float GradientPlacement::position_at(int x, int y) const {
  float t = 0.0f;
  if (side_to_side_) {
    const double dx = x - sides_.mx;
    const double dy = y - sides_.my;
    const double along = (dx * sides_.vx + dy * sides_.vy) / sides_.length;
    const double across = (dy * sides_.vx - dx * sides_.vy) / sides_.length;
    t = static_cast<float>(position_by_style(style_, along, across, sides_.radius));
  } else {
    const float dx = static_cast<float>(x) + 0.5f - snapped_.cx;
    const float dy = static_cast<float>(y) + 0.5f - snapped_.cy;
    t = position_by_style(style_, dx * snapped_.c - dy * snapped_.s, dx * snapped_.s + dy * snapped_.c, snapped_.d);
  }
  if (reverse_) {
    t = 1.0f - t;
  }
  return clamp_unit(t);
}

void GradientPlacement::row_positions(int x, int y, int count, float* out) const {
  for (int i = 0; i < count; ++i) out[i] = position_at(x + i, y);
}

// A linear gradient between sides measures only along its direction: (dx vx + dy vy) / length.
// With vy zero, dy vy is a zero and the sum dx vx, or a zero whose sign the linear position
// loses (it is half the span either way); so with vx zero.
bool GradientPlacement::same_down_columns() const {
  return side_to_side_ && (style_ == 0 || style_ == 5) && sides_.vy == 0.0;
}

bool GradientPlacement::same_along_rows() const {
  return side_to_side_ && (style_ == 0 || style_ == 5) && sides_.vx == 0.0;
}

float gradient_position(const LayerStyleGradient& gradient, Rect rect, int x, int y,
                        GradientSpanBasis basis) {
  return gradient_position(gradient, GradientBox::from_rect(rect), x, y, basis);
}

float gradient_position(const LayerStyleGradient& gradient, const GradientBox& box, int x, int y,
                        GradientSpanBasis basis) {
  return GradientPlacement(gradient, box, basis).position(x, y);
}

}  // namespace kestro
