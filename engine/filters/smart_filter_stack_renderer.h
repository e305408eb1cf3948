// Rendering a placed layer's smart-filter stack over its unfiltered preview.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/smart_filter_stack.h"

namespace kestro KESTRO_API {

// The filtered image of a layer: the preview (RGBA8 at preview_bounds in document space) put
// through the stack's active entries in order, each filtered by its kind's renderer (the
// spreading blurs on the canvas, the area they may paint into) and blended over the image it
// received with its opacity and blend mode, then mixed with the preview through the filter
// mask and trimmed to the pixels whose alpha is not 0. A disabled stack, or one without active
// entries, returns the preview trimmed. Throws std::invalid_argument "Smart Filters require a
// bounds-matched RGBA8 preview", "Unsupported Smart Filter stack", "Unsupported Smart Filter
// mask", "Unsupported Smart Filter entry" (every entry is checked, enabled or not) before any
// work, "Smart Filter canvas bounds are empty"; std::overflow_error "Too many Smart Filter
// entries" and "Smart Filter result bounds overflow"; the renderers' errors and
// FilterCancelled. progress may be null.
FilterRenderResult render_smart_filter_stack(const PixelBuffer& preview, Rect preview_bounds, Rect canvas,
                                             const SmartFilterStack& stack, const FilterProgress* progress);

// The same with the preview's own bounds as the canvas.
FilterRenderResult render_smart_filter_stack(const PixelBuffer& preview, Rect preview_bounds,
                                             const SmartFilterStack& stack, const FilterProgress* progress);

}  // namespace kestro
