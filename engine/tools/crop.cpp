// The axis-aligned crops.
#include "tools/crop.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "model/layer_flags.h"
#include "model/layer_mask.h"
#include "model/smart_object_layer.h"
#include "tools/detail/canvas_layers.h"
#include "tools/detail/layer_metadata_transforms.h"
#include "tools/editable_layer.h"
#include "tools/layer_data_transforms.h"

namespace kestro {
namespace {

using render_detail::cut_pixels;
using render_detail::moved_rect;

// The part of `r` inside `rect`, moved to the new canvas's origin; {0, 0, 0, 0} when none.
Rect cut_rect(Rect r, Rect rect) {
  const Rect inside = intersect_rect(r, rect);
  if (inside.empty()) return {};
  // The offset is negated in 64 bits, since the negative of the lowest 32-bit x or y does not fit
  // in 32 bits.
  return moved_rect(inside, -std::int64_t{rect.x}, -std::int64_t{rect.y});
}

// Cuts the raster mask to rect and moves it to the new canvas; the mask of a layer whose
// content the crop does not cut only moves.
void crop_mask_to_rect(Layer& layer, Rect rect) {
  const std::optional<LayerMask>& current = std::as_const(layer).mask();
  if (!current) return;
  // The mask is edited as a copy and set back, so the settings not touched here carry over, even
  // when no pixels are left.
  LayerMask mask = *current;
  if (render_detail::keeps_mask_beyond_canvas(layer)) {
    // Bounds over no pixels become zero instead of moving.
    mask.bounds = mask.pixels.empty() ? Rect{}
                                      : moved_rect(mask.bounds, -std::int64_t{rect.x}, -std::int64_t{rect.y});
    layer.set_mask(std::move(mask));
    return;
  }
  const Rect r = intersect_rect(mask.bounds, rect);
  if (r.empty() || mask.pixels.empty()) {
    mask.bounds = {};
    mask.pixels = PixelBuffer(0, 0, PixelFormat::gray8());
  } else {
    // cut_pixels counts from the buffer's own corner, hence the subtraction. Mask bounds {10, 10,
    // 50, 50} cropped to {20, 30, 100, 100} overlap in {20, 30, 40, 30}: the area cut is {10, 20,
    // 40, 30} and the new bounds are {0, 0, 40, 30}.
    mask.pixels = cut_pixels(mask.pixels, {r.x - mask.bounds.x, r.y - mask.bounds.y, r.width, r.height});
    mask.bounds = moved_rect(r, -std::int64_t{rect.x}, -std::int64_t{rect.y});
  }
  layer.set_mask(std::move(mask));
}

// A layer's own mask and bounds cut to rect; layers that are neither groups nor pixel
// layers keep empty bounds as they are.
void crop_own_geometry(Layer& layer, Rect rect) {
  crop_mask_to_rect(layer, rect);
  const Rect bounds = layer.bounds();
  // cut_rect would turn empty bounds into {0, 0, 0, 0} and lose their position, so these kinds
  // skip it.
  const bool keeps_empty =
      layer.kind() != LayerKind::group && layer.kind() != LayerKind::pixel && bounds.empty();
  if (!keeps_empty) layer.set_bounds(cut_rect(bounds, rect));
}

void crop_layer_to_rect(Layer& layer, Rect rect) {
  if (layer.kind() == LayerKind::group) {
    for (Layer& child : layer.children()) crop_layer_to_rect(child, rect);
  }
  // Read before crop_own_geometry overwrites them: the pixel offsets below count from the old
  // bounds.
  const Rect bounds = layer.bounds();
  crop_own_geometry(layer, rect);
  if (layer.kind() != LayerKind::pixel) return;
  if (layer_pixels_drawn_again(layer)) {
    drop_pixels_drawn_again(layer);
    return;
  }
  const PixelBuffer& pixels = std::as_const(layer).pixels();
  if (carried_pixels(layer) == CarriedPixels::whole && !pixels.empty() && !bounds.empty()) {
    // Replaces the cut bounds with the full ones, which must match the uncut buffer. With rect {0,
    // 0, 100, 100}, bounds {90, 0, 40, 20} were cut to a width of 10 and get their 40 back.
    layer.set_bounds(moved_rect(bounds, -std::int64_t{rect.x}, -std::int64_t{rect.y}));
    return;
  }
  const Rect b = intersect_rect(bounds, rect);
  if (b.empty() || pixels.empty()) {
    // The empty buffer keeps the old pixel format.
    layer.set_pixels(PixelBuffer(0, 0, pixels.format()));
    layer.set_bounds({});
    return;
  }
  layer.set_pixels(cut_pixels(pixels, {b.x - bounds.x, b.y - bounds.y, b.width, b.height}));
  layer.set_bounds(moved_rect(b, -std::int64_t{rect.x}, -std::int64_t{rect.y}));
}

// Used when rect reaches outside the canvas. Only a background layer, at whatever depth, is filled
// out to the new size; the others are cut as in the plain crop.
void crop_layer_to_rect_expanding(Layer& layer, Rect rect, EditColor colour) {
  if (layer.kind() == LayerKind::group) {
    for (Layer& child : layer.children()) crop_layer_to_rect_expanding(child, rect, colour);
    crop_own_geometry(layer, rect);
  } else if (is_background_layer(layer)) {
    render_detail::resize_layer_to_canvas(layer, rect.width, rect.height, render_detail::offset_to_origin(rect),
                                          colour, true);
  } else {
    crop_layer_to_rect(layer, rect);
  }
}

}  // namespace

CarriedPixels carried_pixels(const Layer& layer) {
  if (layer.kind() != LayerKind::pixel) return CarriedPixels::cut;
  // Tested before text and smart objects, so a layer that is both counts as background.
  if (is_background_layer(layer)) return CarriedPixels::background;
  if (layer_is_text(layer) || layer_is_smart_object(layer)) return CarriedPixels::whole;
  return CarriedPixels::cut;
}

bool crop_document(Document& document, Rect rect) {
  // On a 100 x 80 canvas, {-10, 10, 50, 50} becomes {0, 10, 40, 50}. An empty intersection is
  // turned down by the overload called here.
  return crop_document(document, intersect_rect(rect, canvas_rect(document)),
                       EditColor{255, 255, 255, 255});
}

bool crop_document(Document& document, Rect rect, EditColor colour) {
  if (rect.empty()) return false;
  // The edges are summed in 64 bits because x + width can pass the 32-bit range.
  const std::int64_t right = std::int64_t{rect.x} + rect.width;
  const std::int64_t bottom = std::int64_t{rect.y} + rect.height;
  const bool inside = rect.x >= 0 && rect.y >= 0 && right <= document.width() &&
                      bottom <= document.height();
  // A pure translation in the {a, b, c, d, e, f} layout: with rect at (30, 20), the point (50, 50)
  // lands on (20, 30).
  const std::array<double, 6> map{1.0, 0.0, 0.0, 1.0, -double(rect.x), -double(rect.y)};
  // Runs while the layers still have their old bounds. As the map's linear part is the identity, a
  // text without a stored transform is left alone here.
  render_detail::compose_document_text_transforms(document.layers(), map);
  render_detail::compose_document_smart_object_placements(document.layers(), map);
  for (Layer& layer : document.layers()) {
    if (inside) {
      crop_layer_to_rect(layer, rect);
    } else {
      crop_layer_to_rect_expanding(layer, rect, colour);
    }
  }
  for (DocumentChannel& channel : document.channels()) {
    if (inside) {
      // cut_pixels needs an area inside its source, so a rect reaching outside takes the other
      // branch.
      channel.set_pixels(cut_pixels(channel.pixels(), rect));
    } else {
      render_detail::resize_document_channel_canvas(channel, rect.width, rect.height,
                                                    render_detail::offset_to_origin(rect));
    }
  }
  document.resize_canvas(rect.width, rect.height);
  // Uses the same map as the texts and placements, so that they stay aligned.
  transform_document_vector_data(document, map, {0, 0, rect.width, rect.height}, 1.0);
  return true;
}

}  // namespace kestro
