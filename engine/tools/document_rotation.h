// Turning the whole document: quarter turns either way, and any angle onto a canvas that
// grows to hold the turned image.
#pragma once

#include "model/document.h"
#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// A quarter turn clockwise (counter-clockwise): the canvas becomes H x W; every layer's
// pixels (any format, moved whole), raster masks (groups' too), bounds and channels turn
// exactly, and text transforms, smart-object placements, vector data and paths follow.
// Throws what the PixelBuffer constructor throws.
void rotate_document_clockwise(Document& document);
void rotate_document_counterclockwise(Document& document);

// Turns the document by the angle (clockwise on screen for a positive angle), normalised to
// (-180, 180]. Within 0.01 degrees of a quarter or half turn it is that exact turn (the
// pixels move whole, nothing is cut or resampled); any other angle goes onto the rounded
// bounding box of the turned canvas (at least 1 x 1) through the rotated crop: uncovered
// pixels are transparent in every layer but the background layer, which takes `colour`.
// Returns false for an angle that is not finite or a document of no size, true otherwise
// (without a change below 0.01 degrees).
bool rotate_document_arbitrary(Document& document, double angle_degrees, EditColor colour);

}  // namespace kestro
