// The "filter" command: one of the editor's ten built-in filters, run destructively on a pixel
// layer, mixed into the selection.
#pragma once

#include <string>
#include <vector>

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "filters/filter_registry.h"
#include "model/layer.h"

namespace kestro {

// The short names of the filters the command may run, in the editor's order.
const std::vector<std::string>& filter_ids();

// The process-wide registry of the built-in filters, built on first use (a failed build is
// retried by the next call) and only read afterwards.
const FilterRegistry& filter_registry();

// "filter": "kind" (else "filter", else "gaussian_blur") names the filter, "parameters" (an
// object, by default empty) overrides its catalogue defaults. Fails with the editor's messages
// for a filter outside the ten, an unknown or invalid parameter and a refused invocation; the
// layer checks of editable_pixels and rgba_pixels apply. A filter whose catalogue gives it a
// margin (the blurs) first grows the layer by that margin with transparent pixels, within
// the canvas and an active selection's bounds, so that it spreads past the layer's edges;
// with its transparent pixels locked the layer keeps its bounds and its alpha. With an active
// selection, a filter whose result at a pixel depends only on pixels near it (every one of the
// ten but the motion blurs that run on lines across the whole image, filter_region_reach) is
// run on the selection's bounds and the pixels it reads around them only, with the same
// result; only the rows of the selection's bounds are written.
void apply_filter(State& state, Layer& layer, const json& command);

}  // namespace kestro
