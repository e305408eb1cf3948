// The image-data section of a file kept as read, and its writing into another file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/document_metadata.h"
#include "model/export.h"
#include "psd/codec/header.h"

namespace kestro KESTRO_API {
namespace psd {

// The section of an 8-bit RGB file: the compression field and exactly the planes the header
// declares (`section` runs from the compression field to the end of the file). Nothing when
// the file is not 8-bit RGB, the compression is unknown or the section is shorter than its
// planes need; nothing in it is decoded. Raw and PackBits planes are held in pieces of a
// megabyte, each packed where that makes it smaller and kept as read where it does not,
// packed on up to `workers` threads (0: as many as the engine uses).
std::optional<StoredImageData> keep_image_data(std::span<const std::uint8_t> section,
                                               const Header& header, bool merged_transparency,
                                               std::size_t workers = 0);

// The memory the kept section holds.
std::uint64_t held_image_data_bytes(const StoredImageData& data);

// The section's bytes as they were read. Raises std::runtime_error when a piece does not
// unpack to exactly the bytes it stands for.
std::vector<std::uint8_t> image_data_as_read(const StoredImageData& data);

// The bytes the section takes in a file of the given version, or nothing when it cannot be
// written there (a PackBits row longer than a PSD's 2-byte row length holds).
std::optional<std::uint64_t> stored_image_data_size(const StoredImageData& data, bool psb);

// Writes the section into `out`, which holds stored_image_data_size(data, psb) bytes: as
// read, with the PackBits row lengths widened or narrowed when the version differs. Raises
// as image_data_as_read does.
void write_stored_image_data(std::uint8_t* out, const StoredImageData& data, bool psb);

}  // namespace psd
}  // namespace kestro
