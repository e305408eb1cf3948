// Filling a rectangle with the painting colour.
#include "tools/fills.h"

#include <algorithm>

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
  // Growth comes before the target, bounds and row pointers are taken, since it can change the
  // layer's extent. Under preserve_transparency the layer keeps its size and the next intersection
  // cuts the fill to it.
  if (!options.preserve_transparency) expand_layer_to_include_rect(*layer, r);
  const Rect target = intersect_rect(r, layer->bounds());
  if (target.empty()) return {};

  // With no region given, only the selection decides what is inside, so the rectangle's own edges
  // stay hard where the selection continues past them.
  const render_detail::FillFeather feather = render_detail::fill_feather(options, target, nullptr);

  PixelBuffer& pixels = layer->pixels();
  const Rect bounds = layer->bounds();
  const std::uint16_t channels = pixels.format().channels;
  for (int y = target.y; y < target.y + target.height; ++y) {
    std::uint8_t* row = pixels.row(y - bounds.y).data();
    for (int x = target.x; x < target.x + target.width; ++x) {
      const float w = feather.limit(selection_weight(options, x, y), x, y);
      // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
      if (!(w > 0.0f)) continue;
      write_pixel(row + std::size_t(x - bounds.x) * channels, channels, options, false, w);
    }
    if (options.row_done) options.row_done();
  }
  return target;
}

}  // namespace kestro
