// Painting a block of RGBA pixels into a layer.
#include <utility>

#include "model/render_bounds.h"
#include "tools/fills.h"
#include "tools/layer_growth.h"
#include "tools/paint_margin.h"
#include "tools/pixel_writer.h"

namespace kestro {

Rect paint_pixel_block(Layer& layer, const PixelBuffer& block, Rect rect, Rect canvas,
                       const EditOptions& options) {
  // Only plain pixel layers take pixels: a group or adjustment layer would otherwise become
  // a pixel layer.
  if (layer.kind() != LayerKind::pixel) return {};
  if (block.empty() || block.format() != PixelFormat::rgba8() || block.width() != rect.width ||
      block.height() != rect.height) {
    return {};
  }
  const PixelFormat format = std::as_const(layer).pixels().format();
  if (format.depth != BitDepth::u8 || format.channels < 3) return {};
  // A block far off the canvas would grow the layer without bound.
  const Rect part = intersect_rect(rect, outset_rect(canvas, kPaintCanvasMargin));
  if (part.empty()) return {};
  expand_layer_to_include_rect(layer, part);

  EditOptions working = options;
  PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  const std::uint16_t channels = pixels.format().channels;
  bool changed = false;
  for (int y = part.y; y < part.y + part.height; ++y) {
    const std::uint8_t* source = block.row(y - rect.y).data();
    std::uint8_t* row = pixels.row(y - bounds.y).data();
    for (int x = part.x; x < part.x + part.width; ++x) {
      const std::uint8_t* s = source + std::size_t(x - rect.x) * 4;
      if (s[3] == 0) continue;
      const float c = float(s[3]) / 255.0f * selection_weight(options, x, y);
      if (!(c > 0.0f)) continue;
      working.color = {s[0], s[1], s[2], 255};
      changed = write_pixel(row + std::size_t(x - bounds.x) * channels, channels, working, false, c) || changed;
    }
    if (options.row_done) options.row_done();
  }
  return changed ? part : Rect{};
}

}  // namespace kestro
