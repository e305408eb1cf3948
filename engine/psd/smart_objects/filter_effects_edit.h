// Editing smart-filter effects records without rendering: replacing a record's filter mask
// and authoring a new record from pixels and a mask.
#pragma once

#include <optional>
#include <string_view>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/smart_filter_effects_store.h"
#include "model/smart_filter_stack.h"

namespace kestro KESTRO_API {
namespace psd {

// The filter mask is the one a smart-filter stack holds: `mask_bounds` and `mask` (gray8 of
// the bounds' size; empty for no mask), reading 255 outside its pixels with
// `mask_extend_with_white` and `mask_outside_value` otherwise.

// Swaps (or, for a stack without mask pixels, removes) the mask inside the one record of
// the uuid. True when the store now holds the requested mask; false leaves it unchanged.
// The new body is proved by parsing it again before anything changes.
bool replace_filter_effects_mask(SmartFilterEffectsStore& store, std::string_view uuid,
                                 const SmartFilterStack& mask);

// A complete 'FEid' record whose filtered result is `pixels` (8-bit RGB or RGBA placed at
// `pixels_rect`) over `bounds`, with the stack's mask; nothing when a precondition fails.
std::optional<SmartFilterEffectsRecord> author_filter_effects_record(std::string_view uuid,
                                                                     Rect bounds,
                                                                     const PixelBuffer& pixels,
                                                                     Rect pixels_rect,
                                                                     const SmartFilterStack& mask);

}  // namespace psd
}  // namespace kestro
