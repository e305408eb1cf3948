// The document's path resources: saved paths (2000 to 2997), the work path (1025) and the
// clipping path's name (2999), read into the document's paths and brought up to date from
// them when a file is written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/document.h"
#include "model/document_path.h"
#include "model/export.h"
#include "psd/codec/image_resource_section.h"

namespace kestro KESTRO_API {
namespace psd {

// Adds one path per path resource of the raw image-resources section whose records read,
// in file order, each remembering its resource id and bytes and starting clean; the saved
// path named by 2999 becomes the clipping path. A resource that does not read, a damaged
// section and a path the document refuses (a second work path) are passed over quietly.
void parse_document_path_resources(Document& document, std::span<const std::uint8_t> section);

// Updates the resource list from the document's paths: resources of paths that are gone are
// removed, saved paths keep or get ids 2000 to 2997 in document order and the work path
// 1025, a clean path keeps its bytes (its resource untouched when its id stays), others get
// fresh records, and 2999 names the first clipping path or is removed.
void upsert_document_path_resources(std::vector<ImageResource>& resources, const Document& document);

// The path's records for a canvas of this size, without any header.
std::vector<std::uint8_t> document_path_resource_payload(const DocumentPath& path, int width,
                                                         int height);

}  // namespace psd
}  // namespace kestro
