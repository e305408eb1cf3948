// A shape layer's fill and stroke apart, drawn when a render first asks for them.
#pragma once

#include <memory>

#include "model/export.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The painted fill alone and the painted stroke alone (with its opacity), rgba8 over the
// layer's bounds.
struct ShapeApartImages {
  Rect bounds;
  PixelBuffer fill;
  PixelBuffer stroke;
};

// The fill and the stroke apart of a shape layer with both, its stroke blending normally, when
// the layer's pixels at its bounds are exactly the engine's drawing of its shape over the canvas
// (drawn by the engine, or read from a file that holds that drawing, as one this engine wrote
// does); nothing otherwise (another program's pixels, a compound shape, a layer without such a
// stroke). The drawing is made and compared when a render first asks, once for a layer in the
// same state (a small cache for the whole process, keyed by its shape and pixels), so that a file
// opens at its pixels' cost and no command depends on the answer.
std::shared_ptr<const ShapeApartImages> vector_shape_apart_images(const Layer& layer, Rect canvas,
                                                                  const PatternStore* patterns);

// Whether the outline of a shape layer with a stroke that blends normally still describes the
// pixels it holds at its bounds over the canvas, so that the stroke the path draws may be taken
// out of them (another program's pixels, drawn a little otherwise than the engine draws): its
// drawing's alpha and theirs differ by more than a quarter at no more pixels of the canvas than
// a 32nd of those its stroke covers. False when another program moved or changed the outline
// under the pixels, for pixels that are not rgba8 or not the size of the bounds, and for a layer
// without such a stroke. Made with the drawing of vector_shape_apart_images and kept with it.
bool vector_shape_outline_describes_pixels(const Layer& layer, Rect canvas, const PatternStore* patterns);

}  // namespace kestro
