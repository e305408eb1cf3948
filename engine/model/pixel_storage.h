// Pixel storage accounting: which pieces of storage the pixel buffers of a document use, so
// that shared storage is counted once however many documents and layers share it.
#pragma once

#include <cstdint>
#include <functional>

#include "model/address_set.h"
#include "model/document.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// Calls `visit` for every pixel buffer of the document, empty ones included: for each
// layer in pre-order its pixels, its raster mask, its smart-filter mask, its vector mask's
// raster and its shape's fill and stroke rasters (the rasters drawn from vector data, which
// a layer keeps with it as any other pixels); then each channel; then the saved composite.
// Smart-object sources and patterns are byte payloads of the stores, not part of the walk.
void visit_pixel_buffers(const Document& document,
                         const std::function<void(const PixelBuffer&)>& visit);

// Inserts the storage identities of every non-empty buffer: its storage as a whole and each
// piece of it (PixelBuffer::storage_identity and visit_storage).
void collect_pixel_storage(const Document& document, AddressSet& storage);

// The bytes of the pieces of the document's non-empty buffers that are neither in `exclude`
// nor already in `seen`, each piece counted once; counted pieces and storages are inserted
// into `seen`. A buffer whose whole storage is in `exclude` counts nothing; one that shares
// only some bands with an excluded document counts the others.
std::uint64_t accumulate_unique_pixel_bytes(const Document& document,
                                            const AddressSet& exclude,
                                            AddressSet& seen);

}  // namespace kestro
