// The PSD/PSB file header and the depths, colour modes and channel counts the reader accepts.
#pragma once

#include <cstdint>
#include <string>

#include "model/export.h"
#include "model/pixel_format.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro KESTRO_API {
namespace psd {

struct Header {
  bool is_psb = false;  // version 2
  std::uint16_t channels = 0;
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::uint16_t depth = 0;
  std::uint16_t color_mode = 0;

  friend bool operator==(const Header&, const Header&) = default;
};

// Reads the 26-byte header. Raises std::runtime_error "Not a PSD/PSB file" for another
// signature, "Unsupported PSD/PSB version" for a version other than 1 or 2, and "Unexpected
// end of PSD data" when cut short. Nothing else is checked here.
Header read_header(BigEndianReader& reader);
void write_header(BigEndianWriter& writer, const Header& header);

// "Bitmap", "Grayscale", "Indexed", "RGB", "CMYK", "Multichannel", "Duotone", "Lab" or
// "Unknown".
std::string color_mode_name(std::uint16_t color_mode);

// The gate of every document read: depth 8, 16 or 32, mode Grayscale, RGB or CMYK, at most
// 56 channels and the mode's minimum, checked in that order (std::runtime_error with the
// first failure). Always PixelFormat::rgb8(): documents read from PSD are 8-bit RGB.
PixelFormat format_from_header(const Header& header);

// Index below 4 for CMYK, 0 for Grayscale, below 3 otherwise.
bool is_source_color_channel(std::uint16_t channel_index, std::uint16_t color_mode);
bool is_cmyk_color_mode(std::uint16_t color_mode);
bool is_grayscale_color_mode(std::uint16_t color_mode);
// 4 for CMYK, 1 for Grayscale, 3 otherwise: the colour planes leading the composite.
std::uint16_t composite_color_channel_count(std::uint16_t color_mode);

}  // namespace psd
}  // namespace kestro
