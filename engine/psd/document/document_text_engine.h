// The document's "Txt2" text-engine block for a write: the text objects of the text layers
// that get a generated type-tool block, authored before the layer records are written.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/document.h"
#include "psd/document/layer_encoding.h"

namespace kestro::psd {

// Whether the record (a pixel record of a text layer) gets a block made here rather than
// its preserved one: not while an imported text still shows the file's preview or a
// placeholder and has not been moved.
bool should_write_generated_text_block(const EncodedLayer& record);

// The new "Txt2" payload, or nothing when the document's block is to be written as it was
// read (no text object to author, or a kept block that does not parse). Sets the
// text-object index of the records whose type-tool block is generated.
std::optional<std::vector<std::uint8_t>> prepare_document_text_engine_block(
    const Document& document, std::vector<EncodedLayer>& records);

}  // namespace kestro::psd
