// Crops: a rectangle of the canvas, or a rectangle turned about its centre, becomes the
// new canvas, with every layer, mask, channel and the layers' geometric data following.
#pragma once

#include <array>

#include "model/document.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_format.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// Crops to rect intersected with the canvas, filling with opaque white where needed.
// False, with nothing changed, when the intersection is empty.
bool crop_document(Document& document, Rect rect);

// How a canvas command carries a pixel layer's pixels onto the new canvas: cut to it, rebuilt
// over all of it (the background layer, is_background_layer), or whole wherever they land (a
// text or a placed image, whose pixels show what the layer is: the text model, or the placed
// content with its placement, which the command carries whole as well).
enum class CarriedPixels { cut, background, whole };
CarriedPixels carried_pixels(const Layer& layer);

// Crops to rect, which may reach outside the canvas. Layers, raster masks (groups' too),
// channels, text transforms, smart-object placements, vector data and paths move by
// (-rect.x, -rect.y); pixels and masks are cut to rect, except the pixels carried whole and
// the masks of the layers whose content the crop does not cut (texts, placed images, shapes,
// fills, adjustments and groups), which only move. When rect reaches outside the old
// canvas, the background layer is rebuilt over the whole new canvas with `colour` where it
// had no pixels, other layers keep only their own pixels inside rect, and new channel area
// is 0 (alpha) or 255 (spot). False, with nothing changed, for an empty rect. Throws what
// the PixelBuffer constructor throws, leaving the document partly changed.
bool crop_document(Document& document, Rect rect, EditColor colour);

// Crops to rect turned by angle_degrees about its own centre (clockwise on screen for a
// positive angle, so the content comes out turned the other way); the new canvas is
// rect.width x rect.height. Layers, masks (groups' too) and channels are resampled
// bilinearly into the turned frame with hard edges: what the turned source does not reach
// stays transparent, the fill colour (background layer) or the mask's default colour. Pixels
// carried whole, and the masks of layers whose content the crop does not cut, turn whole
// wherever they land; the rest is cut to the new canvas.
// Below 0.01 degrees this is the axis-aligned crop with `colour`. False, with nothing
// changed, for an empty rect or an angle that is not finite.
bool crop_document(Document& document, Rect rect, double angle_degrees, EditColor colour);

// The map {a, b, c, d, e, f} (x' = a x + c y + e, y' = b x + d y + f) that the rotated crop
// of rect by angle_degrees (at least 0.01 in size) takes document points by onto its canvas.
std::array<double, 6> rotated_crop_document_map(Rect rect, double angle_degrees);

// Where that rotated crop puts the pixels of a pixel layer: their bounds on the new canvas
// (empty when none are left) and their format.
struct CroppedPixels {
  Rect bounds;
  PixelFormat format;
};

// For a layer whose pixels of `format` cover `bounds`, carried as `carried` says. Known from
// the sizes alone, before any pixel moves.
CroppedPixels rotated_crop_pixels(Rect rect, double angle_degrees, EditColor colour, Rect bounds,
                                  PixelFormat format, CarriedPixels carried);

}  // namespace kestro
