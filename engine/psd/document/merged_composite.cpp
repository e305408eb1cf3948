// The document rendered for the image-data section, with its transparency when it has any.
#include "psd/document/merged_composite.h"

#include <algorithm>

#include "compositor/compositor.h"

namespace kestro::psd {

DocumentAlphaComposite merged_flatten_composite(const Document& document, BlendSpace blend_space) {
  DocumentAlphaComposite composite;
  std::vector<std::uint8_t> coverage;
  if (document.color_state().blend_space == blend_space) {
    composite.pixels = Compositor{}.flatten_rgb8(document, &coverage);
  } else {
    // A copy shares the layers' pixel bands; only its blend space differs.
    Document blended = document;
    blended.color_state().blend_space = blend_space;
    composite.pixels = Compositor{}.flatten_rgb8(blended, &coverage);
  }
  if (std::any_of(coverage.begin(), coverage.end(), [](std::uint8_t v) { return v != 255; })) {
    composite.alpha = std::move(coverage);
    composite.name = "Transparency";
  }
  return composite;
}

}  // namespace kestro::psd
