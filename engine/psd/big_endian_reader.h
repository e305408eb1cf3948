// Bounds-checked big-endian cursor over bytes owned by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// Reads big-endian values from a byte view it does not own; the bytes must outlive the
// reader and every view it hands out. Every read checks the remaining length first and
// raises std::runtime_error "Unexpected end of PSD data" without moving the offset when
// too few bytes are left, so a caller that catches the error can keep using the reader.
// Copies are independent cursors over the same bytes.
class BigEndianReader {
 public:
  explicit BigEndianReader(std::span<const std::uint8_t> bytes) noexcept
      : data_(bytes.data()), size_(bytes.size()) {}

  std::uint64_t position() const noexcept { return offset_; }
  std::uint64_t remaining() const noexcept { return size_ - offset_; }

  // Raises unless at least n bytes remain; consumes nothing.
  void require(std::size_t n) const;

  std::uint8_t read_u8();
  std::uint16_t read_u16();
  std::uint32_t read_u32();

  // A view of the next n bytes in place (no copy).
  std::span<const std::uint8_t> read_span(std::size_t n);
  void skip(std::size_t n);

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
};

}  // namespace psd
}  // namespace kestro
