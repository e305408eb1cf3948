// The transparency of a flat document whose alpha is carried by its one layer's mask.
#pragma once

#include <optional>

#include "model/document.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// For a document whose single root layer is a childless pixel layer of the document's
// size in rgb8 or rgba8, whose raster mask is flagged as the document alpha, enabled, of
// full density, unfeathered and with gray8 pixels, and which has no enabled vector mask:
// an rgba8 image of the document with the layer's colour and the mask as alpha (the mask's
// default colour outside its pixels). Nothing for any other document.
std::optional<PixelBuffer> document_alpha_rgba8(const Document& document);

}  // namespace kestro
