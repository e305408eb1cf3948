// Image resize: the whole document resampled to a new canvas size.
#pragma once

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Resamples every layer, raster mask (groups' too) and channel of the document to a canvas
// of width x height with scale_pixels_prefiltered; layer and mask bounds scale by the rounded
// rectangle rule (a non-empty rectangle keeps at least one pixel a side), mask feathers by
// the mean of the two factors; text transforms, smart-object placements, vector data
// (stroke widths by the mean factor) and paths follow. A width or height below 1 does
// nothing; a document of no size gets a canvas resize anchored top left instead. Throws
// what the PixelBuffer constructor throws, leaving the document partly changed.
void resize_image_and_layers(Document& document, int width, int height);

// The rounded rectangle rule of that resize, from a canvas of old_width x old_height to one
// of width x height (all at least 1): both edges of the normalised rectangle scaled and
// rounded half up, alike on both sides of the origin (saturating at the 32-bit range); a
// non-empty rectangle keeps at least one pixel a side, an empty one stays empty.
Rect resized_rect(Rect rect, int old_width, int old_height, int width, int height);

}  // namespace kestro
