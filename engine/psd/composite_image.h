// The image data section: the merged composite's planes, read and written, and the
// document-alpha composite stored behind the colour planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "psd/big_endian_reader.h"
#include "psd/big_endian_writer.h"
#include "psd/header.h"

namespace kestro KESTRO_API {

class Document;

namespace psd {

// An RGB8 composite with one extra plane to store behind it.
struct DocumentAlphaComposite {
  PixelBuffer pixels;              // RGB8, document size
  std::vector<std::uint8_t> alpha;  // width x height bytes; empty when none is needed
  std::string_view name;           // "Alpha 1" or "Transparency"; empty without a plane
};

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

// For a document of one root pixel layer of the canvas size (RGB8 or RGBA8) whose enabled
// gray8 mask is the document transparency: its colour and the mask as "Alpha 1" (the
// mask's default colour outside its bounds). Nothing for any other document.
std::optional<DocumentAlphaComposite> document_alpha_composite(const Document& document);

}  // namespace psd
}  // namespace kestro
