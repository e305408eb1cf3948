// Growing big-endian byte writer for PSD data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/export.h"
#include "psd/byte_buffer.h"

namespace kestro KESTRO_API {
namespace psd {

// Appends big-endian values to its own byte vector or, when constructed over a ByteBuffer,
// to the end of that buffer (a whole file written in place, with no section copied from
// one writer into another). A length written before its payload is known is patched later
// through its offset.
class BigEndianWriter {
 public:
  BigEndianWriter() = default;
  explicit BigEndianWriter(ByteBuffer& target) : target_(&target) {}

  void write_u8(std::uint8_t value) {
    if (target_ != nullptr) {
      target_->push_back(value);
    } else {
      bytes_.push_back(value);
    }
  }
  void write_u16(std::uint16_t value);
  void write_u32(std::uint32_t value);
  // High 32 bits first.
  void write_u64(std::uint64_t value);
  void write_bytes(std::span<const std::uint8_t> bytes);

  // Bytes written so far.
  std::size_t size() const { return target_ != nullptr ? target_->size() : bytes_.size(); }
  // Adds `count` bytes for the caller to fill through the returned pointer, which stays
  // valid until the next write. They are zero in the writer's own vector and uninitialised
  // in a ByteBuffer.
  std::uint8_t* extend(std::size_t count);
  // Room for `count` more bytes without changing what is written.
  void reserve(std::size_t count);
  // Overwrites 4 or 8 bytes written earlier at `offset`.
  void patch_u32(std::size_t offset, std::uint32_t value);
  void patch_u64(std::size_t offset, std::uint64_t value);

  // The writer's own vector; empty while the writer appends to a ByteBuffer.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::uint8_t* at(std::size_t offset) {
    return (target_ != nullptr ? target_->data() : bytes_.data()) + offset;
  }

  std::vector<std::uint8_t> bytes_;
  ByteBuffer* target_ = nullptr;
};

void write_i32(BigEndianWriter& writer, std::int32_t value);
// The IEEE 754 bits through write_u32 / write_u64.
void write_f32(BigEndianWriter& writer, float value);
void write_f64(BigEndianWriter& writer, double value);

}  // namespace psd
}  // namespace kestro
