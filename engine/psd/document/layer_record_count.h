// How many layer records a layered PSD or PSB file of a document holds, and how many such a
// file may hold.
#pragma once

#include <cstddef>

#include "model/document.h"
#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// The most layer records the layered writer puts in one file (Photoshop's limit); it refuses
// a document that needs more.
inline constexpr std::size_t kLayerRecordLimit = 8000;

// The layer records a layered write of the document holds: one per layer, two per group (its
// own and the divider that closes it), counted after the writer's expansions (a compound
// vector layer becomes a group of its parts, a stroked layer with open subpaths a group of a
// fill and its strokes); a document without layers is written with one. The walk stops as soon
// as the count passes `stop_above`, and returns that count.
std::size_t layered_record_count(const Document& document, std::size_t stop_above = std::size_t(-1));

}  // namespace psd
}  // namespace kestro
