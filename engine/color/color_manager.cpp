// The document colour operations of ColorManager.
#include "color/color_manager.h"

#include <stdexcept>
#include <utility>

namespace kestro {

void ColorManager::assign_icc_profile(Document& document,
                                      std::vector<std::uint8_t> profile) const {
  // The parameter is taken by value, so a caller that passes a temporary or moves its vector
  // avoids a copy.
  document.color_state().icc_profile = std::move(profile);
}

PixelBuffer ColorManager::preview_rgb8(const Document&, const PixelBuffer& pixels,
                                       const ColorTransformSpec&) const {
  // The check comes first because the pixels are returned unconverted; the document and the
  // transform play no part.
  if (pixels.format() != PixelFormat::rgb8()) {
    throw std::invalid_argument("Color preview placeholder currently accepts RGB8 buffers only");
  }
  return pixels;
}

}  // namespace kestro
