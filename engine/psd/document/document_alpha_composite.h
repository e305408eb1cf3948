// The document-alpha composite: the RGB composite and the extra plane that a document whose
// only layer carries the document transparency as its mask stores in the image data section.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

class Document;

namespace psd {

// An RGB8 composite with one extra plane to store behind it.
struct DocumentAlphaComposite {
  PixelBuffer pixels;              // RGB8, document size
  std::vector<std::uint8_t> alpha;  // width x height bytes; empty when none is needed
  std::string_view name;           // "Alpha 1" or "Transparency"; empty without a plane
};

// For a document of one root pixel layer of the canvas size (RGB8 or RGBA8) whose enabled
// gray8 mask is the document transparency: its colour and the mask as "Alpha 1" (the
// mask's default colour outside its bounds). Nothing for any other document.
std::optional<DocumentAlphaComposite> document_alpha_composite(const Document& document);

}  // namespace psd
}  // namespace kestro
