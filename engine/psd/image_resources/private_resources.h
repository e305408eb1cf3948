// The engine's own image resources: the palette (4210), the compound-vector groups (4211),
// the long-shadow settings of drop shadows (4212) and the blend space (4213), and the document
// copy a layered save writes.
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

// 4211 "KstV": gives the group kind of each record to the one group carrying its Photoshop
// layer id, when that group has no kind yet. A payload that breaks a rule changes nothing.
void apply_compound_vector_resource(Document& document, std::span<const std::uint8_t> payload);

// 4212 "KstS": sets the sweep flag and fade of drop shadows of layers whose Photoshop layer
// id is carried by exactly one layer. A payload that breaks a rule changes nothing.
void apply_long_shadow_resource(Document& document, std::span<const std::uint8_t> payload);

// 4213 "KstB": sets the blend space of the document's layers. A document read from a 32-bit
// file blends in linear light; written as 8-bit data it keeps doing so through this
// resource. A payload that breaks a rule changes nothing.
void apply_blend_space_resource(Document& document, std::span<const std::uint8_t> payload);

// The copy of the document a layered save writes, or nothing when the document can be
// written as it is: compound vector layers and stroked layers with open subpaths expanded
// into marked groups (rendered), and every layer that 4211 or 4212 will name given a
// Photoshop layer id no other layer carries. Raises std::runtime_error "No available
// Photoshop layer identifiers" and what the expansions raise.
std::optional<Document> prepare_compound_vector_psd(const Document& document);

}  // namespace psd
}  // namespace kestro
