// Bounds-checked big-endian cursor over bytes owned by the caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
  // High word first: with 4 to 7 bytes left the high word is consumed before the error.
  std::uint64_t read_u64();
  // A copy of the next n bytes.
  std::vector<std::uint8_t> read_bytes(std::size_t n);

  // A view of the next n bytes in place (no copy).
  std::span<const std::uint8_t> read_span(std::size_t n);
  void skip(std::size_t n);

 private:
  const std::uint8_t* data_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
};

// read_u32 as a two's-complement value.
std::int32_t read_i32(BigEndianReader& reader);
// read_u64 reinterpreted bit for bit as an IEEE 754 double.
double read_f64(BigEndianReader& reader);
// The next 4 raw bytes, a block key or signature.
std::array<char, 4> read_signature(BigEndianReader& reader);
// The 4 characters as a string of length 4, NUL bytes included.
std::string key_string(const std::array<char, 4>& key);

// Appends the UTF-8 form of one code point (1 to 4 bytes). Surrogates and values above
// 0x10FFFF are not checked: a lone surrogate comes out in its 3-byte form.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace psd
}  // namespace kestro
