// Geometry and coverage of the computed brush tips.
#include "tools/brush_tip_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestro {
namespace {

}  // namespace

// Turns the options into the geometry that the coverage and extent functions read, so the
// trigonometry and the clamps run once per shape and not once per pixel.
BrushTipShape make_brush_tip_shape(const EditOptions& options) {
  BrushTipShape shape;
  const int roundness = std::clamp(options.roundness, 1, 100);
  shape.radius = brush_radius(options.size);
  // The floor of 0.5 keeps later divisions by the minor radius away from zero. A size of 13 gives
  // radius 6, so roundness 50 gives 3.0, while roundness 1 gives 0.06 and is raised to 0.5.
  shape.minor_radius = std::max(shape.radius * roundness / 100.0, 0.5);
  const double theta = options.angle * std::numbers::pi / 180.0;
  shape.cos_angle = std::cos(theta);
  shape.sin_angle = std::sin(theta);
  shape.soft = options.softness > 0;
  if (shape.soft) {
    // At least one pixel of feather, because the edge profile divides by it. Radius 6 with
    // softness 50 gives feather 3 and inner radius 3.
    shape.feather = std::max(shape.radius * std::min(options.softness, 100) / 100.0, 1.0);
    shape.inner_radius = std::max(shape.radius - shape.feather, 0.0);
  }
  if (options.square_tip) {
    shape.kind = BrushTipKind::square;
    const double turn = std::fmod(std::fabs(options.angle), 90.0);
    // Both ends are tested because rounding can leave a multiple of 90 degrees just below 90
    // instead of at 0.
    const bool axis_aligned = turn < 1e-9 || turn > 89.999999999;
    shape.hard_axis_square = !shape.soft && options.roundness >= 99 && axis_aligned;
  } else {
    shape.kind = roundness >= 99 ? BrushTipKind::round : BrushTipKind::elliptic;
  }
  return shape;
}

float brush_shape_coverage(double dx, double dy, const BrushTipShape& shape) {
  const int r = shape.radius;
  if (shape.kind == BrushTipKind::square) {
    if (r <= 0) return 1.0f;
    if (shape.hard_axis_square) {
      // The interval is open below and closed above with length 2r + 1, so it holds exactly 2r + 1
      // pixels per axis even when the dab centre is fractional.
      const bool inside = -1.0 - r < dx && dx <= r && -1.0 - r < dy && dy <= r;
      return inside ? 1.0f : 0.0f;
    }
    const double u = dx * shape.cos_angle + dy * shape.sin_angle;
    const double v = -dx * shape.sin_angle + dy * shape.cos_angle;
    const double m = std::max(std::fabs(u) / r, std::fabs(v) / shape.minor_radius);
    if (m > 1.0) return 0.0f;
    // m is 1 on the edge of the rotated rectangle; times r it becomes a distance the shared edge
    // profile understands.
    const double d = m * r;
    return brush_edge_profile(d * d, shape);
  }
  if (shape.kind == BrushTipKind::round || r <= 0) {
    const double d_squared = dx * dx + dy * dy;
    // A radius of 0 covers just the exact centre, and returning here avoids dividing by rr = 0
    // below.
    if (r <= 0) return d_squared == 0.0 ? 1.0f : 0.0f;
    return brush_edge_profile(d_squared, shape);
  }
  const double u = dx * shape.cos_angle + dy * shape.sin_angle;
  const double v = -dx * shape.sin_angle + dy * shape.cos_angle;
  const double rr = double(r) * r;
  // The ellipse equation scaled by the squared radius: with radii 6 and 3, an offset of 3 along
  // the minor axis gives 36, the edge.
  const double d_squared = (u * u / rr + v * v / (shape.minor_radius * shape.minor_radius)) * rr;
  return brush_edge_profile(d_squared, shape);
}

void brush_tip_half_extents(const BrushTipShape& shape, double& ex, double& ey) {
  const double r = shape.radius;
  const double rm = shape.minor_radius;
  const double c = shape.cos_angle;
  const double s = shape.sin_angle;
  switch (shape.kind) {
    case BrushTipKind::round:
      ex = ey = r;
      return;
    case BrushTipKind::elliptic:
      // Extents of the rotated ellipse: radii 6 and 3 at 90 degrees give ex = 3 and ey = 6.
      ex = std::sqrt(r * r * c * c + rm * rm * s * s);
      ey = std::sqrt(r * r * s * s + rm * rm * c * c);
      return;
    case BrushTipKind::square:
      ex = r * std::fabs(c) + rm * std::fabs(s);
      ey = r * std::fabs(s) + rm * std::fabs(c);
      return;
  }
}

}  // namespace kestro
