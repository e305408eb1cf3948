// Encoding whole planes as PackBits rows behind their row byte-count table.
#include <stdexcept>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/detail/packbits_rows.h"
#include "psd/codec/packbits.h"

namespace kestro::psd {

// Packs a buffer of equally sized planes into a table of row byte counts followed by the packed
// rows. The table comes first but needs every size, so all rows are encoded and held in memory
// before the writer starts. Counts are 32-bit with `psb` and 16-bit without, and a row too long
// for its entry raises before any output is built.
std::vector<std::uint8_t> encode_packbits_rows(std::span<const std::uint8_t> planes, int width,
                                               int height, std::uint16_t plane_count, bool psb,
                                               bool even_rows) {
  if (width < 0 || height < 0) {
    throw std::runtime_error("PSD channel dimensions cannot be negative");
  }
  const std::uint64_t row_bytes = std::uint64_t(width);
  const std::uint64_t rows = std::uint64_t(height) * plane_count;
  // Planes lie end to end, so width 10, height 4 and 3 planes make 12 rows and need 120 bytes. The
  // match also keeps each row's subspan inside the buffer.
  if (rows * row_bytes != planes.size()) {
    throw std::runtime_error("PSD channel data length does not match its dimensions");
  }
  const std::uint64_t limit = psb ? 0xFFFFFFFFULL : 0xFFFFULL;
  std::vector<std::vector<std::uint8_t>> encoded(static_cast<std::size_t>(rows));
  std::uint64_t total = 0;
  for (std::size_t r = 0; r < encoded.size(); ++r) {
    encoded[r] = encode_packbits_row(planes.subspan(r * row_bytes, static_cast<std::size_t>(row_bytes)));
    // Must come before the limit check and the sum, because splitting a literal adds a header byte
    // to the row.
    if (even_rows && encoded[r].size() % 2 != 0) {
      split_first_long_literal(encoded[r]);
    }
    if (encoded[r].size() > limit) {
      throw std::runtime_error("PSD PackBits row is too large");
    }
    total += encoded[r].size();
  }
  BigEndianWriter writer;
  writer.bytes().reserve(static_cast<std::size_t>(rows * (psb ? 4 : 2) + total));
  for (const std::vector<std::uint8_t>& row : encoded) {
    if (psb) {
      writer.write_u32(static_cast<std::uint32_t>(row.size()));
    } else {
      writer.write_u16(static_cast<std::uint16_t>(row.size()));
    }
  }
  for (const std::vector<std::uint8_t>& row : encoded) {
    writer.write_bytes(row);
  }
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
