// Growable C-allocated bytes.
#include "psd/codec/byte_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace kestro::psd {

namespace {

constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;

// A file of many megabytes is written once from start to end: the whole 2 MiB pages inside
// it are advised for transparent huge pages, so that writing it faults once per 2 MiB
// instead of once per 4 KiB. Only pages that lie wholly inside the buffer are advised.
void advise_huge_pages(std::uint8_t* bytes, std::size_t size) {
  if (size < 2 * kHugePageBytes) return;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (start + size) & ~(kHugePageBytes - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

ByteBuffer::~ByteBuffer() { std::free(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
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
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = capacity;
  advise_huge_pages(data_, capacity_);
}

std::uint8_t* ByteBuffer::extend(std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() - size_) throw std::bad_alloc();
  if (size_ + count > capacity_) {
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
  if (data_ == nullptr) reserve(1);
  size_ = 0;
  capacity_ = 0;
  return std::exchange(data_, nullptr);
}

}  // namespace kestro::psd
