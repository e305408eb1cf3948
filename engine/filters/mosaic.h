// Mosaic: square cells of one colour, the alpha-weighted mean of the pixels they cover.
#pragma once

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Cells of cell_size pixels anchored at the source's top-left pixel, each the alpha-weighted
// mean colour and the mean alpha of its pixels. Cell size 2 to 200. Throws
// std::invalid_argument "Invalid Mosaic input" unless the source is RGBA8 of the bounds' size
// and the size is in range; FilterCancelled (stage 8, per band of cells). progress may be null.
FilterRenderResult render_mosaic(const PixelBuffer& source, Rect bounds, int cell_size,
                                 const FilterProgress* progress);

}  // namespace kestro
