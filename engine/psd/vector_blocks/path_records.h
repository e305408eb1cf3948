// The 26-byte path records in which PSD files store vector outlines (vector masks, shape
// outlines, saved paths), read into a VectorPath and written from one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {
namespace psd {

inline constexpr std::size_t kPathRecordSize = 26;

// The whole records from `offset` on (a shorter tail is ignored), with coordinates scaled
// from 8.24 fractions of the document's width and height to pixels. Nothing when a record
// breaks the format: a selector above 8, a knot outside a subpath or beyond its announced
// count, a subpath that ends short of its count, or an operation other than -1 to 3. A
// subpath marked as starting a shape while repeating the previous subpath's group number
// (as older files store every subpath) is given a group number of its own.
std::optional<VectorPath> read_path_records(std::span<const std::uint8_t> bytes,
                                            std::size_t offset, int width, int height);

// Appends the path's records: fill rule, initial fill, then per subpath its length record
// and knots. A subpath sharing the previous one's shape group stores operation -1. Throws
// std::length_error for a subpath of more than 65,535 knots, which the format cannot hold.
void append_path_records(std::vector<std::uint8_t>& out, const VectorPath& path, int width,
                         int height);

// read_path_records from offset 0 of a resource's data; nothing for fewer than 26 bytes.
std::optional<VectorPath> parse_path_resource_records(std::span<const std::uint8_t> bytes,
                                                      int width, int height);

}  // namespace psd
}  // namespace kestro
