// Paths the benchmarks draw their shapes and vector masks from.
#pragma once

#include "model/vector_path.h"

namespace kestro::bench {

// The ellipse inscribed in the rectangle at (x, y) of w x h, as four closed cubic quarters.
PathSubpath ellipse_subpath(double x, double y, double w, double h);

}  // namespace kestro::bench
