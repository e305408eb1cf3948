// The document's "Txt2" text-engine block for a write: the text objects of the text layers
// that get a generated type-tool block, authored before the layer records are written.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/document.h"
#include "psd/layer_encoding.h"

namespace kestro::psd {

// The new "Txt2" payload, or nothing when the document's block is to be written as it was
// read (no text object to author, or a kept block that does not parse). Sets the
// text-object index of the records whose type-tool block is generated.
std::optional<std::vector<std::uint8_t>> prepare_document_text_engine_block(
    const Document& document, std::vector<EncodedLayer>& records);

}  // namespace kestro::psd
