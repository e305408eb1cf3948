// Paths the benchmarks draw their shapes and vector masks from.
#include "bench_paths.h"

namespace kestro::bench {

// Builds outlines as anchor lists that start on the top edge and run clockwise, with y growing
// downwards. Each anchor holds its point, the handle towards the previous anchor, the handle
// towards the next one and a flag, which is true where the two handles lie on one line.
PathSubpath ellipse_subpath(double x, double y, double w, double h) {
  constexpr double kKappa = 0.5522847498307936;
  const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  const double kx = rx * kKappa, ky = ry * kKappa;
  PathSubpath subpath;
  subpath.anchors = {{cx, y, cx - kx, y, cx + kx, y, true},
                     {x + w, cy, x + w, cy - ky, x + w, cy + ky, true},
                     {cx, y + h, cx + kx, y + h, cx - kx, y + h, true},
                     {x, cy, x, cy + ky, x, cy - ky, true}};
  return subpath;
}

PathSubpath rounded_rectangle_subpath(double x, double y, double w, double h, double r) {
  constexpr double k = 0.5522847498;
  // Handles are placed from the rectangle's corner, not from the anchor: r = 10 gives c of about
  // 4.48, which leaves a handle of about 5.52.
  const double c = r * (1 - k);
  PathSubpath subpath;
  subpath.anchors = {{x + r, y, x + c, y, x + r, y, false},
                     {x + w - r, y, x + w - r, y, x + w - c, y, false},
                     {x + w, y + r, x + w, y + c, x + w, y + r, false},
                     {x + w, y + h - r, x + w, y + h - r, x + w, y + h - c, false},
                     {x + w - r, y + h, x + w - c, y + h, x + w - r, y + h, false},
                     {x + r, y + h, x + r, y + h, x + c, y + h, false},
                     {x, y + h - r, x, y + h - c, x, y + h - r, false},
                     {x, y + r, x, y + r, x, y + c, false}};
  return subpath;
}

}  // namespace kestro::bench
