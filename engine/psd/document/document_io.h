// DocumentIo: whole PSD and PSB documents read into a Document and written back as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "psd/codec/byte_buffer.h"

namespace kestro KESTRO_API {
namespace psd {

// The decoded image bytes one read may allocate by default: the editor's re-open budget.
inline constexpr std::uint64_t kDefaultReadBudgetBytes = 536'870'912;

struct ReadOptions {
  // Ignore the layers and open the merged composite as one layer.
  bool composite_only = false;
  // Also decode the merged composite of a layered file into the metadata's saved
  // composite, its extra planes becoming document channels.
  bool keep_merged_composite = false;
  // Keep the image-data section of an 8-bit RGB file as read, so that the document is
  // written back with it for as long as the metadata holds it (see StoredImageData).
  bool keep_image_data = false;
  // Receives the read's warnings in order; may be null (the result is the same).
  std::vector<std::string>* warnings = nullptr;
  // Every layer, mask and composite plane is checked before it is allocated against two
  // running totals of this size: one for what the document keeps as the editor's re-open
  // budget counts it (layer pixels, kept masks, saved channels), so that every file written
  // from a document within that budget opens, and one for the rest of the read's memory
  // (planes while they are decoded or converted, planes decoded to be dropped, rasters drawn
  // from vector data, pattern tiles).
  std::uint64_t memory_budget = kDefaultReadBudgetBytes;
  // Threads that decode layer channels: 0 takes the engine's worker count.
  std::size_t workers = 0;
};

struct WriteOptions {
  bool psb = false;  // PSB: version 2, 8-byte section lengths, 300,000 pixels a side
  // Threads that encode planes: 0 takes the engine's worker count.
  std::size_t workers = 0;
};

// Stateless; every function is static and keeps nothing between calls.
class DocumentIo {
 public:
  // True when the bytes start with "8BPS"; nothing else is looked at.
  static bool can_read(std::span<const std::uint8_t> bytes);

  // A new 8-bit RGB document from the bytes of a PSD or PSB file of depth 8, 16 or 32 in
  // Grayscale, RGB or CMYK. The bytes need to live for the call only. Raises
  // std::runtime_error for anything that cannot be read (header, limits, sections,
  // records, channel data, the memory budget); optional blocks that do not parse are kept
  // raw and never fail the read.
  static Document read(std::span<const std::uint8_t> bytes, ReadOptions options);
  static Document read_file(const std::filesystem::path& path, ReadOptions options);

  // A layered 8-bit RGB file: layer records with their channels, the document's preserved
  // blocks and resources, and the merged composite: the file's own image data when the
  // metadata keeps it and it still fits the document's channels, else a render. The document is not changed. Raises
  // std::runtime_error for documents the format cannot hold (sizes, record and channel
  // counts, layer kinds and formats).
  static std::vector<std::uint8_t> write_layered_rgb8(const Document& document,
                                                      WriteOptions options);
  // The same bytes in memory from the C allocator, for a caller that hands them on to C
  // code (released with std::free after ByteBuffer::release).
  static ByteBuffer write_layered_rgb8_buffer(const Document& document, WriteOptions options);
  static void write_layered_rgb8_file(const Document& document,
                                      const std::filesystem::path& path, WriteOptions options);
  // A file without layers whose only image is the composite.
  static std::vector<std::uint8_t> write_flat_rgb8(const Document& document, WriteOptions options);
  static void write_flat_rgb8_file(const Document& document, const std::filesystem::path& path,
                                   WriteOptions options);
};

}  // namespace psd
}  // namespace kestro
