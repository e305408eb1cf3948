// Growable C-allocated bytes.
#include "psd/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace kestro::psd {

// Owns one malloc-family block, grown through realloc, moved between buffers by pointer, and freed
// here unless release() has handed it out.
ByteBuffer::~ByteBuffer() { std::free(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  // Without this test, self-assignment would free the block it is about to keep.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // The result is held separately so that a failed realloc leaves the old block owned and intact.
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = capacity;
}

std::uint8_t* ByteBuffer::extend(std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() - size_) throw std::bad_alloc();
  if (size_ + count > capacity_) {
    // Doubling keeps repeated small appends cheap: a full 256-byte buffer needing 10 more grows to
    // 512.
    const std::size_t doubled =
        capacity_ > std::numeric_limits<std::size_t>::max() / 2 ? size_ + count : capacity_ * 2;
    reserve(std::max<std::size_t>({size_ + count, doubled, 256}));
  }
  std::uint8_t* added = data_ + size_;
  size_ += count;
  return added;
}

void ByteBuffer::append(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  std::memcpy(extend(count), bytes, count);
}

std::uint8_t* ByteBuffer::release() {
  // Even an empty buffer yields a non-null block. The caller owns the result and releases it with
  // std::free.
  if (data_ == nullptr) reserve(1);
  size_ = 0;
  capacity_ = 0;
  return std::exchange(data_, nullptr);
}

}  // namespace kestro::psd
