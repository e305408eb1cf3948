// The image data section: the merged composite's planes, read and written, with extra planes
// stored behind the colour planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/header.h"

namespace kestro KESTRO_API {
namespace psd {

// One 8-bit plane per header channel, colour planes first, from the section after its
// compression code (0 raw, 1 PackBits with one row table for all planes). Damaged rows are
// counted into `damaged_rows` (may be null). Raises std::runtime_error "Unsupported PSD
// composite compression", "Unexpected end of PSD data" and what the channel decoder raises.
std::vector<std::vector<std::uint8_t>> read_flat_image_channels(BigEndianReader& reader,
                                                                const Header& header,
                                                                std::uint16_t compression,
                                                                std::size_t* damaged_rows);
// The planes from `first_plane` on, skipping the earlier ones undecoded. Also raises
// "Invalid PSD saved channel index" (first_plane above the channel count) and "PSD
// composite channel data is truncated" (the planes to skip need more bytes than remain).
std::vector<std::vector<std::uint8_t>> read_flat_image_channels_from(BigEndianReader& reader,
                                                                     const Header& header,
                                                                     std::uint16_t compression,
                                                                     std::uint16_t first_plane,
                                                                     std::size_t* damaged_rows);

// Appends the section for an RGB8 composite: PackBits with even rows when strictly smaller
// than raw, else raw. Raises "PSD composite export requires RGB8 pixels" and "PSD PackBits
// row is too large".
void write_rgb8_image_data(BigEndianWriter& writer, const PixelBuffer& pixels, bool psb);
// The same with extra planes behind R, G and B under one compression code. Also raises
// "PSD saved channel dimensions do not match the document" before anything is written.
void write_rgb8_image_data_with_extra_channels(BigEndianWriter& writer, const PixelBuffer& pixels,
                                               std::span<const std::span<const std::uint8_t>> extra,
                                               bool psb);

}  // namespace psd
}  // namespace kestro
