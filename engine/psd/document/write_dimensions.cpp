// The PSD and PSB side limits checked before a document is written.
#include "psd/document/write_dimensions.h"

#include <cstdint>
#include <stdexcept>

#include "model/document.h"
#include "psd/codec/sections.h"

namespace kestro::psd {

void check_write_dimensions(const Document& document, bool psb) {
  const std::int32_t limit = psb ? kMaxPsbSide : kMaxPsdSide;
  if (document.width() > limit || document.height() > limit) {
    throw std::runtime_error(psb ? "PSB documents are limited to 300,000 pixels per side"
                                 : "Documents over 30,000 pixels per side must be saved as PSB (.psb)");
  }
}

}  // namespace kestro::psd
