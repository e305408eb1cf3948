// Rewriting a file's composite so that every PackBits row has an even length.
#include "psd/codec/even_composite_rows.h"

#include <exception>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/detail/packbits_rows.h"

namespace kestro::psd {

// Walks a PSD or PSB file up to its composite image, reads the PackBits byte count of each row,
// and rebuilds the file with the odd rows lengthened by one byte. Everything before the
// compression word is copied unchanged; the word, the count table and the rows are written anew.
// All checks and splits finish before the writer is filled, so a row that cannot be mended gives
// nullopt and not a half-changed file.
std::optional<std::vector<std::uint8_t>> even_composite_rows_normalized(
    std::span<const std::uint8_t> file) {
  try {
    BigEndianReader reader(file);
    if (key_string(read_signature(reader)) != "8BPS") {
      return std::nullopt;
    }
    const std::uint16_t version = reader.read_u16();
    if (version != 1 && version != 2) {
      return std::nullopt;
    }
    const bool psb = version == 2;
    reader.skip(6);
    const std::uint16_t channels = reader.read_u16();
    const std::uint32_t height = reader.read_u32();
    reader.read_u32();  // width
    const std::uint16_t depth = reader.read_u16();
    reader.read_u16();  // colour mode
    if (depth != 8 || channels == 0 || height == 0) {
      return std::nullopt;
    }
    reader.skip(reader.read_u32());  // colour mode data
    reader.skip(reader.read_u32());  // image resources
    const std::uint64_t layers = psb ? reader.read_u64() : reader.read_u32();
    // Compared in 64 bits, before the cast below could narrow a PSB length.
    if (layers > reader.remaining()) {
      return std::nullopt;
    }
    reader.skip(static_cast<std::size_t>(layers));
    const std::uint64_t image_data_start = reader.position();
    if (reader.read_u16() != 1) {
      return std::nullopt;
    }
    // There is one count per row and channel, so 3 channels of 100 rows have 300. The product is
    // widened first so that it cannot wrap at 32 bits.
    const std::vector<std::uint32_t> counts =
        read_row_byte_counts(reader, std::uint64_t{channels} * height, psb);
    std::uint64_t total = 0;
    bool any_odd = false;
    for (const std::uint32_t count : counts) {
      total += count;
      any_odd = any_odd || count % 2 != 0;
    }
    // The counts are already consumed here, so the rows must fill exactly what is left of the
    // file.
    if (!any_odd || total != reader.remaining()) {
      return std::nullopt;
    }
    std::vector<std::vector<std::uint8_t>> rows;
    rows.reserve(counts.size());
    for (const std::uint32_t count : counts) {
      const std::span<const std::uint8_t> stored = reader.read_span(count);
      std::vector<std::uint8_t> row(stored.begin(), stored.end());
      if (row.size() % 2 != 0) {
        split_first_long_literal(row);
        // A row without a literal of two or more bytes stays odd. In a PSD the count has 16 bits,
        // so a row of 65535 bytes that grows to 65536 no longer fits.
        if (row.size() % 2 != 0 || (!psb && row.size() > 0xFFFF)) {
          return std::nullopt;
        }
      }
      rows.push_back(std::move(row));
    }
    BigEndianWriter writer;
    writer.write_bytes(file.first(static_cast<std::size_t>(image_data_start)));
    writer.write_u16(1);
    for (const std::vector<std::uint8_t>& row : rows) {
      if (psb) {
        writer.write_u32(static_cast<std::uint32_t>(row.size()));
      } else {
        writer.write_u16(static_cast<std::uint16_t>(row.size()));
      }
    }
    for (const std::vector<std::uint8_t>& row : rows) {
      writer.write_bytes(row);
    }
    return std::move(writer.bytes());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
