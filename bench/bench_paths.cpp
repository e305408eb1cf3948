// Paths the benchmarks draw their shapes and vector masks from.
#include "bench_paths.h"

namespace kestro::bench {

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

}  // namespace kestro::bench
