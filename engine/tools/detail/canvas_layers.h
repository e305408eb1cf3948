// The pieces the document-wide geometry edits share: moving rectangles, copying and cutting
// pixels, and carrying layers, masks and channels onto a new canvas by a whole-pixel offset.
#pragma once

#include <cstdint>

#include "model/document_channel.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro::render_detail {

// The offset added to every document-space position by a canvas resize or crop.
struct CanvasResizeOffset {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// r moved by (dx, dy); edges past the 32-bit range saturate.
Rect moved_rect(Rect r, std::int64_t dx, std::int64_t dy);

// The offset that brings rect's top-left corner to the origin (saturating).
CanvasResizeOffset offset_to_origin(Rect rect);

// Copies every source pixel (i, j) whose target position (i + dx, j + dy) lies inside the
// target, converting formats as copy_resized_layer_pixel does.
void copy_rebuilt_layer_pixels(const PixelBuffer& source, PixelBuffer& target, std::int64_t dx,
                               std::int64_t dy);

// The part `area` (in the source's own pixel coordinates, inside it) of the buffer, in the
// same format.
PixelBuffer cut_pixels(const PixelBuffer& source, Rect area);

// A new gray8 channel buffer of width x height, 255 for a spot channel and 0 for an alpha
// channel, with every old pixel that lands inside at its moved position.
void resize_document_channel_canvas(DocumentChannel& channel, int width, int height,
                                    CanvasResizeOffset offset);

// Carries the layer (a group with its subtree and its own mask) onto a canvas of width x
// height whose origin lies at -offset of the old one. Without `clip` layers only move
// (a background layer is extended to cover the canvas, with `colour`); with it every pixel
// layer is rebuilt on exactly the canvas and masks are cut to it.
void resize_layer_to_canvas(Layer& layer, int width, int height, CanvasResizeOffset offset,
                            EditColor colour, bool clip);

// True for a layer whose content no canvas command cuts: a shape or fill, which the command
// draws again from its data wherever it stands, a text or placed image, whose pixels are
// carried whole, an adjustment, which has none of its own, and a group. Its raster mask keeps
// every pixel beyond the canvas, as its content does, so that the layer moved back onto the
// canvas shows the mask it had.
bool keeps_mask_beyond_canvas(const Layer& layer);

// Moves the layer's raster mask by the offset and, with `clip`, cuts it to the canvas of
// width x height (an empty result keeps the mask's settings over no pixels).
void shift_layer_mask_to_canvas(Layer& layer, CanvasResizeOffset offset, int width, int height,
                                bool clip);

}  // namespace kestro::render_detail
