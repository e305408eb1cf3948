// Big-endian encoding of the PSD byte writer.
#include "psd/big_endian_writer.h"

#include <bit>

namespace kestro::psd {

void BigEndianWriter::write_u16(std::uint16_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(value));
}

void BigEndianWriter::write_u32(std::uint32_t value) {
  const std::uint8_t be[4] = {static_cast<std::uint8_t>(value >> 24),
                              static_cast<std::uint8_t>(value >> 16),
                              static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value)};
  bytes_.insert(bytes_.end(), be, be + 4);
}

void BigEndianWriter::write_u64(std::uint64_t value) {
  write_u32(static_cast<std::uint32_t>(value >> 32));
  write_u32(static_cast<std::uint32_t>(value));
}

void BigEndianWriter::write_bytes(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void write_i32(BigEndianWriter& writer, std::int32_t value) {
  writer.write_u32(static_cast<std::uint32_t>(value));
}

void write_f32(BigEndianWriter& writer, float value) {
  writer.write_u32(std::bit_cast<std::uint32_t>(value));
}

void write_f64(BigEndianWriter& writer, double value) {
  writer.write_u64(std::bit_cast<std::uint64_t>(value));
}

}  // namespace kestro::psd
