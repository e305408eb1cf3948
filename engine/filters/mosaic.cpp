// Mosaic through the shared cell accumulation.
#include "filters/mosaic.h"

#include <algorithm>

#include "filters/pixel_accumulator.h"
#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {

// Both entry points fill a new buffer through mosaic_cells: render_mosaic first rejects sizes
// outside 2 to 200, while render_mosaic_effect has no such check and raises any size below 2 to 2,
// so a size of 0 gives 2-pixel cells.
FilterRenderResult render_mosaic_effect(const FilterRenderResult& image, int cell_size, const FilterProgress* progress) {
  return render_into_new_buffer(image, FilterProgressStage::mosaic, progress, [&](PixelBuffer& out) {
    mosaic_cells(out, image.pixels, std::max(cell_size, 2), progress);
  });
}

FilterRenderResult render_mosaic(const PixelBuffer& source, Rect bounds, int cell_size,
                                 const FilterProgress* progress) {
  check_render_input(source, bounds, cell_size >= 2 && cell_size <= 200, "Invalid Mosaic input");
  return render_mosaic_effect({source, bounds}, cell_size, progress);
}

}  // namespace kestro
