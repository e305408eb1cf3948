// Growing big-endian byte writer for PSD data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/export.h"
#include "psd/codec/byte_buffer.h"

namespace kestro KESTRO_API {
namespace psd {

// Appends big-endian values to one of: its own byte vector (the default); the end of a
// ByteBuffer; a fixed stretch of memory that the caller sized beforehand; or nowhere, only
// counting them, so that a caller can size a file before writing it. A whole file can so
// be written in place, with no section copied from one writer into another. A length
// written before its payload is known is patched later through its offset.
class BigEndianWriter {
 public:
  BigEndianWriter() = default;
  explicit BigEndianWriter(ByteBuffer& target) : mode_(Mode::buffer), target_(&target) {}
  // Writes into [first, first + capacity); writing past it raises std::length_error.
  BigEndianWriter(std::uint8_t* first, std::size_t capacity)
      : mode_(Mode::region), region_(first), capacity_(capacity) {}
  static BigEndianWriter counter() {
    BigEndianWriter writer;
    writer.mode_ = Mode::count;
    return writer;
  }

  void write_u8(std::uint8_t value) {
    if (mode_ == Mode::own) {
      bytes_.push_back(value);
    } else {
      write_bytes({&value, 1});
    }
  }
  void write_u16(std::uint16_t value);
  void write_u32(std::uint32_t value);
  // High 32 bits first.
  void write_u64(std::uint64_t value);
  void write_bytes(std::span<const std::uint8_t> bytes);

  // Bytes written so far.
  std::size_t size() const;
  // True for a writer that only counts: `extend` gives no memory to fill.
  bool counts_only() const { return mode_ == Mode::count; }
  // Adds `count` bytes for the caller to fill through the returned pointer, which stays
  // valid until the next write: zero in the writer's own vector, uninitialised elsewhere,
  // null for a counting writer.
  std::uint8_t* extend(std::size_t count);
  // Room for `count` more bytes without changing what is written.
  void reserve(std::size_t count);
  // Overwrites 4 or 8 bytes written earlier at `offset` (nothing for a counting writer).
  void patch_u32(std::size_t offset, std::uint32_t value);
  void patch_u64(std::size_t offset, std::uint64_t value);

  // The writer's own vector; empty in the other modes.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  enum class Mode { own, buffer, region, count };

  std::uint8_t* at(std::size_t offset);

  Mode mode_ = Mode::own;
  std::vector<std::uint8_t> bytes_;
  ByteBuffer* target_ = nullptr;
  std::uint8_t* region_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t written_ = 0;  // region and count modes
};

void write_i32(BigEndianWriter& writer, std::int32_t value);
// The IEEE 754 bits through write_u32 / write_u64.
void write_f32(BigEndianWriter& writer, float value);
void write_f64(BigEndianWriter& writer, double value);

}  // namespace psd
}  // namespace kestro
