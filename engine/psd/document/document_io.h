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

// What a read charged to its memory budget: the bytes the opened document keeps, kind by
// kind as open_cost counts them from a document, and the most transient work one step took
// beside them.
struct ReadCharges {
  std::uint64_t kept = 0;
  std::uint64_t work = 0;
};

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
  // What the opened document keeps (its layer pixels, shapes, masks, vector masks,
  // smart-filter masks, saved channels, embedded sources and pattern tiles, as open_cost
  // counts them) may take at most this many bytes, each item checked before it is
  // allocated; and each step's transient work (planes decoded to be dropped or cut, rasters
  // drawn over the canvas) at most as many again beside it. So every file written from a
  // document whose open_cost is within the budget opens.
  std::uint64_t memory_budget = kDefaultReadBudgetBytes;
  // Receives what the read charged; may be null.
  ReadCharges* charges = nullptr;
  // Threads that decode layer channels: 0 takes the engine's worker count.
  std::size_t workers = 0;
};

struct WriteOptions {
  bool psb = false;  // PSB: version 2, 8-byte section lengths, 300,000 pixels a side
  // Threads that encode planes: 0 takes the engine's worker count.
  std::size_t workers = 0;
  // A layered file is written only when a read with this budget opens it (open_cost).
  std::uint64_t memory_budget = kDefaultReadBudgetBytes;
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
  // counts, layer kinds and formats) and, before anything is written, "PSD document exceeds
  // the memory budget of a read: its file would not open" for one whose open_cost does not
  // fit the options' memory budget.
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
