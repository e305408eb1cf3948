// Reading, writing and validating the PSD/PSB file header.
#include "psd/codec/header.h"

#include <stdexcept>

namespace kestro::psd {

namespace {

// Converts the fixed header at the start of a PSD or PSB file to and from a Header, and decides
// which headers can be read as documents. read_header checks just the signature and version, so a
// caller that goes on to read pixels needs format_from_header for depth, colour mode and channel
// count. The remaining functions answer questions about a bare colour mode number and can be used
// without a Header.
constexpr std::uint16_t kGrayscaleMode = 1;
constexpr std::uint16_t kRgbMode = 3;
constexpr std::uint16_t kCmykMode = 4;
constexpr std::uint16_t kMaxChannels = 56;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

// Header, 26 bytes:
//   0  4  "8BPS"
//   4  2  version: 1 PSD, 2 PSB
//   6  6  reserved (not checked)
//   12 2  channels
//   14 4  height
//   18 4  width
//   22 2  depth
//   24 2  colour mode
Header read_header(BigEndianReader& reader) {
  const std::array<char, 4> signature = read_signature(reader);
  if (key_string(signature) != "8BPS") {
    fail("Not a PSD/PSB file");
  }
  const std::uint16_t version = reader.read_u16();
  if (version != 1 && version != 2) {
    fail("Unsupported PSD/PSB version");
  }
  // The reserved bytes are dropped here and write_header puts zeros in their place, so a copied
  // header does not keep them.
  reader.skip(6);
  Header header;
  header.is_psb = version == 2;
  header.channels = reader.read_u16();
  header.height = reader.read_u32();
  header.width = reader.read_u32();
  header.depth = reader.read_u16();
  header.color_mode = reader.read_u16();
  return header;
}

// Writes the fields as they are, without validation, in the order read_header takes them: height
// comes before width.
void write_header(BigEndianWriter& writer, const Header& header) {
  writer.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("8BPS"), 4));
  writer.write_u16(header.is_psb ? 2 : 1);
  for (int i = 0; i < 6; ++i) {
    writer.write_u8(0);
  }
  writer.write_u16(header.channels);
  writer.write_u32(header.height);
  writer.write_u32(header.width);
  writer.write_u16(header.depth);
  writer.write_u16(header.color_mode);
}

// Knows more modes than format_from_header accepts, so a refused file can still be named. Numbers
// without a case, such as 5 and 6, give "Unknown".
std::string color_mode_name(std::uint16_t color_mode) {
  switch (color_mode) {
    case 0:
      return "Bitmap";
    case 1:
      return "Grayscale";
    case 2:
      return "Indexed";
    case 3:
      return "RGB";
    case 4:
      return "CMYK";
    case 7:
      return "Multichannel";
    case 8:
      return "Duotone";
    case 9:
      return "Lab";
    default:
      return "Unknown";
  }
}

PixelFormat format_from_header(const Header& header) {
  if (header.depth != 8 && header.depth != 16 && header.depth != 32) {
    fail("The starter PSD reader currently supports 8, 16, and 32-bit files only");
  }
  if (header.color_mode != kGrayscaleMode && header.color_mode != kRgbMode &&
      header.color_mode != kCmykMode) {
    fail("The starter PSD reader currently supports RGB, CMYK, and Grayscale files only");
  }
  if (header.channels > kMaxChannels) {
    fail("PSD files cannot contain more than 56 channels");
  }
  // Channels above the minimum pass: an RGB file with 5 channels is accepted, one with 2 is not.
  if (header.color_mode == kRgbMode && header.channels < 3) {
    fail("RGB PSD file must contain at least 3 channels");
  }
  if (header.color_mode == kCmykMode && header.channels < 4) {
    fail("CMYK PSD file must contain at least 4 channels");
  }
  if (header.color_mode == kGrayscaleMode && header.channels == 0) {
    fail("Grayscale PSD file must contain at least 1 channel");
  }
  return PixelFormat::rgb8();
}

// The index counts from zero, so in CMYK index 3 is a colour plane and index 4 is an extra
// channel.
bool is_source_color_channel(std::uint16_t channel_index, std::uint16_t color_mode) {
  return channel_index < composite_color_channel_count(color_mode);
}

bool is_cmyk_color_mode(std::uint16_t color_mode) { return color_mode == kCmykMode; }

bool is_grayscale_color_mode(std::uint16_t color_mode) { return color_mode == kGrayscaleMode; }

// Modes that format_from_header refuses, such as Indexed, also get 3 here, so the result alone
// does not show that a mode is supported.
std::uint16_t composite_color_channel_count(std::uint16_t color_mode) {
  if (color_mode == kCmykMode) {
    return 4;
  }
  return color_mode == kGrayscaleMode ? 1 : 3;
}

}  // namespace kestro::psd
