// How the gradient and pattern paints of a vector shape follow a geometry edit's affine map.
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "model/rect.h"
#include "model/vector_shape_content.h"

namespace kestro::render_detail {

// Maps the placement of every gradient and pattern paint of the shape (its fill, its
// stroke's paint and those of its compound parts) through map = [a, b, c, d, e, f], the map
// its path went through:
// - a gradient's ramp follows the drawn original: its angle turns with a turn or a flip and
//   leans against a stretch (a mirror also reverses an angle gradient's sweep), its offset
//   follows its centre and its scale keeps the ramp's length against the box it is laid out
//   in: the shape's box, `before` and `after` being the path's bounds {x0, y0, x1, y1}
//   before and after the map (empty without a knot), or for a gradient not aligned with the
//   layer the canvas, `window` after the map, whose old size only a map that keeps upright
//   rectangles upright tells (under other maps such a gradient keeps its scale). A radial,
//   angle or diamond ramp stays round under a stretch;
// - a pattern's scale is multiplied by the square root of the map's area factor, its angle
//   turns with the map (a mirror reflects it, the tile itself cannot be mirrored) and its
//   phase moves so that the tile's corner, as the sampler draws it, lands where the map
//   takes it. `reference` is the layer's effects reference point, which stays, and to which
//   an aligned paint's phase is relative; a compound part's phase is relative to the part's
//   own reference point, which goes through the map with it.
// Solid paints, and the identity map, change nothing.
void transform_vector_paint_placement(VectorShapeContent& shape, const std::array<double, 6>& map,
                                      const std::optional<std::array<double, 4>>& before,
                                      const std::optional<std::array<double, 4>>& after, Rect window,
                                      std::pair<double, double> reference);

}  // namespace kestro::render_detail
