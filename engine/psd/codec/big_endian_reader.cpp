// Bounds checks and big-endian decoding of the PSD byte reader.
#include "psd/codec/big_endian_reader.h"

#include <bit>
#include <stdexcept>

namespace kestro::psd {

namespace {

// Decodes big-endian integers, doubles and 4-byte keys from a cursor over memory the reader does
// not own. The fixed-width reads, read_span and skip pass through require, which throws from here
// before offset_ moves; read_u64 and read_bytes get that check from read_u32 and read_span. The
// free read functions keep no state and simply advance the reader they are given. key_string and
// append_utf8 touch no reader: they turn keys and code points into string bytes.
[[noreturn]] void throw_end_of_data() { throw std::runtime_error("Unexpected end of PSD data"); }

}  // namespace

void BigEndianReader::require(std::size_t n) const {
  // Comparing n with what is left, not offset_ + n with the size, keeps a huge n from wrapping
  // round and passing.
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
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t BigEndianReader::read_u32() {
  require(4);
  const std::uint8_t* p = data_ + offset_;
  offset_ += 4;
  // Each byte is widened to 32 unsigned bits first: as a promoted int, a byte of 0x80 or more
  // shifted by 24 would reach the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint64_t BigEndianReader::read_u64() {
  // Two statements fix the order of the reads; inside one expression the operands of | could be
  // evaluated either way round.
  const std::uint64_t high = read_u32();
  const std::uint64_t low = read_u32();
  return (high << 32) | low;
}

std::vector<std::uint8_t> BigEndianReader::read_bytes(std::size_t n) {
  const std::span<const std::uint8_t> view = read_span(n);
  return {view.begin(), view.end()};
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

std::int32_t read_i32(BigEndianReader& reader) {
  return static_cast<std::int32_t>(reader.read_u32());
}

double read_f64(BigEndianReader& reader) { return std::bit_cast<double>(reader.read_u64()); }

std::array<char, 4> read_signature(BigEndianReader& reader) {
  const std::span<const std::uint8_t> bytes = reader.read_span(4);
  return {static_cast<char>(bytes[0]), static_cast<char>(bytes[1]), static_cast<char>(bytes[2]),
          static_cast<char>(bytes[3])};
}

std::string key_string(const std::array<char, 4>& key) { return std::string(key.data(), 4); }

void append_utf8(std::string& out, std::uint32_t code_point) {
  const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte & 0xFF)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point <= 0xFFFF) {
    // U+20AC takes this branch and gives E2 82 AC.
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

}  // namespace kestro::psd
