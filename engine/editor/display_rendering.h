// Rendering a document for display: the flattened canvas as RGBA8, scaled down to fit a
// longest side, in a buffer the host frees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/document.h"
#include "model/pixel_buffer.h"

namespace kestro {

// The flattened document as rgba8 of its own size: colours from the compositor, alpha
// from its coverage plane.
PixelBuffer flatten_rgba8(const Document& document);

// The document flattened, scaled down (never up) so that its longer side is at most
// `max_side` (0 keeps the full size; each side at least 1), in a malloc'ed buffer of
// width x height x 4 bytes (at least one byte) that the caller frees. Writes the size and
// byte count through the pointers. Fails with "渲染参数无效。" for a negative max_side or a
// null pointer; throws std::bad_alloc when the buffer cannot be allocated.
std::uint8_t* render_document(const Document& document, int max_side, int* out_width,
                              int* out_height, std::size_t* out_len);

}  // namespace kestro
