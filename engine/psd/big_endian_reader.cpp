// Bounds checks and big-endian decoding of the PSD byte reader.
#include "psd/big_endian_reader.h"

#include <stdexcept>

namespace kestro::psd {

namespace {

// Decodes big-endian integers by checking the remaining length first, then advancing a shared
// offset.
[[noreturn]] void throw_end_of_data() { throw std::runtime_error("Unexpected end of PSD data"); }

}  // namespace

void BigEndianReader::require(std::size_t n) const {
  // Compares with what is left rather than testing offset_ + n, a sum that could wrap for a huge
  // n.
  if (remaining() < n) {
    throw_end_of_data();
  }
}

std::uint8_t BigEndianReader::read_u8() {
  require(1);
  return data_[offset_++];
}

std::uint16_t BigEndianReader::read_u16() {
  require(2);
  const std::uint8_t* p = data_ + offset_;
  offset_ += 2;
  // Bytes 12 34 (hex) give 0x1234.
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t BigEndianReader::read_u32() {
  require(4);
  const std::uint8_t* p = data_ + offset_;
  offset_ += 4;
  // Each byte is widened first, since a top byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::span<const std::uint8_t> BigEndianReader::read_span(std::size_t n) {
  require(n);
  std::span<const std::uint8_t> view(data_ + offset_, n);
  offset_ += n;
  return view;
}

void BigEndianReader::skip(std::size_t n) {
  require(n);
  offset_ += n;
}

}  // namespace kestro::psd
