// The area a pass-through group's drawing can change in its parent's target.
#pragma once

#include <optional>

#include "compositor/layer_bounds_override.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// A rectangle holding every pixel the group's children and its own effects can change, or
// none when that is not bounded: an adjustment layer without bounds reached through
// pass-through groups adjusts the whole backdrop.
std::optional<Rect> pass_through_change_area(const Layer& group,
                                             const LayerOverrideList* overrides);

}  // namespace render_detail
}  // namespace KESTRO_API
