// The engine's own image resources: the palette (4210) and the long-shadow settings of drop
// shadows (4212), and the document copy saved when layers need fresh ids for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "model/export.h"

namespace kestro KESTRO_API {

class Document;

namespace psd {

// 4210 "KstP": sets the indexed palette and, when flagged, the palette-editing state. A
// payload that breaks a rule changes nothing (bad names drop the names only).
void apply_kestro_palette_resource(Document& document, std::span<const std::uint8_t> payload);

// 4212 "KstS": sets the sweep flag and fade of drop shadows of layers whose Photoshop layer
// id is carried by exactly one layer. A payload that breaks a rule changes nothing.
void apply_long_shadow_resource(Document& document, std::span<const std::uint8_t> payload);

// A copy of the document in which every layer that the long-shadow resource will name
// carries a Photoshop layer id of its own, or nothing when the document can be saved as it
// is. Raises std::runtime_error "No available Photoshop layer identifiers".
std::optional<Document> prepare_compound_vector_psd(const Document& document);

}  // namespace psd
}  // namespace kestro
