// What reading a document back from a PSD file decodes, counted from the document itself.
#pragma once

#include <cstdint>

#include "model/document.h"

namespace kestro::psd {

// The pixel bytes that reading the document as a PSD file decodes: layer pixels (4 bytes a
// pixel, 3 for a first, full-canvas, three-channel pixel layer at the origin), masks,
// smart-filter masks and channels (1 byte a pixel).
std::uint64_t decoded_pixel_bytes(const Document& document);

}  // namespace kestro::psd
