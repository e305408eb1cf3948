// Canvas resize at an anchor, and the workers that carry layers, masks and channels onto a
// moved canvas.
#include "tools/canvas_resize.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "model/layer_mask.h"
#include "tools/crop.h"
#include "tools/detail/canvas_layers.h"
#include "tools/detail/layer_metadata_transforms.h"
#include "tools/editable_layer.h"
#include "tools/layer_data_transforms.h"
#include "tools/layer_growth.h"

namespace kestro {
namespace render_detail {
namespace {

// Narrows a 64-bit coordinate by pinning it to the 32-bit range, so an extreme offset stops at the
// limit instead of wrapping round.
std::int32_t saturate(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

// Rebuilds the pixel layer on `target`: a buffer prepared for the layer (the background
// takes the colour), the old pixels copied from where they now lie (`moved`).
void rebuild_on(Layer& layer, Rect moved, Rect target, EditColor colour) {
  // This reference points into the layer, so it is last used before set_pixels replaces the
  // buffer.
  const PixelBuffer& old = std::as_const(layer).pixels();
  PixelBuffer rebuilt(target.width, target.height,
                      canvas_resized_format_for_layer(layer, old, colour));
  fill_resized_layer_background(rebuilt, layer, colour);
  // The old pixels' position inside the new buffer, subtracted in 64 bits so that distant
  // rectangles cannot overflow. With moved.x = -10 and target.x = 0 the copy starts 10 pixels left
  // of the buffer.
  copy_rebuilt_layer_pixels(old, rebuilt, std::int64_t{moved.x} - target.x,
                            std::int64_t{moved.y} - target.y);
  layer.set_pixels(std::move(rebuilt));
  layer.set_bounds(target);
}

}  // namespace

// The 64-bit offsets widen the sums before they are saturated; the size is kept, so only the
// position can be pinned.
Rect moved_rect(Rect r, std::int64_t dx, std::int64_t dy) {
  return {saturate(r.x + dx), saturate(r.y + dy), r.width, r.height};
}

CanvasResizeOffset offset_to_origin(Rect rect) {
  // Widened before negating, because the lowest 32-bit value has no 32-bit positive counterpart;
  // it saturates to the highest one.
  return {saturate(-std::int64_t{rect.x}), saturate(-std::int64_t{rect.y})};
}

void resize_document_channel_canvas(DocumentChannel& channel, int width, int height,
                                    CanvasResizeOffset offset) {
  PixelBuffer pixels(width, height, PixelFormat::gray8());
  // The fill shows wherever the old channel does not reach: 255 for spot channels, 0 for the other
  // kinds.
  pixels.clear(channel.kind() == DocumentChannelKind::spot ? 255 : 0);
  copy_rebuilt_layer_pixels(channel.pixels(), pixels, offset.x, offset.y);
  channel.set_pixels(std::move(pixels));
}

bool keeps_mask_beyond_canvas(const Layer& layer) {
  return layer.vector_shape() != nullptr || layer.kind() != LayerKind::pixel ||
         carried_pixels(layer) == CarriedPixels::whole;
}

void shift_layer_mask_to_canvas(Layer& layer, CanvasResizeOffset offset, int width, int height,
                                bool clip) {
  const std::optional<LayerMask>& current = std::as_const(layer).mask();
  if (!current || width <= 0 || height <= 0) return;
  // Works on a copy of the whole mask, so its other settings survive when it is set back at the
  // end.
  LayerMask mask = *current;
  const Rect moved = moved_rect(mask.bounds, offset.x, offset.y);
  if (!clip) {
    mask.bounds = moved;
  } else {
    const Rect r = intersect_rect(moved, {0, 0, width, height});
    if (r.empty() || mask.pixels.empty()) {
      // A mask that ends up wholly off the canvas stays on the layer with empty bounds and no
      // pixels; it is not removed.
      mask.bounds = {};
      mask.pixels = PixelBuffer(0, 0, PixelFormat::gray8());
    } else {
      // The cut is in the mask's own coordinates. A 50 wide mask moved to x = -10 on a 100 wide
      // canvas keeps 40 columns, starting at its column 10.
      mask.pixels = cut_pixels(mask.pixels, {r.x - moved.x, r.y - moved.y, r.width, r.height});
      mask.bounds = r;
    }
  }
  layer.set_mask(std::move(mask));
}

// Moves one layer and, for a group, its children recursively, all by the same offset. Only pixel
// layers can have their pixels rebuilt; other kinds just have their bounds and mask moved.
void resize_layer_to_canvas(Layer& layer, int width, int height, CanvasResizeOffset offset,
                            EditColor colour, bool clip) {
  const Rect bounds = layer.bounds();
  const Rect moved = moved_rect(bounds, offset.x, offset.y);
  switch (layer.kind()) {
    case LayerKind::group:
      for (Layer& child : layer.children()) {
        resize_layer_to_canvas(child, width, height, offset, colour, clip);
      }
      shift_layer_mask_to_canvas(layer, offset, width, height, clip);
      // Empty bounds are left as they are, so a layer without an extent does not gain a position.
      if (!bounds.empty()) layer.set_bounds(moved);
      return;
    case LayerKind::pixel: {
      const Rect canvas{0, 0, width, height};
      if (clip) {
        // Clipping rebuilds even a layer that lies wholly off the canvas, so its bounds always end
        // up equal to the canvas.
        rebuild_on(layer, moved, canvas, colour);
        shift_layer_mask_to_canvas(layer, offset, width, height, true);
        return;
      }
      shift_layer_mask_to_canvas(layer, offset, width, height, false);
      layer.set_bounds(moved);
      if (!is_background_layer(layer)) return;
      // The union keeps background pixels that hang outside the canvas. A 100 x 100 background on
      // a canvas widened to 200 at the top left anchor gets a 200 x 100 target and is rebuilt; if
      // it already covers the canvas, the target equals its moved bounds and nothing is copied.
      const Rect target = unite_rect(canvas, moved);
      if (target != moved) rebuild_on(layer, moved, target, colour);
      return;
    }
    default:
      shift_layer_mask_to_canvas(layer, offset, width, height, clip);
      if (!bounds.empty()) layer.set_bounds(moved);
      return;
  }
}

}  // namespace render_detail

void resize_canvas_and_layers(Document& document, int width, int height, CanvasAnchor anchor,
                              EditColor colour, bool clip) {
  if (width < 1 || height < 1) return;
  // Halves truncate toward zero, as C++ division does.
  const int dx = width - document.width();
  // Both differences must be taken before resize_canvas below overwrites the old size.
  const int dy = height - document.height();
  // Horizontal and vertical share of the size difference for each anchor, counted in halves: 0
  // none, 1 half, 2 all of it.
  static constexpr std::array<std::array<int, 2>, 9> kFractions = {
      {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}};
  const auto& fraction = kFractions[anchor >= 0 && anchor <= 8 ? std::size_t(anchor) : 4];
  // Going from 100 to 151 at the centre shifts by 51 / 2 = 25, and from 151 to 100 by -25.
  const auto share = [](int delta, int part) { return part == 0 ? 0 : part == 1 ? delta / 2 : delta; };
  const render_detail::CanvasResizeOffset offset{share(dx, fraction[0]), share(dy, fraction[1])};
  // An identity matrix with a translation, so text, smart objects and vector data move by the same
  // whole pixels as the layers.
  const std::array<double, 6> map{1.0, 0.0, 0.0, 1.0, double(offset.x), double(offset.y)};
  render_detail::compose_document_text_transforms(document.layers(), map);
  render_detail::compose_document_smart_object_placements(document.layers(), map);
  for (DocumentChannel& channel : document.channels()) {
    render_detail::resize_document_channel_canvas(channel, width, height, offset);
  }
  document.resize_canvas(width, height);
  for (Layer& layer : document.layers()) {
    render_detail::resize_layer_to_canvas(layer, width, height, offset, colour, clip);
  }
  transform_document_vector_data(document, map, {0, 0, width, height}, 1.0);
}

}  // namespace kestro
