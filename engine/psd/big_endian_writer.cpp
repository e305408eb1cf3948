// Big-endian encoding of the PSD byte writer.
#include "psd/big_endian_writer.h"

#include <bit>
#include <cstring>

namespace kestro::psd {

namespace {

// Encodes integers and floats most significant byte first and appends them to either the writer's
// own vector or an external buffer. Multi-byte writes funnel into write_bytes, which picks the
// destination, while patches overwrite bytes in place through at().
void store_u32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

void BigEndianWriter::write_u16(std::uint16_t value) {
  // 0x1234 becomes bytes 12 34 (hex).
  const std::uint8_t be[2] = {static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value)};
  write_bytes(be);
}

void BigEndianWriter::write_u32(std::uint32_t value) {
  std::uint8_t be[4];
  store_u32(be, value);
  write_bytes(be);
}

void BigEndianWriter::write_u64(std::uint64_t value) {
  write_u32(static_cast<std::uint32_t>(value >> 32));
  write_u32(static_cast<std::uint32_t>(value));
}

void BigEndianWriter::write_bytes(std::span<const std::uint8_t> bytes) {
  if (target_ != nullptr) {
    target_->append(bytes.data(), bytes.size());
  } else {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
}

std::uint8_t* BigEndianWriter::extend(std::size_t count) {
  if (target_ != nullptr) {
    return target_->extend(count);
  }
  bytes_.resize(bytes_.size() + count);
  // The pointer is taken after the resize, which may move the storage.
  return bytes_.data() + bytes_.size() - count;
}

void BigEndianWriter::reserve(std::size_t count) {
  if (target_ != nullptr) {
    // The buffer's reserve takes a total capacity, not an increment, so the current size is added.
    target_->reserve(target_->size() + count);
  } else {
    bytes_.reserve(bytes_.size() + count);
  }
}

void BigEndianWriter::patch_u32(std::size_t offset, std::uint32_t value) {
  // at() does no bounds check: all four bytes at the offset must already be written.
  store_u32(at(offset), value);
}

void BigEndianWriter::patch_u64(std::size_t offset, std::uint64_t value) {
  // High half first, matching the layout write_u64 produces.
  store_u32(at(offset), static_cast<std::uint32_t>(value >> 32));
  store_u32(at(offset + 4), static_cast<std::uint32_t>(value));
}

void write_i32(BigEndianWriter& writer, std::int32_t value) {
  writer.write_u32(static_cast<std::uint32_t>(value));
}

void write_f32(BigEndianWriter& writer, float value) {
  // Copies the bit pattern; a numeric cast would drop the fraction.
  writer.write_u32(std::bit_cast<std::uint32_t>(value));
}

void write_f64(BigEndianWriter& writer, double value) {
  writer.write_u64(std::bit_cast<std::uint64_t>(value));
}

}  // namespace kestro::psd
