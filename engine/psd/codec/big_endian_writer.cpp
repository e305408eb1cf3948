// Big-endian encoding of the PSD byte writer.
#include "psd/codec/big_endian_writer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace kestro::psd {

namespace {

// Encodes integers and floats most significant byte first and sends them to the one destination
// that mode_ selects. The multi-byte writes end in write_bytes, which in region mode takes its
// space from extend. To fill in a length afterwards, a caller notes size(), writes a placeholder,
// writes the payload and then patches at the noted offset. store_u32 serves both write_u32 and the
// patches, so a patched field has the same byte order as a written one.
void store_u32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

void BigEndianWriter::write_u16(std::uint16_t value) {
  const std::uint8_t be[2] = {static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value)};
  // Both bytes go in one call, so a region with a single byte left refuses the value whole.
  write_bytes(be);
}

void BigEndianWriter::write_u32(std::uint32_t value) {
  std::uint8_t be[4];
  store_u32(be, value);
  write_bytes(be);
}

// Made of two separate writes: in a region with 4 to 7 bytes left, the high word is stored before
// the low word raises.
void BigEndianWriter::write_u64(std::uint64_t value) {
  write_u32(static_cast<std::uint32_t>(value >> 32));
  write_u32(static_cast<std::uint32_t>(value));
}

// The source must not lie in the destination's own storage, because growing that storage can move
// it while it is being copied.
void BigEndianWriter::write_bytes(std::span<const std::uint8_t> bytes) {
  switch (mode_) {
    case Mode::own:
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
      return;
    case Mode::buffer:
      target_->append(bytes.data(), bytes.size());
      return;
    case Mode::region:
      // An empty span may hold a null pointer, which memcpy must not be given even for a length of
      // 0.
      if (!bytes.empty()) std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
      return;
    case Mode::count:
      written_ += bytes.size();
      return;
  }
}

std::size_t BigEndianWriter::size() const {
  switch (mode_) {
    case Mode::own:
      return bytes_.size();
    case Mode::buffer:
      // Counts the bytes the ByteBuffer held before this writer was attached too, which makes the
      // result a valid offset for at() and the patches.
      return target_->size();
    case Mode::region:
    case Mode::count:
      return written_;
  }
  return 0;
}

std::uint8_t* BigEndianWriter::extend(std::size_t count) {
  switch (mode_) {
    case Mode::own:
      bytes_.resize(bytes_.size() + count);
      // The address is taken after the resize, which may have moved the vector.
      return bytes_.data() + bytes_.size() - count;
    case Mode::buffer:
      return target_->extend(count);
    case Mode::region: {
      // written_ never exceeds capacity_, so the subtraction cannot wrap. With capacity 10 and 8
      // written, a count of 3 exceeds the 2 left and raises with written_ still 8.
      if (count > capacity_ - written_) {
        throw std::length_error("PSD writer ran past the bytes it was given");
      }
      std::uint8_t* first = region_ + written_;
      written_ += count;
      return first;
    }
    case Mode::count:
      written_ += count;
      return nullptr;
  }
  return nullptr;
}

void BigEndianWriter::reserve(std::size_t count) {
  if (mode_ == Mode::own) {
    bytes_.reserve(bytes_.size() + count);
  } else if (mode_ == Mode::buffer) {
    // ByteBuffer::reserve takes a total, not an addition, hence the current size is added.
    target_->reserve(target_->size() + count);
  }
}

// The offset is not checked here: it must name bytes already written. The pointer is looked up
// afresh for each patch since growth can move the storage.
std::uint8_t* BigEndianWriter::at(std::size_t offset) {
  switch (mode_) {
    case Mode::own:
      return bytes_.data() + offset;
    case Mode::buffer:
      return target_->data() + offset;
    case Mode::region:
      return region_ + offset;
    case Mode::count:
      return nullptr;
  }
  return nullptr;
}

void BigEndianWriter::patch_u32(std::size_t offset, std::uint32_t value) {
  if (std::uint8_t* out = at(offset)) store_u32(out, value);
}

void BigEndianWriter::patch_u64(std::size_t offset, std::uint64_t value) {
  if (std::uint8_t* out = at(offset)) {
    store_u32(out, static_cast<std::uint32_t>(value >> 32));
    store_u32(out + 4, static_cast<std::uint32_t>(value));
  }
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
