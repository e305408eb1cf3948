// The document-level tagged blocks at the end of the layer-and-mask section.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/document.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro::psd {

// Appends the document's preserved blocks, linked-layer blocks and smart-filter blocks in
// the order they had in the file (blocks made in memory after them), each padded to a
// multiple of 4, then a 'Patt' block with the patterns layers use that no kept pattern
// block holds. A generated text-engine payload replaces the kept "Txt2" block's, or is
// appended after the other blocks when the document has none. Raises std::runtime_error for
// linked-layer blocks changed in memory (their writer is not part of this build), what the
// smart-filter block writer raises and the 32-bit length check.
void write_document_tagged_blocks(BigEndianWriter& section, const Document& document,
                                  const std::optional<std::vector<std::uint8_t>>& text_engine,
                                  bool psb);

}  // namespace kestro::psd
