// Rebuilding a layer's pixels on a larger rectangle: the growth of a layer to a painted
// area and the helpers every geometry operation uses to rebuild layer pixels.
#pragma once

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/pixel_format.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// Grows the layer's pixels and bounds to contain r (normalised first); nothing happens for
// an empty r or one the bounds already hold. A layer without pixels gets a transparent
// rgba8 buffer of r. Otherwise the buffer is rebuilt over the union in the format of
// canvas_resized_format_for_layer with opaque white, the new area prepared by
// fill_resized_layer_background and the old pixels copied in (gaining alpha 255 where the
// format gains alpha). Throws what the PixelBuffer constructor throws.
void expand_layer_to_include_rect(Layer& layer, Rect r);

// The format of a rebuilt buffer: pixels other than 8-bit with at least three channels
// keep their format; 8-bit RGB stays RGB only for the background layer with an opaque
// colour; every other 8-bit buffer of three or more channels becomes rgba8.
PixelFormat canvas_resized_format_for_layer(const Layer& layer, const PixelBuffer& pixels,
                                            EditColor colour);
// The same rule for pixels of `format`; `background`: the layer is the background layer
// (is_background_layer).
PixelFormat canvas_resized_format(PixelFormat format, bool background, EditColor colour);

// Clears the buffer to 0; the background layer's 8-bit buffer of at least three channels
// then takes the colour (its alpha too when the buffer has a fourth channel).
void fill_resized_layer_background(PixelBuffer& buffer, const Layer& layer, EditColor colour);

// Copies one pixel between buffers of possibly different formats: 8-bit colour pixels copy
// their common channels (alpha 255 where only the target has it), others their common
// bytes. Coordinates outside either buffer throw std::out_of_range.
void copy_resized_layer_pixel(const PixelBuffer& source, PixelBuffer& target, int source_x,
                              int source_y, int target_x, int target_y);

}  // namespace kestro
