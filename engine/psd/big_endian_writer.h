// Growing big-endian byte writer for PSD data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// Appends big-endian values to one byte vector; there is no seeking or patching, so a
// length is put in front of a payload by writing the payload with a second writer first.
class BigEndianWriter {
 public:
  void write_u8(std::uint8_t value) { bytes_.push_back(value); }
  void write_u16(std::uint16_t value);
  void write_u32(std::uint32_t value);
  // High 32 bits first.
  void write_u64(std::uint64_t value);
  void write_bytes(std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

void write_i32(BigEndianWriter& writer, std::int32_t value);
// The IEEE 754 bits through write_u32 / write_u64.
void write_f32(BigEndianWriter& writer, float value);
void write_f64(BigEndianWriter& writer, double value);

}  // namespace psd
}  // namespace kestro
