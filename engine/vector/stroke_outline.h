// Anti-aliased coverage of the stroke of a vector path.
#pragma once

#include "model/coverage_buffer.h"
#include "model/export.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "vector/path_coverage.h"

namespace kestro KESTRO_API {

// The stroke's coverage inside options.clip (and its rows, when given), trimmed to its
// non-zero pixels: every subpath is flattened, cut into dashes, outlined as a union of
// small convex pieces (a rectangle per segment, a piece per join and per cap, fans for
// round ones) and filled with the non-zero rule. Inside and outside alignment draw the outline twice as wide and keep the part
// inside or outside the path's fill; the caps of their dashes are those of a stroke one
// width wide along the middle of the kept band. Reads width, dash_offset, miter_limit,
// cap, join, alignment and dash_pattern of the stroke. An empty clip or path, and a width
// that is not a positive finite number, give the empty buffer; a dash pattern that is not
// usable, or one that would cut a subpath more than 262,144 times or the path more than
// 2^20 times, draws the stroke solid. A stroke whose outline needs more than a million edges inside
// the clip is drawn solid, then with coarser round pieces; beyond that it throws
// std::length_error.
CoverageBuffer rasterize_vector_stroke(const VectorPath& path, const VectorStroke& stroke,
                                       const VectorRasterOptions& options);

}  // namespace kestro
