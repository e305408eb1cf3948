// Finishing a layer's style after its effects blocks are read: merging the effect kinds one
// block lacks from another, and resolving global light.
#pragma once

#include "model/export.h"
#include "model/layer_style.h"

namespace kestro KESTRO_API {
namespace psd {

// Each effect list of `target` that is empty takes the source's list whole; non-empty lists
// are kept and the source's list of that kind is dropped. A disabled source disables the
// target; an enabled one never enables it. The target's other flags are kept.
void merge_missing_layer_style_effects(LayerStyle& target, LayerStyle source);

// Shadows and bevels that follow the global light take the document's angle (bevels also
// its altitude) and stop following it, so a second call changes nothing.
void resolve_global_light(LayerStyle& style, float angle, float altitude);

}  // namespace psd
}  // namespace kestro
