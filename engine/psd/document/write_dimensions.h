// The canvas sizes a document may be written at: the PSD and PSB side limits.
#pragma once

#include "model/export.h"

namespace kestro KESTRO_API {

class Document;

namespace psd {

// Raises std::runtime_error when a side of the document exceeds 30,000 (PSD) or 300,000
// (PSB) pixels.
void check_write_dimensions(const Document& document, bool psb);

}  // namespace psd
}  // namespace kestro
