// ByteBuffer: growable bytes taken from the C allocator, so that a finished file can be
// handed to a C caller, who releases it with free(), without being copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// Growth goes through realloc, which moves large blocks by remapping their pages rather
// than copying them. Bytes added by `extend` are not initialised. Raises std::bad_alloc
// when memory runs out.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Room for `capacity` bytes in all, without changing the size.
  void reserve(std::size_t capacity);
  // Adds `count` uninitialised bytes at the end; returns the first of them.
  std::uint8_t* extend(std::size_t count);
  void append(const std::uint8_t* bytes, std::size_t count);
  void push_back(std::uint8_t value) { *extend(1) = value; }

  // Gives up the bytes (at least one byte is allocated, also for an empty buffer); the
  // caller releases them with std::free. The buffer is empty afterwards.
  std::uint8_t* release();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace psd
}  // namespace kestro
