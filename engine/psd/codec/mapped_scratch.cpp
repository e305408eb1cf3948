// Work memory mapped from the system per use.
#include "psd/codec/mapped_scratch.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace kestro::psd {
namespace {

// zlib frees by address alone, so each of its blocks starts with its mapped length.
constexpr std::size_t kLengthField = 16;

// A scratch of a megabyte or more (a whole plane inflated at once) is laid on whole 2 MiB
// pages advised for transparent huge pages: it is written whole as soon as it is had, and a
// first touch of every 4 KiB page would cost several times the inflate itself.
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
constexpr std::size_t kHugeScratchBytes = std::size_t{1} << 20;

void* map_bytes(std::size_t size) {
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

}  // namespace

MappedScratch::MappedScratch(std::size_t size) : size_(size) {
  if (size == 0) return;
  if (size < kHugeScratchBytes) {
    data_ = static_cast<std::uint8_t*>(map_bytes(size));
    if (data_ == nullptr) throw std::bad_alloc();
    return;
  }
  // Over-allocated by one huge page, then trimmed to start on a huge-page boundary.
  if (size > std::numeric_limits<std::size_t>::max() - 2 * kHugePageBytes) throw std::bad_alloc();
  const std::size_t length = (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* mapped = map_bytes(length + kHugePageBytes);
  if (mapped == nullptr) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t end = start + length + kHugePageBytes;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
  data_ = reinterpret_cast<std::uint8_t*>(aligned);
  size_ = length;
}

MappedScratch::~MappedScratch() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

MappedScratch::MappedScratch(MappedScratch&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedScratch& MappedScratch::operator=(MappedScratch&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void* mapped_zlib_alloc(void*, unsigned items, unsigned size) {
  const std::size_t length = std::size_t(items) * size + kLengthField;
  auto* block = static_cast<std::uint8_t*>(map_bytes(length));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &length, sizeof length);
  return block + kLengthField;
}

void mapped_zlib_free(void*, void* address) {
  if (address == nullptr) return;
  std::uint8_t* block = static_cast<std::uint8_t*>(address) - kLengthField;
  std::size_t length = 0;
  std::memcpy(&length, block, sizeof length);
  ::munmap(block, length);
}

}  // namespace kestro::psd
