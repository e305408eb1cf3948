// The computed brush tips (round, elliptic, square): their geometry derived from the
// options and the coverage of a pixel offset from a dab centre.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/export.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// The brush radius of a size: max(size, 1) / 2 in integer division (1 gives 0, 12 and 13
// give 6). Every tool and command that derives a radius from a brush size uses this.
constexpr int brush_radius(int size) { return (size < 1 ? 1 : size) / 2; }

enum class BrushTipKind : std::uint8_t { round, elliptic, square };

struct BrushTipShape {
  BrushTipKind kind = BrushTipKind::round;
  int radius = 0;            // R
  double minor_radius = 0.5;  // max(R x roundness / 100, 0.5)
  double cos_angle = 1.0;
  double sin_angle = 0.0;
  bool soft = false;         // softness above 0
  double feather = 1.0;      // max(R x min(softness, 100) / 100, 1)
  double inner_radius = 0.0;  // max(R - feather, 0)
  // A square of 2R + 1 whole pixels: no softness, full roundness and an axis-aligned angle.
  bool hard_axis_square = false;
};

// The tip geometry of the options' size, softness, roundness (clamped to 1..100), angle
// and square flag. A tip is round when it is not square and its roundness is at least 99.
BrushTipShape make_brush_tip_shape(const EditOptions& options);

// Coverage 0..1 of the pixel offset (dx, dy) from a dab centre.
float brush_shape_coverage(double dx, double dy, const BrushTipShape& shape);

// The edge profile of a tip at distance sqrt(d_squared) from its centre: 0 beyond the
// radius, 1 for hard tips and inside the inner radius, else 1 - smootherstep across the
// feather. Inline, as the round brush evaluates it for every pixel it covers.
inline float brush_edge_profile(double d_squared, const BrushTipShape& shape) {
  const double r = shape.radius;
  if (d_squared > r * r) return 0.0f;
  if (!shape.soft) return 1.0f;
  const double d = std::sqrt(d_squared);
  if (d <= shape.inner_radius) return 1.0f;
  double t = (d - shape.inner_radius) / shape.feather;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return float(1.0 - t * t * t * (t * (6.0 * t - 15.0) + 10.0));
}

// The half extents of a dab of the shape around its centre.
void brush_tip_half_extents(const BrushTipShape& shape, double& ex, double& ey);

}  // namespace kestro
