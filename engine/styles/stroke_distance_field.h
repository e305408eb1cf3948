// Distance fields of stroke bands: whole-pixel Euclidean distances to a shape's pixels or
// to its background, the band coverage they give, and the same distances measured on the
// shape's half-coverage level over a three-times finer grid.
#pragma once

#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Planes are row-major width x height floats; distances are Euclidean between pixel centres
// (1 between neighbours along an axis).

// For every pixel the distance to the nearest pixel whose value is above 0 (seed_side true)
// or 0 or below (seed_side false); about 1e10 everywhere when there is no such pixel. An
// empty plane, or one that does not hold width x height values, gives an empty result.
std::vector<float> stroke_distance_field(const std::vector<float>& plane, int width, int height,
                                         bool seed_side);

// The coverage of a band reaching `extent` pixels from an edge at this distance: full up to
// the extent, falling linearly to 0 over the next pixel; 0 when the extent is 0 or less.
float stroke_band_coverage(float distance, float extent);

// Distances from the 0.5 level of `shape`: on a grid three times finer (each fine point
// filled when the bilinear shape value there is at least 0.5), read at every pixel centre
// and converted back to pixels plus one third, so a pixel next to a hard edge reads 1.
// Planes of more than 1024 x 1024 values use whole pixels of the shape thresholded at 0.5.
// `outer` receives the distances to the shape, `inner` those to its background; an output
// not asked for is left untouched.
void stroke_subpixel_distance_fields(const std::vector<float>& shape, int width, int height,
                                     bool want_outer, bool want_inner, std::vector<float>& outer,
                                     std::vector<float>& inner);

// True when `matte`, sampled bilinearly on the three-times finer grid at the points within
// `radius` pixels of pixel (x, y)'s centre, reaches 0.5 somewhere.
bool stroke_matte_reaches_half_coverage_near(const std::vector<float>& matte, int width,
                                             int height, int x, int y, float radius);

// The planes above which the fine grid gives way to whole pixels.
inline constexpr long long kStrokeFineGridLimit = 1024LL * 1024LL;

// stroke_subpixel_distance_fields with the choice between the fine grid and whole pixels
// made by the caller (`fine_grid`), for callers that decide it over a larger area than the
// plane.
void stroke_distance_fields_on_route(const std::vector<float>& shape, int width, int height,
                                     bool fine_grid, bool want_outer, bool want_inner,
                                     std::vector<float>& outer, std::vector<float>& inner);

}  // namespace render_detail
}  // namespace kestro
