// Where a drawing that a rectangle cuts ends, found by drawing strips of it from its sides
// inwards rather than all of it.
#pragma once

#include <functional>

#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// What a drawing over `strip` holds: the bounds of its pixels there that differ from what it
// shows everywhere else (empty for none).
using DrawingHeld = std::function<Rect(Rect strip)>;

// The bounds of all a drawing holds within `reach`: on each side, strips of 32 columns or rows
// of the reach drawn from that side inwards until one holds something, its edge there. On a side
// whose strips would pass 65,536 pixels across or 2^24 pixels in all, and where nothing is found,
// the reach's own edge. Empty when the edges found leave nothing between them.
Rect drawing_extent(Rect reach, const DrawingHeld& held);

}  // namespace kestro
