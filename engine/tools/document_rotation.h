// Turning the whole document: quarter turns either way, and any angle onto a canvas that
// grows to hold the turned image.
#pragma once

#include <array>

#include "model/document.h"
#include "model/export.h"
#include "model/pixel_format.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "tools/crop.h"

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
// pixels are transparent in every layer but the background layer, which takes `colour`, and
// only the pixels carried whole (carried_pixels) and the masks of layers whose content no
// canvas command cuts keep what lands beyond the new canvas.
// Returns false for an angle that is not finite or a document of no size, true otherwise
// (without a change below 0.01 degrees).
bool rotate_document_arbitrary(Document& document, double angle_degrees, EditColor colour);

// A rectangle of a width x height canvas after a quarter turn clockwise (counter-clockwise),
// as the quarter turns move layer and mask bounds.
Rect quarter_turned_rect(Rect rect, bool clockwise, int width, int height);

// The map {a, b, c, d, e, f} (x' = a x + c y + e, y' = b x + d y + f) that a quarter turn
// clockwise (counter-clockwise) of a width x height canvas takes document points by.
std::array<double, 6> quarter_turn_map(bool clockwise, int width, int height);

// What rotate_document_arbitrary does to a document of width x height (both at least 1) for
// a finite angle, known before it does it.
struct DocumentTurn {
  enum class Kind { none, clockwise, counterclockwise, half, any };
  Kind kind = Kind::none;
  double degrees = 0;  // the angle normalised to (-180, 180]
  int old_width = 0;
  int old_height = 0;
  int width = 0;  // the canvas after the turn
  int height = 0;
  // Kind any: the rectangle of the old canvas's plane, centred on it, that the rotated crop
  // (by -degrees) makes the new canvas.
  Rect frame;
};
DocumentTurn plan_document_turn(int width, int height, double angle_degrees);

// The map the turn takes document points (text transforms, placements, vector data) by onto
// its canvas; the identity for no turn.
std::array<double, 6> document_turn_map(const DocumentTurn& turn);

// Where the turn puts the pixels of a pixel layer of `bounds` in `format`, carried as
// `carried` says: their new bounds (empty when none are left) and format.
CroppedPixels turned_pixels(const DocumentTurn& turn, EditColor colour, Rect bounds,
                            PixelFormat format, CarriedPixels carried);

}  // namespace kestro
