// The work bound of the brush commands ("stroke" on pixels or a mask, "clone", "heal"):
// the pixels their dabs visit, measured from the points, the brush size and the area the
// brush works in before anything is painted.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro {

// The pixels the dabs of a stroke through `points` with a brush of `size` visit at most
// in `area`: one dab at the first point and, along each further segment,
// max(1, ceil(length / spacing)) dabs (spacing = max(1, 0.3 x radius), radius = size / 2),
// of which only those within radius + 2 pixels of the area count; each dab a square of
// 2 x radius + 3 pixels a side. Dabs that cannot reach the area cost the brushes nothing.
std::uint64_t brush_dab_pixels(std::span<const std::pair<double, double>> points, int size,
                               Rect area);

// The work of "stroke": brush_dab_pixels of its "points" and "size" (12 by default) in the
// canvas, or for "target" "mask" in the layer's mask (the canvas for a mask without pixels).
// A command whose members do not read measures 0: its handler then fails with the readers'
// message.
std::uint64_t stroke_work(const State& state, const Layer& layer, const json& command);
// The work of "clone" and "heal": the same in the layer's bounds.
std::uint64_t retouch_work(const State& state, const Layer& layer, const json& command);

}  // namespace kestro
