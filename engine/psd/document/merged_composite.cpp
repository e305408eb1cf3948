// The document rendered for the image-data section, with its transparency when it has any.
#include "psd/document/merged_composite.h"

#include <algorithm>

#include "compositor/compositor.h"
#include "psd/text/text_stand_in.h"

namespace kestro::psd {

DocumentAlphaComposite merged_flatten_composite(const Document& document, BlendSpace blend_space) {
  DocumentAlphaComposite composite;
  std::vector<std::uint8_t> coverage;
  // The image holds the layers as the file does: a text shown with a stand-in of its text
  // without it. A copy shares the layers' pixel bands; only what differs is its own.
  const bool stand_ins = any_text_stand_in(document.layers());
  if (document.color_state().blend_space == blend_space && !stand_ins) {
    composite.pixels = Compositor{}.flatten_rgb8(document, &coverage);
  } else {
    Document written = document;
    written.color_state().blend_space = blend_space;
    if (stand_ins) drop_text_stand_ins(written.layers());
    composite.pixels = Compositor{}.flatten_rgb8(written, &coverage);
  }
  if (std::any_of(coverage.begin(), coverage.end(), [](std::uint8_t v) { return v != 255; })) {
    composite.alpha = std::move(coverage);
    composite.name = "Transparency";
  }
  return composite;
}

}  // namespace kestro::psd
