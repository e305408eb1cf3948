// The engine's own image resources: the palette (4210), the compound-vector groups (4211),
// the long-shadow settings of drop shadows (4212) and the blend space (4213), and the document
// copy a layered save writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"
#include "psd/codec/image_resource_section.h"

namespace kestro KESTRO_API {

class Document;

namespace psd {

// Other programs may store resources of these ids too (4000 to 4999 is where plug-ins keep
// theirs). The engine's own is told apart by its payload: at least 8 bytes, starting with its
// magic and the u16 version 1. Others are kept byte for byte where they stand, and a file may
// hold one of each beside the engine's own. The functions below take only the ids 4210 to
// 4213 (std::logic_error for any other).

// A copy of the payload of the first of the engine's own resources with the id; nothing when
// there is none or the section is malformed.
std::optional<std::vector<std::uint8_t>> find_private_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id);

// The first of the engine's own resources with the id keeps its place and gets "8BIM", an
// empty name and the data; later ones of its own are removed. Without one, a new resource is
// appended. Other programs' resources with the id stay as they are.
void upsert_private_resource(std::vector<ImageResource>& list, std::uint16_t id,
                             std::vector<std::uint8_t> data);

// Removes the engine's own resources with the id, and no other.
void remove_private_resources(std::vector<ImageResource>& list, std::uint16_t id);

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
