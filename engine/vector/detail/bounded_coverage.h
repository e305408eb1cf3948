// A path's coverage held where it varies, with the one value it has everywhere else: the
// form in which vector masks and shape fills that show beyond their outline are drawn.
#pragma once

#include <array>
#include <cstdint>

#include "model/coverage_buffer.h"
#include "model/rect.h"
#include "model/vector_path.h"

namespace kestro::render_detail {

// Coverage over a window that is `varying` where that has pixels and `beyond` at every other
// pixel of the window.
struct BoundedCoverage {
  CoverageBuffer varying;
  std::uint8_t beyond = 0;
};

// `rect` grown by `by` on every side, held to the 32-bit range (empty when it leaves it).
Rect grown_rect(Rect rect, std::int64_t by);

// Every pixel a drawing of the path can touch, as the rasteriser bounds each shape.
Rect path_pixel_reach(const VectorPath& path);

// The path's coverage over `window` (what rasterize_vector_path gives there), drawn only
// where the path reaches: over all of that reach and a pixel around it within the window
// (zero where the drawing trimmed pixels away), the rest of the window taking the value the
// coverage has wherever no shape reaches. An empty path covers the whole window.
BoundedCoverage bounded_path_coverage(const VectorPath& path, Rect window);

// The value bounded_path_coverage gives wherever no shape of the path reaches (255 for an empty
// path, which covers everything).
std::uint8_t path_coverage_beyond(const VectorPath& path);

// 255 minus every value.
void invert_bounded_coverage(BoundedCoverage& coverage);

// Every value v becomes (v x density + (255 - density) x 255 + 127) / 255: the uncovered
// part showing with coverage 255 - density.
void weaken_bounded_coverage(BoundedCoverage& coverage, std::uint8_t density);

// The varying part widened to hold `also` too (within `window`), taking the value beyond
// where it had no pixel.
void widen_bounded_coverage(BoundedCoverage& coverage, Rect also, Rect window);

// Where the path's coverage blurred with the three box radii can take another byte than the
// value it has away from the path, worked out from the path's outline alone (no coverage drawn):
// in each column and row every pixel between the outline's lowest and highest points there (and
// one more each way) taken as departing fully, bounded as feather_departure_reach bounds it.
// Empty when it shows nowhere; the path's reach grown by the blur's when its sides are too long
// to profile.
Rect path_feather_shows(const VectorPath& path, const std::array<int, 3>& radii);

// Where the coverage blurred with the three box radii (on an unbounded plane) can take another
// byte than the value beyond: within the varying part grown by the blur's reach, as far as its
// departures from that value can carry (feather_departure_reach); empty for none.
Rect feathered_coverage_shows(const BoundedCoverage& coverage, const std::array<int, 3>& radii);

// The coverage over `window` blurred with the three box radii (reach b) through a 16-bit plane,
// as the whole window's plane blurs, and held over `kept` alone: only where the blur can carry the
// varying part far enough to show (feathered_coverage_shows) can it differ from the uniform value,
// which the blur keeps, and only what reaches the kept part of that is worked out. Coverage without a varying part, or whose varying part
// grown by the reach misses the window, comes back as it is.
BoundedCoverage feather_bounded_coverage(const BoundedCoverage& coverage, Rect window,
                                         const std::array<int, 3>& radii, int b, Rect kept);

}  // namespace kestro::render_detail
