// The image-data section of a file kept as read, and its writing into another file.
#include "psd/stored_image_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "psd/big_endian_reader.h"
#include "psd/detail/image_data_packing.h"
#include "psd/detail/packbits_rows.h"
#include "psd/detail/parallel_jobs.h"

namespace kestro::psd {
namespace {

constexpr std::uint16_t kRaw = 0;
constexpr std::uint16_t kPackBits = 1;
constexpr std::uint16_t kZip = 2;
constexpr std::uint16_t kZipPredicted = 3;

// Sections smaller than this are kept as read: packing them would save next to nothing.
constexpr std::uint64_t kMinPackedSection = 64 * 1024;
// Rows are packed in pieces of about this many stored bytes, each on its own.
constexpr std::uint64_t kPieceBytes = 1 << 20;

std::uint64_t row_count(const StoredImageData& data) {
  return std::uint64_t(data.channels) * std::uint64_t(data.height);
}

std::uint64_t row_table_bytes(const StoredImageData& data) {
  return data.compression == kPackBits ? row_count(data) * (data.psb ? 4 : 2) : 0;
}

// The first piece: the compression field and the row table, as read.
const std::vector<std::uint8_t>& head_bytes(const StoredImageData& data) {
  return data.pieces->front().bytes;
}

std::uint32_t stored_row_length(const StoredImageData& data, std::uint64_t row) {
  const std::uint8_t* at = head_bytes(data).data() + 2 + row * (data.psb ? 4 : 2);
  return data.psb ? (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
                        (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]}
                  : (std::uint32_t{at[0]} << 8) | std::uint32_t{at[1]};
}

// The stored length of every row: a PackBits row's from the table, a raw row's the width.
std::vector<std::uint32_t> row_lengths(const StoredImageData& data) {
  if (data.compression == kPackBits) {
    BigEndianReader table(std::span(head_bytes(data)).subspan(2));
    return read_row_byte_counts(table, row_count(data), data.psb);
  }
  return std::vector<std::uint32_t>(static_cast<std::size_t>(row_count(data)),
                                    static_cast<std::uint32_t>(data.width));
}

SectionRowLayout layout_of(const StoredImageData& data) {
  return {data.compression == kPackBits, std::size_t(data.width), std::uint64_t(data.height)};
}

// Splits the section into the head and pieces of whole rows, and packs the rows' pieces on
// the read's workers; a piece that does not shrink stays as read.
std::vector<StoredImageDataPiece> pieces_of(std::span<const std::uint8_t> section,
                                            const StoredImageData& data,
                                            std::span<const std::uint32_t> lengths,
                                            std::size_t workers) {
  std::vector<StoredImageDataPiece> pieces;
  const std::uint64_t head = 2 + row_table_bytes(data);
  const bool rows_apart =
      (data.compression == kRaw || data.compression == kPackBits) && section.size() >= kMinPackedSection;
  StoredImageDataPiece first;
  first.size = rows_apart ? head : section.size();
  pieces.push_back(std::move(first));
  if (rows_apart) {
    std::uint64_t offset = head;
    std::uint64_t row = 0;
    while (row < lengths.size()) {
      StoredImageDataPiece piece;
      piece.offset = offset;
      piece.first_row = row;
      while (row < lengths.size() && (piece.rows == 0 || piece.size + lengths[row] <= kPieceBytes)) {
        piece.size += lengths[row++];
        ++piece.rows;
      }
      offset += piece.size;
      pieces.push_back(std::move(piece));
    }
  }
  const SectionRowLayout layout = layout_of(data);
  std::uint64_t packed_bytes = 0;
  for (std::size_t i = 1; i < pieces.size(); ++i) packed_bytes += pieces[i].size;
  run_parallel_jobs(pieces.size(), parallel_workers(workers, pieces.size(), packed_bytes),
                    [&](std::size_t i) {
                      StoredImageDataPiece& piece = pieces[i];
                      const auto stored = section.subspan(std::size_t(piece.offset), std::size_t(piece.size));
                      if (i > 0) {
                        piece.bytes = pack_section_rows(
                            stored, lengths.subspan(std::size_t(piece.first_row), std::size_t(piece.rows)),
                            piece.first_row, layout);
                        piece.packed = !piece.bytes.empty();
                      }
                      if (!piece.packed) piece.bytes.assign(stored.begin(), stored.end());
                    });
  return pieces;
}

// The section's bytes as read, into `out`.
void restore_section(const StoredImageData& data, std::uint8_t* out) {
  const std::vector<StoredImageDataPiece>& pieces = *data.pieces;
  std::vector<std::uint32_t> lengths;
  std::uint64_t packed_bytes = 0;
  for (const StoredImageDataPiece& piece : pieces) packed_bytes += piece.packed ? piece.size : 0;
  if (packed_bytes > 0) lengths = row_lengths(data);
  const SectionRowLayout layout = layout_of(data);
  run_parallel_jobs(pieces.size(), parallel_workers(0, pieces.size(), packed_bytes), [&](std::size_t i) {
    const StoredImageDataPiece& piece = pieces[i];
    std::uint8_t* target = out + piece.offset;
    if (!piece.packed) {
      std::memcpy(target, piece.bytes.data(), piece.bytes.size());
      return;
    }
    if (!unpack_section_rows(piece.bytes,
                             std::span(lengths).subspan(std::size_t(piece.first_row), std::size_t(piece.rows)),
                             piece.first_row, layout, {target, std::size_t(piece.size)})) {
      throw std::logic_error("kept image data does not unpack to its rows");
    }
  });
}

}  // namespace

// Layout (all numbers big-endian):
//   u16 compression: 0 raw, 1 PackBits, 2 ZIP, 3 ZIP with prediction
//   raw       channels x height x width bytes, plane after plane
//   PackBits  channels x height row lengths (u16 in PSD, u32 in PSB), then the rows
//   ZIP       the compressed planes, to the end of the file
std::optional<StoredImageData> keep_image_data(std::span<const std::uint8_t> section,
                                               const Header& header, bool merged_transparency,
                                               std::size_t workers) {
  if (header.depth != 8 || header.color_mode != 3 || section.size() < 2) return std::nullopt;
  BigEndianReader reader(section);
  const std::uint16_t compression = reader.read_u16();
  const std::uint64_t rows = std::uint64_t(header.channels) * header.height;
  std::vector<std::uint32_t> lengths;
  std::uint64_t size = 0;
  switch (compression) {
    case kRaw:
      size = 2 + rows * header.width;
      if (size <= section.size()) lengths.assign(std::size_t(rows), std::uint32_t(header.width));
      break;
    case kPackBits: {
      const std::uint64_t width = header.is_psb ? 4 : 2;
      if (rows * width > reader.remaining()) return std::nullopt;
      lengths = read_row_byte_counts(reader, rows, header.is_psb);
      size = 2 + rows * width + std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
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
  data.size = size;
  data.compression = compression;
  data.psb = header.is_psb;
  data.channels = header.channels;
  data.merged_transparency = merged_transparency;
  data.width = static_cast<std::int32_t>(header.width);
  data.height = static_cast<std::int32_t>(header.height);
  data.pieces = std::make_shared<const std::vector<StoredImageDataPiece>>(
      pieces_of(section.first(std::size_t(size)), data, lengths, workers));
  return data;
}

std::uint64_t held_image_data_bytes(const StoredImageData& data) {
  std::uint64_t total = 0;
  for (const StoredImageDataPiece& piece : *data.pieces) total += piece.bytes.size();
  return total;
}

std::vector<std::uint8_t> image_data_as_read(const StoredImageData& data) {
  std::vector<std::uint8_t> bytes(std::size_t(data.size));
  restore_section(data, bytes.data());
  return bytes;
}

std::optional<std::uint64_t> stored_image_data_size(const StoredImageData& data, bool psb) {
  if (psb == data.psb || data.compression != kPackBits) return data.size;
  const std::uint64_t rows = row_count(data);
  if (!psb) {
    for (std::uint64_t row = 0; row < rows; ++row) {
      if (stored_row_length(data, row) > 0xFFFF) return std::nullopt;
    }
    return data.size - rows * 2;
  }
  return data.size + rows * 2;
}

void write_stored_image_data(std::uint8_t* out, const StoredImageData& data, bool psb) {
  if (psb == data.psb || data.compression != kPackBits) {
    restore_section(data, out);
    return;
  }
  // The rows as read behind a table of the other version's width.
  const std::vector<std::uint8_t> bytes = image_data_as_read(data);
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
