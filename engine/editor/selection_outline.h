// The outline of a selection that the snapshot sends, computed once per selection.
#pragma once

#include "editor/selection.h"

namespace kestro {

// Traces the coverage of an active selection with a coverage buffer, unless an outline is
// cached already: sampled every k pixels when the longer side exceeds 1536 (k = ceil(side
// / 1536)), at most 4096 points shared between the loops (at most 128 of them share the
// budget at a time), in document pixels. Marks the outline approximate when it was sampled,
// thinned or lost loops.
void update_selection_outline(Selection& selection);

}  // namespace kestro
