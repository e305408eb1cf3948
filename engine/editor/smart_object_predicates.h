// What the editor may do with an existing smart object: replace its content (simple) and
// also rescale it losslessly from its source (resizable).
#pragma once

#include "model/document.h"
#include "model/layer.h"

namespace kestro {

// A smart object placed as an upright, unmirrored rectangle: a readable placement without
// non-affine transform, warp or smart filters.
bool simple_smart_object(const Layer& layer);

// A simple smart object without raster or vector mask whose source is in the document's
// store, embedded, holding data of file type "8BPS", and made by this engine (creator
// "DaZo").
bool resizable_smart_object(const Document& document, const Layer& layer);

}  // namespace kestro
