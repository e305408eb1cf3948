// Document-level colour operations: the embedded ICC profile and the RGB8 colour preview.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// Options of a colour preview; the preview does not read them yet.
struct ColorTransformSpec {};

class ColorManager {
 public:
  // Moves the bytes into the document's colour state as its ICC profile, replacing the
  // previous bytes; nothing is validated and the other colour-state fields stay.
  void assign_icc_profile(Document& document, std::vector<std::uint8_t> profile) const;

  // A copy of the pixels sharing their storage. Raises std::invalid_argument for any
  // format other than rgb8.
  PixelBuffer preview_rgb8(const Document& document, const PixelBuffer& pixels,
                           const ColorTransformSpec& spec) const;
};

}  // namespace kestro
