// Canvas resize: the old canvas placed at one of nine anchors of a new one, with every
// layer, mask, channel and the layers' geometric data moved along.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// The 3 x 3 grid of anchor positions in row-major order: 0 top left, 1 top centre, 2 top
// right, 3 middle left, 4 centre, ... 8 bottom right. Any other value counts as 4.
using CanvasAnchor = std::int32_t;

// Makes the canvas width x height with the old canvas at the anchor (the halves of the size
// differences are truncated toward zero). Every layer, raster mask and channel moves by the
// anchor's offset, and text transforms, smart-object placements, vector data and paths
// follow. With `clip` every pixel layer is rebuilt on exactly the new canvas (the
// background layer filled with `colour` where it had no pixels) and masks are cut to it;
// without it layers only move, except that the background layer is extended to cover the
// canvas. A width or height below 1 does nothing. Throws what the PixelBuffer constructor
// throws, leaving the document partly changed.
void resize_canvas_and_layers(Document& document, int width, int height, CanvasAnchor anchor,
                              EditColor colour, bool clip);

}  // namespace kestro
