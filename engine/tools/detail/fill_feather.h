// The feather plane of the area fills: a soft inner edge from a chamfer distance transform.
// Used by the rectangle fill and the flood fill.
#pragma once

#include <functional>
#include <vector>

#include "model/rect.h"
#include "tools/edit_options.h"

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

// The feather of an area fill: empty below a feather radius of 1, else the plane over the
// filled area grown by fill_feather_margin, whose inside is `region` (everything when empty)
// and the selection (coverage of at least 0.5, else the mask hook, else the rectangle).
struct FillFeather {
  Rect grid;
  std::vector<float> plane;

  // The weight limited by the plane at document pixel (x, y) of the filled area.
  float limit(float weight, int x, int y) const {
    if (plane.empty()) return weight;
    const float v = plane[std::size_t(y - grid.y) * std::size_t(grid.width) + std::size_t(x - grid.x)];
    return weight < v ? weight : v;
  }
};
FillFeather fill_feather(const EditOptions& options, Rect area,
                         const std::function<bool(int x, int y)>& region);

}  // namespace kestro::render_detail
