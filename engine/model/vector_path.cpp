// Vector paths: emptiness, bounds, shape groups, affine transformation and the PSD 8.24
// fixed-point form of coordinates.
#include "model/vector_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestro {
namespace {

template <typename Visit>
void for_each_point(VectorPath& path, Visit visit) {
  for (PathSubpath& subpath : path.subpaths) {
    for (PathAnchor& knot : subpath.anchors) {
      visit(knot.x, knot.y);
      visit(knot.in_x, knot.in_y);
      visit(knot.out_x, knot.out_y);
    }
  }
}

}  // namespace

bool VectorPath::empty() const {
  return std::all_of(subpaths.begin(), subpaths.end(),
                     [](const PathSubpath& s) { return s.anchors.empty(); });
}

std::optional<std::array<double, 4>> VectorPath::bounds() const {
  std::optional<std::array<double, 4>> box;
  const auto extend = [&box](double x, double y) {
    if (!box) {
      box = std::array<double, 4>{x, y, x, y};
      return;
    }
    (*box)[0] = std::min((*box)[0], x);
    (*box)[1] = std::min((*box)[1], y);
    (*box)[2] = std::max((*box)[2], x);
    (*box)[3] = std::max((*box)[3], y);
  };
  for (const PathSubpath& subpath : subpaths) {
    for (const PathAnchor& knot : subpath.anchors) {
      extend(knot.x, knot.y);
      extend(knot.in_x, knot.in_y);
      extend(knot.out_x, knot.out_y);
    }
  }
  return box;
}

std::int32_t VectorPath::next_shape_group() const {
  std::int32_t next = 0;
  for (const PathSubpath& subpath : subpaths) {
    // In 64 bits: the largest group plus one would overflow; it saturates instead.
    const std::int64_t candidate = std::int64_t{subpath.shape_group} + 1;
    next = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::max<std::int64_t>(next, candidate), 0, std::numeric_limits<std::int32_t>::max()));
  }
  return next;
}

void transform_vector_path(VectorPath& path, const std::array<double, 6>& m) {
  for_each_point(path, [&m](double& x, double& y) {
    const double px = x;
    const double py = y;
    x = m[0] * px + m[2] * py + m[4];
    y = m[1] * px + m[3] * py + m[5];
  });
}

void translate_vector_path(VectorPath& path, double dx, double dy) {
  for_each_point(path, [dx, dy](double& x, double& y) {
    x += dx;
    y += dy;
  });
}

std::int32_t path_coordinate_to_fixed(double value, int extent) {
  if (extent < 1 || std::isnan(value)) return 0;
  const double fixed = std::round(value * 16777216.0 / double(extent));
  return static_cast<std::int32_t>(
      std::clamp(fixed, double(std::numeric_limits<std::int32_t>::min()),
                 double(std::numeric_limits<std::int32_t>::max())));
}

double path_coordinate_from_fixed(int fixed, int extent) {
  const double exact = double(extent) * (double(fixed) * 0x1p-24);
  if (extent < 1) return exact;
  // Every coordinate within half a step of `exact` is stored as `fixed`. Of those, the one on
  // the coarsest grid of whole, half, quarter ... 1/256 pixels stands for them all, so that a
  // point held on such a grid (a shape drawn at whole pixels, moved or cropped by whole
  // pixels) reads back as it was written.
  for (double scale = 1.0; scale <= 256.0; scale *= 2.0) {
    const double candidate = std::round(exact * scale) / scale;
    if (path_coordinate_to_fixed(candidate, extent) == fixed) return candidate;
  }
  return exact;
}

double path_coordinate_as_stored(double value, int extent) {
  if (!std::isfinite(value) || extent < 1) return value;
  const std::int32_t fixed = path_coordinate_to_fixed(value, extent);
  if (fixed == std::numeric_limits<std::int32_t>::min() || fixed == std::numeric_limits<std::int32_t>::max()) {
    return value;
  }
  return path_coordinate_from_fixed(fixed, extent);
}

void store_path_coordinates(VectorPath& path, int width, int height) {
  for_each_point(path, [width, height](double& x, double& y) {
    x = path_coordinate_as_stored(x, width);
    y = path_coordinate_as_stored(y, height);
  });
}

}  // namespace kestro
