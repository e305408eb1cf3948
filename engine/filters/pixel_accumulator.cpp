// Writing an accumulated pixel, and the cell mosaic built on the accumulator.
#include "filters/pixel_accumulator.h"

#include "filters/filter_progress.h"

namespace kestro {

// Replaces blocks of pixels by their mean and writes single accumulated pixels. The mosaic walks
// the image cell by cell, sums a cell into a fresh accumulator and then writes that one result to
// all of its pixels. The single-pixel writer returns early for a target without channels, before
// it asks for a pixel address.
void filter_write_accumulated_pixel(PixelBuffer& target, int x, int y, const FilterPixelAccum& accum) {
  if (target.format().channels == 0) return;
  filter_write_accumulated(target.pixel(x, y), target.format().channels, accum);
}

// The cell size must be at least 1, since both outer loops advance by it.
void mosaic_cells(PixelBuffer& target, const PixelBuffer& source, int cell, const FilterProgress* progress) {
  constexpr FilterProgressStage kStage = FilterProgressStage::mosaic;
  const int width = source.width();
  const int height = source.height();
  const std::size_t channels = source.format().channels;
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  const std::uint8_t* in = source.data().data();
  std::uint8_t* out = height > 0 && width > 0 ? target.data().data() : nullptr;
  for (int y0 = 0; y0 < height; y0 += cell) {
    report_filter_progress(progress, y0, height, kStage);
    const int y1 = y0 + std::min(cell, height - y0);
    for (int x0 = 0; x0 < width; x0 += cell) {
      // The last cell is cut to what remains: width 10 with cells of 4 gives 0..4, 4..8 and 8..10.
      const int x1 = x0 + std::min(cell, width - x0);
      FilterPixelAccum accum;
      for (int y = y0; y < y1; ++y) {
        // Colour is weighted by alpha, so an opaque red and a fully transparent blue pixel average
        // to pure red with alpha 128.
        for (int x = x0; x < x1; ++x) filter_accumulate(accum, in + y * stride + static_cast<std::size_t>(x) * channels, channels, 1.0);
      }
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) filter_write_accumulated(out + y * stride + static_cast<std::size_t>(x) * channels, channels, accum);
      }
    }
  }
  report_filter_progress(progress, height, height, kStage);
}

}  // namespace kestro
