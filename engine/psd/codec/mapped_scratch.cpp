// Work memory mapped from the system per use.
#include "psd/codec/mapped_scratch.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace kestro::psd {
namespace {

// zlib frees by address alone, so each of its blocks starts with its mapped length.
constexpr std::size_t kLengthField = 16;

void* map_bytes(std::size_t size) {
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

}  // namespace

MappedScratch::MappedScratch(std::size_t size) : size_(size) {
  if (size == 0) return;
  data_ = static_cast<std::uint8_t*>(map_bytes(size));
  if (data_ == nullptr) throw std::bad_alloc();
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
