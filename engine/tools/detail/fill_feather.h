// The feather plane of the area fills: a soft inner edge from a chamfer distance transform.
// Used by the rectangle fill and the flood fill.
#pragma once

#include <functional>
#include <vector>

#include "model/rect.h"

namespace kestro::render_detail {

// One weight in [0, 1] per cell of `grid` (cell (c, r) is document pixel (grid.x + c,
// grid.y + r)): the smootherstep of the chamfer distance (1 and 1.4142135 steps) to the
// nearest cell that `inside` rejects, divided by `feather` (at least 1). Rejected cells end
// at 0, cells at `feather` or more from every rejected cell at 1.
std::vector<float> compute_fill_feather(const std::function<bool(int x, int y)>& inside,
                                        Rect grid, double feather);

// How far past the filled area the feather grid reaches: ceil(feather) + 1, with the
// radius counted at most kMaxFeatherReach. Rejected cells farther out than that count as
// inside, which keeps the grid (and its allocation) near the filled area for any feather.
inline constexpr int kMaxFeatherReach = 4096;
int fill_feather_margin(double feather);

}  // namespace kestro::render_detail
