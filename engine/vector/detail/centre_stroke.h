// The half of a centre stroke that lies outside its path's fill, for compositing the
// stroke over the fill by area.
#pragma once

#include <cstddef>
#include <optional>

#include "model/coverage_buffer.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "vector/path_coverage.h"

namespace kestro::render_detail {

// The most work spent deciding which side of each segment the fill lies on: edges tested
// and shape groups combined, over all the queries.
inline constexpr std::size_t kMaxFillSideTests = std::size_t{1} << 26;

// A centre stroke of at least this half-width covers every pixel its path crosses whole:
// there stroke and fill stacked already give their union, and every other pixel holds all
// of the fill or none of it.
inline constexpr double kWideCentreStrokeRadius = 1.4142135623730951;

// The coverage of the part of a centre-aligned solid stroke outside the path's fill: on
// each segment the half of the stroke on the side away from the fill (the whole stroke
// where the fill lies on neither side, nothing where it lies on both), and the joins on
// the outer side of turns the fill does not reach. Only for paths whose subpaths are all
// closed and strokes narrower than twice kWideCentreStrokeRadius; nothing for open
// subpaths, dashed, wide or other-aligned strokes, and for paths whose side tests would
// exceed kMaxFillSideTests or whose outline exceeds the edge budget.
std::optional<CoverageBuffer> centre_stroke_outside_fill(const VectorPath& path,
                                                         const VectorStroke& stroke,
                                                         const VectorRasterOptions& options);

}  // namespace kestro::render_detail
