// Per-layer flags kept as "kestro." metadata entries: mask link, document alpha, group
// expansion and the text marker.
#pragma once

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// Each reader tests for one exact, case-sensitive text. Each setter takes the mutable
// metadata and so advances the render and content revisions, even when nothing changes.

// "kestro.mask_linked": linked unless the value is exactly "false". Setting true erases
// the key; false stores "false".
bool layer_mask_linked(const Layer& layer);
void set_layer_mask_linked(Layer& layer, bool linked);
// "kestro.document_alpha": true only for exactly "true". Setting true stores "true";
// false erases the key.
bool layer_mask_is_document_alpha(const Layer& layer);
void set_layer_mask_is_document_alpha(Layer& layer, bool document_alpha);
// "kestro.layer_group_expanded": expanded unless the value is exactly "false"; the setter
// always stores "true" or "false".
bool layer_group_expanded(const Layer& layer);
void set_layer_group_expanded(Layer& layer, bool expanded);
// "kestro.text" present, whatever its value.
bool layer_is_text(const Layer& layer);

}  // namespace kestro
