// The coverage of one row of pixels by a round brush tip swept along a segment: the inner
// loop of round-tip segments, built so that it vectorises.
#pragma once

#include "tools/brush_tip_shape.h"

namespace kestro::render_detail {

struct RoundSweep {
  double x0 = 0.0, y0 = 0.0;  // segment start
  double dx = 0.0, dy = 0.0;  // segment vector
  double length_squared = 0.0;
  bool point = false;  // too short to have a direction: the distance to the start counts
  BrushTipShape shape;
};

RoundSweep make_round_sweep(double x0, double y0, double x1, double y1, const BrushTipShape& shape);

// out[i] := the tip's edge profile (brush_edge_profile) at the distance from pixel
// (first + i, py) to the nearest point of the segment, for i in [0, count).
void round_sweep_row(const RoundSweep& sweep, int py, int first, int count, float* out);

}  // namespace kestro::render_detail
