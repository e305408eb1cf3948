// The vectorised row loop of round-tip segments.
#include "tools/detail/round_brush_rows.h"

#include <cmath>

namespace kestro::render_detail {

// Computes, one pixel row at a time, the coverage of a round brush tip swept along a segment. The
// start, delta, squared length and tip shape are worked out once into a sweep, which the row loop
// then reads without changing. For each pixel it takes the squared distance to the nearest point
// of the segment and puts that through either the soft falloff or a plain radius test.
RoundSweep make_round_sweep(double x0, double y0, double x1, double y1, const BrushTipShape& shape) {
  RoundSweep sweep;
  sweep.x0 = x0;
  sweep.y0 = y0;
  sweep.dx = x1 - x0;
  sweep.dy = y1 - y0;
  sweep.length_squared = sweep.dx * sweep.dx + sweep.dy * sweep.dy;
  // A segment no longer than 2^-26 counts as a point, so the row loop never uses the reciprocal of
  // a zero or vanishing squared length.
  sweep.point = sweep.length_squared <= 0x1p-52;
  sweep.shape = shape;
  return sweep;
}

void round_sweep_row(const RoundSweep& sweep, int py, int first, int count, float* out) {
  const double ry = py - sweep.y0;
  const double r = sweep.shape.radius;
  const double r_squared = r * r;
  const double inner = sweep.shape.inner_radius;
  const double feather = sweep.shape.feather;
  const double dx = sweep.dx, dy = sweep.dy;
  // A multiplication instead of a division per pixel; t may differ in its last bit.
  const double inverse_length_squared = 1.0 / sweep.length_squared;
  const double start = first - sweep.x0;
  // Branch-free bodies with the choices made outside the loops, so that each vectorises.
  const auto offset_squared = [&](int i) {
    const double rx = start + i;
    double t = (rx * dx + ry * dy) * inverse_length_squared;
    t = t < 0.0 ? 0.0 : t;
    t = t > 1.0 ? 1.0 : t;
    const double ox = rx - t * dx;
    const double oy = ry - t * dy;
    return ox * ox + oy * oy;
  };
  const auto point_squared = [&](int i) {
    const double rx = start + i;
    return rx * rx + ry * ry;
  };
  const auto profile = [&](double d_squared) {
    const double d = std::sqrt(d_squared);
    double u = (d - inner) / feather;
    u = u < 0.0 ? 0.0 : u;
    u = u > 1.0 ? 1.0 : u;
    double v = 1.0 - u * u * u * (u * (6.0 * u - 15.0) + 10.0);
    // With inner 6, feather 4 and d 8, u is 0.5 and so is v. Forcing 1 up to inner also replaces
    // the NaN of 0/0 when feather is 0 and d equals inner.
    v = d <= inner ? 1.0 : v;
    return float(d_squared > r_squared ? 0.0 : v);
  };
  if (sweep.shape.soft) {
    if (sweep.point) {
      for (int i = 0; i < count; ++i) out[i] = profile(point_squared(i));
    } else {
      for (int i = 0; i < count; ++i) out[i] = profile(offset_squared(i));
    }
    return;
  }
  if (sweep.point) {
    for (int i = 0; i < count; ++i) out[i] = point_squared(i) > r_squared ? 0.0f : 1.0f;
  } else {
    for (int i = 0; i < count; ++i) out[i] = offset_squared(i) > r_squared ? 0.0f : 1.0f;
  }
}

}  // namespace kestro::render_detail
