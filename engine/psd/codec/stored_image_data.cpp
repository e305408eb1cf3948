// The image-data section of a file kept as read, and its writing into another file.
#include "psd/codec/stored_image_data.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/detail/byte_run_packing.h"
#include "psd/codec/detail/packbits_rows.h"
#include "model/parallel_jobs.h"

namespace kestro::psd {
namespace {

constexpr std::uint16_t kRaw = 0;
constexpr std::uint16_t kPackBits = 1;
constexpr std::uint16_t kZip = 2;
constexpr std::uint16_t kZipPredicted = 3;

// Sections smaller than this are kept as read: packing them would save next to nothing.
constexpr std::uint64_t kMinPackedSection = 64 * 1024;
// The planes are packed in pieces of this many bytes, each on its own, so that pieces are
// packed and unpacked on several threads and one that does not shrink costs no more than
// its own bytes.
constexpr std::uint64_t kPieceBytes = 1 << 20;
// Pieces handed to each thread in several batches, so that threads finishing early take
// more; each batch makes its own packing context.
constexpr std::size_t kBatchesPerWorker = 4;

std::uint64_t row_count(const StoredImageData& data) {
  return std::uint64_t(data.channels) * std::uint64_t(data.height);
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

// Runs job(first, end) over batches of the pieces 1 .. count - 1 (the head is never
// packed) on up to `requested` threads (0: as many as the engine uses).
void for_piece_batches(std::size_t count, std::uint64_t bytes, std::size_t requested,
                       const std::function<void(std::size_t, std::size_t)>& job) {
  if (count < 2) return;
  const std::size_t pieces = count - 1;
  const std::size_t workers = parallel_workers(requested, pieces, bytes);
  const std::size_t batches = workers < 2 ? 1 : std::min(pieces, workers * kBatchesPerWorker);
  run_parallel_jobs(batches, workers, [&](std::size_t batch) {
    job(1 + batch * pieces / batches, 1 + (batch + 1) * pieces / batches);
  });
}

// Splits the section into the head and pieces of kPieceBytes, and packs the pieces on the
// read's workers; a piece that does not shrink stays as read. ZIP planes are kept whole:
// deflated bytes do not shrink again.
std::vector<StoredImageDataPiece> pieces_of(std::span<const std::uint8_t> section,
                                            std::uint64_t head, bool packable,
                                            std::size_t workers) {
  std::vector<StoredImageDataPiece> pieces;
  const bool apart = packable && section.size() >= kMinPackedSection;
  StoredImageDataPiece first;
  first.size = apart ? head : section.size();
  first.bytes.assign(section.begin(), section.begin() + std::ptrdiff_t(first.size));
  pieces.push_back(std::move(first));
  if (!apart) return pieces;
  for (std::uint64_t offset = head; offset < section.size(); offset += kPieceBytes) {
    StoredImageDataPiece piece;
    piece.offset = offset;
    piece.size = std::min<std::uint64_t>(kPieceBytes, section.size() - offset);
    pieces.push_back(std::move(piece));
  }
  for_piece_batches(pieces.size(), section.size() - head, workers,
                    [&](std::size_t begin, std::size_t end) {
                      std::vector<std::span<const std::uint8_t>> runs;
                      for (std::size_t i = begin; i < end; ++i) {
                        runs.push_back(section.subspan(std::size_t(pieces[i].offset),
                                                       std::size_t(pieces[i].size)));
                      }
                      std::vector<std::vector<std::uint8_t>> packed = pack_byte_runs(runs);
                      for (std::size_t i = begin; i < end; ++i) {
                        StoredImageDataPiece& piece = pieces[i];
                        piece.packed = !packed[i - begin].empty();
                        if (piece.packed) {
                          piece.bytes = std::move(packed[i - begin]);
                        } else {
                          piece.bytes.assign(runs[i - begin].begin(), runs[i - begin].end());
                        }
                      }
                    });
  return pieces;
}

// The section's bytes as read, into `out`, which holds data.size bytes. Raises
// std::runtime_error when a piece does not give back exactly the bytes it stands for.
void restore_section(const StoredImageData& data, std::uint8_t* out) {
  const std::vector<StoredImageDataPiece>& pieces = *data.pieces;
  if (pieces.empty() || pieces.front().packed) {
    throw std::runtime_error("kept image data pieces do not cover the section");
  }
  std::uint64_t end = 0;
  std::uint64_t packed_bytes = 0;
  for (const StoredImageDataPiece& piece : pieces) {
    if (piece.offset != end || (!piece.packed && piece.bytes.size() != piece.size)) {
      throw std::runtime_error("kept image data pieces do not cover the section");
    }
    end += piece.size;
    if (piece.packed) packed_bytes += piece.size;
  }
  if (end != data.size) throw std::runtime_error("kept image data pieces do not cover the section");
  std::memcpy(out, pieces.front().bytes.data(), pieces.front().bytes.size());
  for_piece_batches(pieces.size(), packed_bytes, 0, [&](std::size_t begin, std::size_t last) {
    std::vector<std::span<const std::uint8_t>> packed;
    std::vector<std::span<std::uint8_t>> targets;
    for (std::size_t i = begin; i < last; ++i) {
      const StoredImageDataPiece& piece = pieces[i];
      std::uint8_t* target = out + piece.offset;
      if (piece.packed) {
        packed.emplace_back(piece.bytes);
        targets.emplace_back(target, std::size_t(piece.size));
      } else {
        std::memcpy(target, piece.bytes.data(), piece.bytes.size());
      }
    }
    if (!unpack_byte_runs(packed, targets)) {
      throw std::runtime_error("kept image data does not unpack to its stored size");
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
  std::uint64_t head = 2;
  std::uint64_t size = 0;
  switch (compression) {
    case kRaw:
      if (header.width != 0 && rows > (std::numeric_limits<std::uint64_t>::max() - 2) / header.width) {
        return std::nullopt;
      }
      size = 2 + rows * header.width;
      break;
    case kPackBits: {
      const std::uint64_t width = header.is_psb ? 4 : 2;
      if (rows * width > reader.remaining()) return std::nullopt;
      const std::vector<std::uint32_t> lengths = read_row_byte_counts(reader, rows, header.is_psb);
      head += rows * width;
      size = head + std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0});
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
      pieces_of(section.first(std::size_t(size)), head,
                compression == kRaw || compression == kPackBits, workers));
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
