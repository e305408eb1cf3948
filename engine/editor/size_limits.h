// The size guards every command uses: the canvas and layer size limit and the budget of
// memory that re-opening a saved document would take.
#pragma once

#include <cstdint>

#include "editor/command_limits.h"
#include "model/document.h"

namespace kestro {

// Fails unless both sides are 1..30000 and width x height is at most 64,000,000; a side
// below 1 has its own message.
void dimensions(int width, int height);

// Whether `dimensions` takes the sides.
bool within_dimensions(int width, int height);

// Fails like `dimensions` when the pixel layer, grown to take in `area` as painting grows a
// layer to what it paints, would pass the limits: checked before the paint allocates the
// grown layer. A layer without pixels would become `area` itself; an empty area grows
// nothing.
void grown_layer_dimensions(const Layer& layer, Rect area);

// Fails with the re-open budget's message when `bytes` exceed `budget` (the state's
// reopen_budget, 512 MiB).
void reopen_budget(double bytes, std::uint64_t budget);

// Fails with the re-open budget's message when what a read of the document's file keeps
// (psd::open_cost: layers, shapes, masks, vector masks, smart-filter masks, channels,
// embedded sources and patterns) plus `extra` would exceed `budget`, or when one step of that
// read would need more than `budget` beside it.
void document_budget(const Document& document, std::uint64_t extra, std::uint64_t budget);

}  // namespace kestro
