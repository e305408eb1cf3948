// Filling a rectangle with the painting colour.
#include "tools/fills.h"

#include <algorithm>

#include "model/render_bounds.h"
#include "tools/detail/fill_feather.h"
#include "tools/editable_layer.h"
#include "tools/layer_growth.h"
#include "tools/pixel_writer.h"

namespace kestro {

Rect fill_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options) {
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  Rect r = intersect_rect(normalized_rect(rect), canvas_rect(document));
  if (options.selection_bounds) r = intersect_rect(r, *options.selection_bounds);
  if (!options.preserve_transparency) expand_layer_to_include_rect(*layer, r);
  const Rect target = intersect_rect(r, layer->bounds());
  if (target.empty()) return {};

  std::vector<float> feather;
  Rect grid;
  if (options.feather >= 1.0) {
    grid = outset_rect(target, render_detail::fill_feather_margin(options.feather));
    const auto inside = [&options](int x, int y) {
      if (options.selection_coverage) return std::min(options.selection_coverage(x, y), 1.0f) >= 0.5f;
      if (options.selection_mask) return options.selection_mask(x, y);
      if (options.selection_bounds) return options.selection_bounds->contains(x, y);
      return true;
    };
    feather = render_detail::compute_fill_feather(inside, grid, options.feather);
  }

  PixelBuffer& pixels = layer->pixels();
  const Rect bounds = layer->bounds();
  const std::uint16_t channels = pixels.format().channels;
  for (int y = target.y; y < target.y + target.height; ++y) {
    std::uint8_t* row = pixels.row(y - bounds.y).data();
    for (int x = target.x; x < target.x + target.width; ++x) {
      float w = selection_weight(options, x, y);
      if (!feather.empty()) {
        w = std::min(w, feather[std::size_t(y - grid.y) * std::size_t(grid.width) + std::size_t(x - grid.x)]);
      }
      if (!(w > 0.0f)) continue;
      write_pixel(row + std::size_t(x - bounds.x) * channels, channels, options, false, w);
    }
    if (options.row_done) options.row_done();
  }
  return target;
}

}  // namespace kestro
