// The document's palette records: exact colour replacement across its layers, the indexed
// palette kept in step with the palette being edited, and colour names.
#pragma once

#include <string_view>

#include "model/document.h"
#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// remap_exact_color on every layer of the tree except adjustment and smart-object layers
// (groups are entered); each visited layer's pixels are taken through the mutable access,
// so its revisions advance whether or not a pixel matches. Masks, channels and effects are
// not touched.
void remap_document_exact_color(Document& document, RgbColor from, RgbColor to);

// With a palette-editing record of at least one colour, the indexed palette becomes its
// colours and names (2 bits per index below 5 colours, 4 below 17, else 8); otherwise
// nothing changes.
void sync_document_indexed_palette(Document& document);

// The name of the first colour equal to c in the palette-editing record, else in the
// indexed palette; empty when there is none. Valid while the document is unchanged.
std::string_view palette_color_name(const Document& document, RgbColor c);

}  // namespace kestro
