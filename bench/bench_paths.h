// Paths the benchmarks draw their shapes and vector masks from.
#pragma once

#include "model/vector_path.h"

namespace kestro::bench {

// The ellipse inscribed in the rectangle at (x, y) of w x h, as four closed cubic quarters.
PathSubpath ellipse_subpath(double x, double y, double w, double h);

// A rectangle with corners rounded by r.
PathSubpath rounded_rectangle_subpath(double x, double y, double w, double h, double r);

}  // namespace kestro::bench
