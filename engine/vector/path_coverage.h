// Anti-aliased coverage of vector paths: the engine's fill rasteriser.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/coverage_buffer.h"
#include "model/export.h"
#include "model/rect.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {

// Document rows first .. end - 1.
struct RasterRows {
  std::int32_t first = 0;
  std::int32_t end = 0;
};

struct VectorRasterOptions {
  Rect clip;  // document pixels; nothing outside it is produced
  // Only these rows of the clip are worked out, each exactly as the whole clip has it;
  // nothing is produced outside them.
  std::optional<RasterRows> rows = std::nullopt;
};

// The part of rect within the options' rows (the whole rect without rows).
Rect rect_in_rows(Rect rect, const VectorRasterOptions& options);

// The exact-area coverage of the path inside options.clip (and its rows, when given),
// trimmed to its non-zero pixels.
// Pixel (i, j) is the square [i, i + 1) x [j, j + 1). Consecutive subpaths with the same
// shape group form one shape, filled even-odd; shapes combine by the operation of their
// first subpath (a first shape that subtracts is cut out of the whole clip; later ones
// exclude, combine, subtract or intersect). An empty clip gives the empty buffer; a path
// without any knot covers the whole clip. A subpath holding a coordinate that is not finite
// draws nothing and widens no bounds. Coordinates beyond about 4.4e12 pixels are held
// there. Throws std::length_error when a shape needs more than a million edges inside the
// clip even with its curves drawn as chords, and when a raster would exceed 2^32 pixels.
CoverageBuffer rasterize_vector_path(const VectorPath& path, const VectorRasterOptions& options);

// The polyline the stroke follows for a subpath: its anchors and flattened curve points,
// rounded to 1/256 pixel, without repeated points (and without a last point equal to the
// first when the subpath is closed). Empty for a subpath with a coordinate that is not
// finite.
std::vector<std::array<double, 2>> flatten_subpath_polyline(const PathSubpath& subpath);

}  // namespace kestro
