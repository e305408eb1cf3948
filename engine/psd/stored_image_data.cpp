// The image-data section of a file kept as read, and its writing into another file.
#include "psd/stored_image_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "psd/big_endian_reader.h"

namespace kestro::psd {
namespace {

constexpr std::uint16_t kRaw = 0;
constexpr std::uint16_t kPackBits = 1;
constexpr std::uint16_t kZip = 2;
constexpr std::uint16_t kZipPredicted = 3;

std::uint64_t row_count(const StoredImageData& data) {
  return std::uint64_t(data.channels) * std::uint64_t(data.height);
}

std::uint16_t compression_of(const StoredImageData& data) {
  const std::vector<std::uint8_t>& bytes = *data.bytes;
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t stored_row_length(const StoredImageData& data, std::uint64_t row) {
  const std::uint8_t* at = data.bytes->data() + 2 + row * (data.psb ? 4 : 2);
  return data.psb ? (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                        (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]}
                  : (std::uint32_t{at[0]} << 8) | std::uint32_t{at[1]};
}

}  // namespace

// Layout (all numbers big-endian):
//   u16 compression: 0 raw, 1 PackBits, 2 ZIP, 3 ZIP with prediction
//   raw       channels x height x width bytes, plane after plane
//   PackBits  channels x height row lengths (u16 in PSD, u32 in PSB), then the rows
//   ZIP       the compressed planes, to the end of the file
std::optional<StoredImageData> keep_image_data(std::span<const std::uint8_t> section,
                                               const Header& header, bool merged_transparency) {
  if (header.depth != 8 || header.color_mode != 3 || section.size() < 2) return std::nullopt;
  BigEndianReader reader(section);
  const std::uint16_t compression = reader.read_u16();
  const std::uint64_t rows = std::uint64_t(header.channels) * header.height;
  std::uint64_t size = 0;
  switch (compression) {
    case kRaw:
      size = 2 + rows * header.width;
      break;
    case kPackBits: {
      const std::uint64_t width = header.is_psb ? 4 : 2;
      if (rows * width > reader.remaining()) return std::nullopt;
      std::uint64_t data = 0;
      for (std::uint64_t row = 0; row < rows; ++row) {
        data += header.is_psb ? reader.read_u32() : reader.read_u16();
      }
      size = 2 + rows * width + data;
      break;
    }
    case kZip:
    case kZipPredicted:
      size = section.size();
      break;
    default:
      return std::nullopt;
  }
  if (size > section.size()) return std::nullopt;
  StoredImageData data;
  data.bytes = std::make_shared<const std::vector<std::uint8_t>>(
      section.begin(), section.begin() + static_cast<std::ptrdiff_t>(size));
  data.psb = header.is_psb;
  data.channels = header.channels;
  data.merged_transparency = merged_transparency;
  data.width = static_cast<std::int32_t>(header.width);
  data.height = static_cast<std::int32_t>(header.height);
  return data;
}

std::optional<std::uint64_t> stored_image_data_size(const StoredImageData& data, bool psb) {
  const std::uint64_t size = data.bytes->size();
  if (psb == data.psb || compression_of(data) != kPackBits) return size;
  const std::uint64_t rows = row_count(data);
  if (!psb) {
    for (std::uint64_t row = 0; row < rows; ++row) {
      if (stored_row_length(data, row) > 0xFFFF) return std::nullopt;
    }
    return size - rows * 2;
  }
  return size + rows * 2;
}

void write_stored_image_data(std::uint8_t* out, const StoredImageData& data, bool psb) {
  const std::vector<std::uint8_t>& bytes = *data.bytes;
  if (psb == data.psb || compression_of(data) != kPackBits) {
    std::memcpy(out, bytes.data(), bytes.size());
    return;
  }
  const std::uint64_t rows = row_count(data);
  out[0] = bytes[0];
  out[1] = bytes[1];
  std::uint8_t* table = out + 2;
  for (std::uint64_t row = 0; row < rows; ++row) {
    const std::uint32_t length = stored_row_length(data, row);
    if (psb) {
      *table++ = static_cast<std::uint8_t>(length >> 24);
      *table++ = static_cast<std::uint8_t>(length >> 16);
    } else if (length > 0xFFFF) {
      throw std::logic_error("PackBits row too long for a PSD row length");
    }
    *table++ = static_cast<std::uint8_t>(length >> 8);
    *table++ = static_cast<std::uint8_t>(length);
  }
  const std::size_t read_table = std::size_t(rows) * (data.psb ? 4 : 2);
  std::memcpy(table, bytes.data() + 2 + read_table, bytes.size() - 2 - read_table);
}

}  // namespace kestro::psd
